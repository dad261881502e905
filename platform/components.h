#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/node.h"
#include "platform/vec2.h"

namespace platform {

struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    constexpr bool operator==(const Color&) const = default;
    static constexpr Color White() { return {1, 1, 1, 1}; }
    static constexpr Color Black() { return {0, 0, 0, 1}; }
    static constexpr Color Grey() { return {0.5f, 0.5f, 0.5f, 1}; }
    static constexpr Color Clear() { return {0, 0, 0, 0}; }
};
// "#RRGGBB" or "#RRGGBBAA"; false on anything else.
bool ParseColor(std::string_view text, Color& out);

// A handler binding as written in a scene file: "ShopControl.OpenShop" with an optional argument
// and an optional target path (the node whose behaviour receives the call; by default the nearest
// node upwards carrying a behaviour of that type, else the first one in the loaded scenes).
struct Binding {
    std::string handler;
    std::string arg;
    std::string target;
    bool empty() const { return handler.empty(); }
};

template <typename Self, ComponentKind K>
struct ComponentOf : Component {
    static constexpr ComponentKind kKind = K;
    ComponentKind kind() const override { return K; }
    std::unique_ptr<Component> Copy() const override {
        auto c = std::make_unique<Self>(static_cast<const Self&>(*this));
        c->owner = nullptr;
        return c;
    }
};

enum class TextAlign : std::uint8_t {
    TopLeft,
    Top,
    TopRight,
    Left,
    Center,
    Right,
    BottomLeft,
    Bottom,
    BottomRight
};

struct Text : ComponentOf<Text, ComponentKind::Text> {
    std::string text;
    float fontSize = 28;
    Color color = Color::Black();
    TextAlign align = TextAlign::Center;
    bool bold = false;
    bool raycastTarget = false;
    float outline = 0;  // dark rim around the glyphs, reference pixels (0: none): text over pictures
};

enum class FillMethod : std::uint8_t { None, Horizontal, Vertical, Radial };

struct Image : ComponentOf<Image, ComponentKind::Image> {
    std::string sprite;  // resource path without extension under sprites/, "" draws a plain rect
    Color color = Color::White();
    FillMethod fillMethod = FillMethod::None;
    float fillAmount = 1;  // 0..1, used when fillMethod is not None
    // Horizontal/vertical: 0 fills from left/bottom, 1 from right/top. Radial: starting angle
    // 0 top, 1 right, 2 bottom, 3 left, clockwise.
    int fillOrigin = 0;
    bool raycastTarget = true;
    bool preserveAspect = false;
};

struct SpriteRenderer : ComponentOf<SpriteRenderer, ComponentKind::SpriteRenderer> {
    std::string sprite;
    Color color = Color::White();
    int order = 0;    // higher draws later
    Vec2 size{1, 1};  // world units drawn at scale 1
    bool flipX = false;
};

struct Button : ComponentOf<Button, ComponentKind::Button> {
    bool interactable = true;
    Binding onClick;
    // Called with the button in code, after the scene-file binding.
    std::function<void()> onClickCode;
};

struct Toggle : ComponentOf<Toggle, ComponentKind::Toggle> {
    bool isOn = false;
    bool interactable = true;
    // Toggles with the same non-empty group under the same parent are exclusive.
    std::string group;
    // Child shown while on (relative path), e.g. "Checkmark".
    std::string checkmark;
    Binding onValueChanged;  // arg "" gets "1"/"0" for on/off
    std::function<void(bool)> onValueChangedCode;

    // Sets the state, switches the group's others off, calls the bindings when it changed.
    void SetIsOn(bool on);
    // Shows the checkmark exactly while isOn, so a state written straight to isOn (by code or the
    // scene file) is drawn too. The scene runs it every frame.
    void SyncCheckmark();
};

struct Slider : ComponentOf<Slider, ComponentKind::Slider> {
    float value = 0;  // minValue..maxValue
    float minValue = 0;
    float maxValue = 1;
    bool interactable = true;
    float normalized() const { return maxValue > minValue ? (value - minValue) / (maxValue - minValue) : 0; }
};

struct ScrollView : ComponentOf<ScrollView, ComponentKind::ScrollView> {
    bool enabled = true;  // scrolling on/off
    bool horizontal = false;
    bool vertical = true;
    std::string content;  // child path of the moving content
    Vec2 contentOffset;   // how far the content is moved, reference pixels
};

struct TextInput : ComponentOf<TextInput, ComponentKind::TextInput> {
    std::string text;
    std::string placeholder;
    int maxLength = 0;  // characters; 0: no limit
    bool focused = false;
    Binding onEndEdit;
};

// A short keyed animation: sprite frames and/or offset, scale and alpha keys. Times in seconds.
struct Clip {
    struct Key {
        float t = 0;
        float x = 0, y = 0;
    };
    std::string name;
    float length = 0;  // 0: the last key's time, or frames/fps
    bool loop = false;
    std::vector<std::string> sprites;  // frames, shown at fps
    float fps = 12;
    std::vector<Key> offset;  // added to the node's position (world units or reference pixels)
    std::vector<Key> scale;   // multiplies the node's scale
    std::vector<Key> alpha;   // x is alpha
    Binding onEnd;            // called when a non-looping clip reaches its end

    float Duration() const;
    // No keys and no frames: the pose never changes.
    bool still() const { return offset.empty() && scale.empty() && alpha.empty() && sprites.empty(); }
    // Sampled values at time t.
    Vec2 OffsetAt(float t) const;
    Vec2 ScaleAt(float t) const;
    float AlphaAt(float t) const;
    const std::string* SpriteAt(float t) const;
};

// A small state machine: each clip is entered when its condition holds (a trigger set, a bool
// equal to a value, an int equal to a value); a non-looping clip goes to `next` (default: the
// default clip) at its end. Speed scales its time.
struct Animator : ComponentOf<Animator, ComponentKind::Animator> {
    enum class ParamType : std::uint8_t { Bool, Int, Trigger };
    struct Param {
        std::string name;
        ParamType type = ParamType::Bool;
        int value = 0;  // bool/trigger as 0/1
    };
    struct State {
        Clip clip;
        std::string param;  // condition; empty: entered only as default or next
        int equals = 1;
        std::string next;
        int paramIndex = -2;  // param looked up once: -2 not yet, -1 none
    };

    std::vector<Param> params;
    std::vector<State> states;
    std::string defaultState;
    float speed = 1;
    bool useUnscaledTime = false;

    // Runtime.
    int current = -1;  // index into states
    float time = 0;
    Vec2 offset;  // current clip's sampled values, applied by the renderer
    Vec2 scale{1, 1};
    float alpha = 1;
    const std::string* sprite = nullptr;
    int sampled = -1;  // state whose still pose is in the values above

    void SetBool(std::string_view name, bool v);
    void SetInteger(std::string_view name, int v);
    void SetTrigger(std::string_view name);
    void ResetTrigger(std::string_view name);
    bool GetBool(std::string_view name) const;
    int GetInteger(std::string_view name) const;
    void Play(std::string_view state);
    const std::string& currentState() const;
    bool IsInState(std::string_view state) const { return currentState() == state; }

    // One step of dt seconds (the engine calls it each frame with game or real time).
    void Advance(float dt);
    Param* FindParam(std::string_view name);
    const Param* FindParam(std::string_view name) const;
    // The sprite pointer must name the copy's own frames.
    std::unique_ptr<Component> Copy() const override;
};

// Named clips played with a play count: -1 or 0 loops, n > 0 plays n times then holds the last
// pose and calls the completion callback.
struct Skeleton : ComponentOf<Skeleton, ComponentKind::Skeleton> {
    std::vector<Clip> clips;
    std::string startClip;
    int startCount = 0;
    float timeScale = 1;

    // Runtime.
    int current = -1;
    int playCount = 0;  // as asked
    int playsDone = 0;
    float time = 0;
    bool complete = false;
    Vec2 offset;
    Vec2 scale{1, 1};
    float alpha = 1;
    const std::string* sprite = nullptr;
    std::function<void(const std::string& clip)> onComplete;

    // False when there is no clip of that name (nothing changes then).
    bool Play(std::string_view clip, int count);
    const std::string& currentClip() const;
    const Clip* FindClip(std::string_view name) const;
    void Advance(float dt);
    std::unique_ptr<Component> Copy() const override;
};

struct Particles : ComponentOf<Particles, ComponentKind::Particles> {
    struct Particle {
        Vec2 pos;  // world units, or reference pixels under a rect
        Vec2 vel;
        float age = 0;
        float life = 1;
    };
    std::string sprite;
    Color color = Color::White();
    float rate = 0;  // per second while playing
    int burst = 0;   // emitted at Play
    float lifetime = 1;
    float speed = 1;  // start speed; direction spread over spreadDegrees around up
    float spreadDegrees = 360;
    float gravity = 0;  // downwards acceleration
    float size = 0.1f;
    int maxParticles = 100;
    bool playOnAwake = false;
    bool loop = true;  // false: stops emitting after `duration`
    float duration = 1;

    // Runtime.
    bool playing = false;
    float elapsed = 0;
    float emitCarry = 0;
    std::uint32_t seed = 1;
    std::vector<Particle> live;

    void Play();
    void Stop(bool clear = false);
    void Emit(int count);
    bool alive() const { return playing || !live.empty(); }
    void Advance(float dt);
};

struct AudioSource : ComponentOf<AudioSource, ComponentKind::AudioSource> {
    std::string clip;  // sound path under sounds/
    float volume = 1;
    bool loop = false;
    bool playOnAwake = false;
    bool music = false;  // goes through the music channel
    void Play();
    void PlayOneShot(std::string_view clip);
    void Stop();
};

// A 2D body on the engine's physics world. Values set before the body exists are taken when it is
// made (at the next fixed step).
struct Body2D : ComponentOf<Body2D, ComponentKind::Body2D> {
    enum class Type : std::uint8_t { Dynamic, Kinematic, Static };
    Type type = Type::Dynamic;
    float gravityScale = 1;
    bool simulated = true;

    Vec2 velocity() const;
    void SetVelocity(Vec2 v);
    // A force (mass 1, so an acceleration) applied for the next fixed step only.
    void AddForce(Vec2 f);
    void SetGravityScale(float g);

    // Engine side.
    std::uint32_t bodyId = 0;  // 0: not yet made
    Vec2 velocity_;
    Vec2 pendingForce_;
    Vec2 lastSynced_;
    bool velocityDirty_ = false;
    bool gravityDirty_ = false;
    std::unique_ptr<Component> Copy() const override;
};

// The shape is made with its body, from radius/size/offset and the node's world scale at that
// moment: changing them, or the scale, later does not reach the physics shape.
struct Collider2D : ComponentOf<Collider2D, ComponentKind::Collider2D> {
    enum class Shape : std::uint8_t { Circle, Box };
    Shape shape = Shape::Circle;
    float radius = 0.5f;
    Vec2 size{1, 1};
    Vec2 offset;
    std::string tag;
    bool isTrigger = false;

    std::uint32_t shapeId = 0;  // engine side
    std::uint32_t ownBody = 0;  // a kinematic body that follows the node when it has no Body2D
    Vec2 lastSynced_;
    std::unique_ptr<Component> Copy() const override;
};

// The scene's camera; the node's world position is the camera centre. Shows 7.2 x 12.8 units
// whatever its size: conversions and the renderer use the fixed 100 pixels per unit.
struct Camera : ComponentOf<Camera, ComponentKind::Camera> {
    float orthographicSize = 6.4f;  // half height in world units; read from the file, not applied
    Color background = Color::Black();

    Vec2 ScreenToWorldPoint(Vec2 screen) const;
    Vec2 WorldToScreenPoint(Vec2 world) const;
    // The active scene's camera, else nullptr (conversions then use a camera at the origin).
    static Camera* main();
};

// Root of an interface tree; canvases and world sprites are drawn by ascending sortingOrder,
// canvases over sprites of the same order.
struct Canvas : ComponentOf<Canvas, ComponentKind::Canvas> {
    int sortingOrder = 0;
};

// Fades a subtree and can make it ignore presses.
struct CanvasGroup : ComponentOf<CanvasGroup, ComponentKind::CanvasGroup> {
    float alpha = 1;
    bool interactable = true;
    bool blocksRaycasts = true;
};

// Pointer down/drag/up handlers for an area (an interface rect, or a world object's collider).
// The behaviours on the node also receive OnPointerDown/Drag/Up.
struct PointerArea : ComponentOf<PointerArea, ComponentKind::PointerArea> {
    Binding onDown;
    Binding onUp;
    Binding onDrag;
    Binding onEnter;
    Binding onExit;
};

}  // namespace platform
