#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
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

// Each component says once, next to its members, which of them a scene file sets:
//     static void FileFields(auto& c, auto&& field) { field("fontSize", c.fontSize); ... }
// with the key the file uses. The scene loader reads them through it, and finds the binding
// fields (a Binding member) for its target check the same way. A clone copies the whole
// component (Copy), so a new field needs no other line. kSceneKey is the component's key in a
// node's "components".
//
// A field whose value is one of a few names passes them as a third argument.
template <typename E, std::size_t N>
using NameTable = std::array<std::pair<const char*, E>, N>;

template <typename Self, ComponentKind K>
struct ComponentOf : Component {
    static constexpr ComponentKind kKind = K;
    ComponentOf() : Component(K) {}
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

    static constexpr const char* kSceneKey = "Text";
    static constexpr NameTable<TextAlign, 9> kAlignNames = {{{"topLeft", TextAlign::TopLeft},
                                                             {"top", TextAlign::Top},
                                                             {"topRight", TextAlign::TopRight},
                                                             {"left", TextAlign::Left},
                                                             {"center", TextAlign::Center},
                                                             {"right", TextAlign::Right},
                                                             {"bottomLeft", TextAlign::BottomLeft},
                                                             {"bottom", TextAlign::Bottom},
                                                             {"bottomRight", TextAlign::BottomRight}}};
    static void FileFields(auto& c, auto&& field) {
        field("text", c.text);
        field("fontSize", c.fontSize);
        field("color", c.color);
        field("align", c.align, kAlignNames);
        field("bold", c.bold);
        field("raycastTarget", c.raycastTarget);
        field("outline", c.outline);
    }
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

    static constexpr const char* kSceneKey = "Image";
    static constexpr NameTable<FillMethod, 4> kFillNames = {{{"none", FillMethod::None},
                                                             {"horizontal", FillMethod::Horizontal},
                                                             {"vertical", FillMethod::Vertical},
                                                             {"radial", FillMethod::Radial}}};
    static void FileFields(auto& c, auto&& field) {
        field("sprite", c.sprite);
        field("color", c.color);
        field("fillMethod", c.fillMethod, kFillNames);
        field("fillAmount", c.fillAmount);
        field("fillOrigin", c.fillOrigin);
        field("raycastTarget", c.raycastTarget);
        field("preserveAspect", c.preserveAspect);
    }
};

struct SpriteRenderer : ComponentOf<SpriteRenderer, ComponentKind::SpriteRenderer> {
    std::string sprite;
    Color color = Color::White();
    int order = 0;    // higher draws later
    Vec2 size{1, 1};  // world units drawn at scale 1
    bool flipX = false;

    static constexpr const char* kSceneKey = "SpriteRenderer";
    static void FileFields(auto& c, auto&& field) {
        field("sprite", c.sprite);
        field("color", c.color);
        field("order", c.order);
        field("size", c.size);
        field("flipX", c.flipX);
    }
};

struct Button : ComponentOf<Button, ComponentKind::Button> {
    bool interactable = true;
    Binding onClick;
    std::string sound;  // clip played when it is pressed ("" none)
    // Called with the button in code, after the scene-file binding.
    std::function<void()> onClickCode;

    static constexpr const char* kSceneKey = "Button";
    static void FileFields(auto& c, auto&& field) {
        field("interactable", c.interactable);
        field("onClick", c.onClick);
        field("sound", c.sound);
    }
};

struct Toggle : ComponentOf<Toggle, ComponentKind::Toggle> {
    bool isOn = false;
    bool interactable = true;
    // Toggles with the same non-empty group under the same parent are exclusive.
    std::string group;
    // Child shown while on (relative path), e.g. "Checkmark".
    std::string checkmark;
    Binding onValueChanged;  // arg "" gets "1"/"0" for on/off
    std::string sound;  // clip played when it is pressed ("" none)
    std::function<void(bool)> onValueChangedCode;

    // Sets the state, switches the group's others off, calls the bindings when it changed.
    void SetIsOn(bool on);
    // Shows the checkmark exactly while isOn, so a state written straight to isOn (by code or the
    // scene file) is drawn too. The scene runs it every frame.
    void SyncCheckmark();

    static constexpr const char* kSceneKey = "Toggle";
    static void FileFields(auto& c, auto&& field) {
        field("isOn", c.isOn);
        field("interactable", c.interactable);
        field("group", c.group);
        field("checkmark", c.checkmark);
        field("onValueChanged", c.onValueChanged);
        field("sound", c.sound);
    }
};

struct Slider : ComponentOf<Slider, ComponentKind::Slider> {
    float value = 0;  // minValue..maxValue
    float minValue = 0;
    float maxValue = 1;
    bool interactable = true;
    float normalized() const { return maxValue > minValue ? (value - minValue) / (maxValue - minValue) : 0; }

    static constexpr const char* kSceneKey = "Slider";
    static void FileFields(auto& c, auto&& field) {
        field("value", c.value);
        field("minValue", c.minValue);
        field("maxValue", c.maxValue);
        field("interactable", c.interactable);
    }
};

struct ScrollView : ComponentOf<ScrollView, ComponentKind::ScrollView> {
    bool enabled = true;  // scrolling on/off
    bool horizontal = false;
    bool vertical = true;
    std::string content;  // child path of the moving content
    Vec2 contentOffset;   // how far the content is moved, reference pixels

    static constexpr const char* kSceneKey = "ScrollView";
    static void FileFields(auto& c, auto&& field) {
        field("enabled", c.enabled);
        field("horizontal", c.horizontal);
        field("vertical", c.vertical);
        field("content", c.content);
    }
};

struct TextInput : ComponentOf<TextInput, ComponentKind::TextInput> {
    std::string text;
    std::string placeholder;
    int maxLength = 0;  // characters; 0: no limit
    bool focused = false;
    Binding onEndEdit;

    static constexpr const char* kSceneKey = "TextInput";
    static void FileFields(auto& c, auto&& field) {
        field("text", c.text);
        field("placeholder", c.placeholder);
        field("maxLength", c.maxLength);
        field("onEndEdit", c.onEndEdit);
    }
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

    // The plain fields; frames and keys are lists the loader reads itself.
    static void FileFields(auto& c, auto&& field) {
        field("name", c.name);
        field("length", c.length);
        field("loop", c.loop);
        field("fps", c.fps);
        field("onEnd", c.onEnd);
    }

    float Duration() const;
    // No keys and no frames: the pose never changes.
    bool still() const { return offset.empty() && scale.empty() && alpha.empty() && sprites.empty(); }
    // The same pose at every moment (no curve has two keys, at most one frame).
    bool constant() const {
        return offset.size() <= 1 && scale.size() <= 1 && alpha.size() <= 1 && sprites.size() <= 1;
    }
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

    // The current clip's values as of the last step, applied by the renderer.
    struct Pose {
        Vec2 offset;
        Vec2 scale{1, 1};
        float alpha = 1;
        const std::string* sprite = nullptr;
    };

    // Runtime.
    int current = -1;  // index into states
    float time = 0;
    // In a looping one-pose state that nothing has asked to leave: Advance has nothing to do.
    bool settled_ = false;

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
    // Nothing for Advance to do until a parameter is set or a state played.
    bool idle() const { return states.empty() || settled_; }
    // Worked out from the clip when first asked after a step: only what is drawn pays for it.
    const Pose& pose() const;
    Param* FindParam(std::string_view name);
    const Param* FindParam(std::string_view name) const;
    // The sprite pointer must name the copy's own frames.
    std::unique_ptr<Component> Copy() const override;

    // The plain fields; "params" and "states" are read by the loader itself.
    static constexpr const char* kSceneKey = "Animator";
    static void FileFields(auto& c, auto&& field) {
        field("speed", c.speed);
        field("unscaled", c.useUnscaledTime);
        field("default", c.defaultState);
    }

  private:
    void Stir();  // something changed: the next step reads the conditions again
    bool recheck_ = true;  // parameters or the state changed since the conditions were read
    // The state and time the pose is of: those at the end of the last step.
    int poseState_ = -1;
    float poseTime_ = 0;
    mutable bool poseFresh_ = true;
    mutable Pose pose_;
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
    // Nothing for Advance to do: no clip, or played to its end.
    bool idle() const { return current < 0 || complete; }
    const std::string& currentClip() const;
    const Clip* FindClip(std::string_view name) const;
    void Advance(float dt);
    std::unique_ptr<Component> Copy() const override;

    // The plain fields; "clips" is read by the loader itself, which then plays "play".
    static constexpr const char* kSceneKey = "Skeleton";
    static void FileFields(auto& c, auto&& field) {
        field("timeScale", c.timeScale);
        field("play", c.startClip);
        field("count", c.startCount);
    }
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

    static constexpr const char* kSceneKey = "Particles";
    static void FileFields(auto& c, auto&& field) {
        field("sprite", c.sprite);
        field("color", c.color);
        field("rate", c.rate);
        field("burst", c.burst);
        field("lifetime", c.lifetime);
        field("speed", c.speed);
        field("spread", c.spreadDegrees);
        field("gravity", c.gravity);
        field("size", c.size);
        field("max", c.maxParticles);
        field("playOnAwake", c.playOnAwake);
        field("loop", c.loop);
        field("duration", c.duration);
    }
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

    static constexpr const char* kSceneKey = "AudioSource";
    static void FileFields(auto& c, auto&& field) {
        field("clip", c.clip);
        field("volume", c.volume);
        field("loop", c.loop);
        field("playOnAwake", c.playOnAwake);
        field("music", c.music);
    }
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
    // Stops the body and takes it out of the stepping world until it is set going again (see
    // PhysicsWorld::Rest): for a coin that has landed.
    void Rest();

    // Engine side.
    std::uint32_t bodyId = 0;  // 0: not yet made
    Vec2 velocity_;
    Vec2 pendingForce_;
    Vec2 lastSynced_;
    bool velocityDirty_ = false;
    bool gravityDirty_ = false;
    bool restDirty_ = false;
    std::unique_ptr<Component> Copy() const override;

    static constexpr const char* kSceneKey = "Body2D";
    static constexpr NameTable<Type, 3> kTypeNames = {
        {{"dynamic", Type::Dynamic}, {"kinematic", Type::Kinematic}, {"static", Type::Static}}};
    static void FileFields(auto& c, auto&& field) {
        field("type", c.type, kTypeNames);
        field("gravityScale", c.gravityScale);
    }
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

    static constexpr const char* kSceneKey = "Collider2D";
    static constexpr NameTable<Shape, 2> kShapeNames = {{{"circle", Shape::Circle}, {"box", Shape::Box}}};
    static void FileFields(auto& c, auto&& field) {
        field("shape", c.shape, kShapeNames);
        field("radius", c.radius);
        field("size", c.size);
        field("offset", c.offset);
        field("tag", c.tag);
        field("isTrigger", c.isTrigger);
    }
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

    static constexpr const char* kSceneKey = "Camera";
    static void FileFields(auto& c, auto&& field) {
        field("size", c.orthographicSize);
        field("background", c.background);
    }
};

// Root of an interface tree; canvases and world sprites are drawn by ascending sortingOrder,
// canvases over sprites of the same order.
struct Canvas : ComponentOf<Canvas, ComponentKind::Canvas> {
    int sortingOrder = 0;

    static constexpr const char* kSceneKey = "Canvas";
    static void FileFields(auto& c, auto&& field) { field("sortingOrder", c.sortingOrder); }
};

// Fades a subtree and can make it ignore presses.
struct CanvasGroup : ComponentOf<CanvasGroup, ComponentKind::CanvasGroup> {
    float alpha = 1;
    bool interactable = true;
    bool blocksRaycasts = true;

    static constexpr const char* kSceneKey = "CanvasGroup";
    static void FileFields(auto& c, auto&& field) {
        field("alpha", c.alpha);
        field("interactable", c.interactable);
        field("blocksRaycasts", c.blocksRaycasts);
    }
};

// Pointer down/drag/up handlers for an area (an interface rect, or a world object's collider).
// The behaviours on the node also receive OnPointerDown/Drag/Up.
struct PointerArea : ComponentOf<PointerArea, ComponentKind::PointerArea> {
    Binding onDown;
    Binding onUp;
    Binding onDrag;
    Binding onEnter;
    Binding onExit;

    static constexpr const char* kSceneKey = "PointerArea";
    static void FileFields(auto& c, auto&& field) {
        field("onDown", c.onDown);
        field("onUp", c.onUp);
        field("onDrag", c.onDrag);
        field("onEnter", c.onEnter);
        field("onExit", c.onExit);
    }
};

// Every component a scene file can name, in ComponentKind order.
using SceneComponents =
    std::tuple<Text, Image, SpriteRenderer, Button, Toggle, Slider, ScrollView, TextInput, Animator, Skeleton,
               Particles, AudioSource, Body2D, Collider2D, Camera, Canvas, CanvasGroup, PointerArea>;
static_assert(std::tuple_size_v<SceneComponents> == kComponentKinds);
static_assert([]<std::size_t... I>(std::index_sequence<I...>) {
    return ((static_cast<std::size_t>(std::tuple_element_t<I, SceneComponents>::kKind) == I) && ...);
}(std::make_index_sequence<kComponentKinds>{}));

// Calls fn(std::type_identity<C>{}) for each component type C.
template <typename F>
void ForEachComponentType(F&& fn) {
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (fn(std::type_identity<std::tuple_element_t<I, SceneComponents>>{}), ...);
    }
    (std::make_index_sequence<kComponentKinds>{});
}

// Calls fn(key, binding) for each scene-file binding field of c.
template <typename C, typename F>
void ForEachBinding(C& c, F&& fn) {
    C::FileFields(c, [&](const char* key, auto& value, auto&&...) {
        if constexpr (std::is_same_v<std::remove_const_t<std::remove_reference_t<decltype(value)>>, Binding>)
            fn(key, value);
    });
}

}  // namespace platform
