#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/behaviour.h"
#include "platform/node.h"
#include "platform/vec2.h"

namespace platform {

class Engine;

enum class TouchPhase : std::uint8_t { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    Vec2 position;  // window pixels, y down
    TouchPhase phase = TouchPhase::Began;
};

// Pointer state and routing. Front ends (SDL, the headless driver) queue raw events; the engine
// handles them in the frame's input step:
// - while any finger touches, mouse events are ignored and the pointer position is the first
//   touch's, else the mouse's;
// - a press goes to the topmost interface element under it that is a raycast target: its button,
//   toggle or pointer area (on it or a parent) gets it; an element that blocks but handles nothing
//   swallows it;
// - else to the topmost world object with a PointerArea and a Collider2D under the point;
// - else to the fallback handlers (the battle area).
// A button clicks when the pointer is released over the same button it went down on. A pointer
// area hears onExit/onEnter as a held pointer leaves it and comes back.
class InputSystem {
  public:
    explicit InputSystem(Engine& engine);

    // Raw events, window pixels. id -1 is the mouse.
    void QueueMouseDown(Vec2 screen);
    void QueueMouseMove(Vec2 screen);
    void QueueMouseUp(Vec2 screen);
    void QueueTouch(int fingerId, TouchPhase phase, Vec2 screen);
    void QueueKey(int key, bool down);
    // Text typed into the focused text input.
    void QueueText(std::string_view utf8);

    // The frame's input step.
    void Process();

    // State as game code reads it.
    Vec2 mousePosition() const { return mouse_; }
    bool mouseButton() const { return mouseDown_; }
    bool mouseButtonDown() const { return mousePressedFrame_; }
    bool mouseButtonUp() const { return mouseReleasedFrame_; }
    int touchCount() const { return static_cast<int>(touches_.size()); }
    const Touch& GetTouch(int i) const { return touches_[static_cast<std::size_t>(i)]; }
    // The first touch if any, else the mouse.
    Vec2 pointerPosition() const;
    bool pointerHeld() const { return !touches_.empty() || mouseDown_; }
    bool keyDown(int key) const;
    bool keyPressed(int key) const;  // went down this frame

    // Whether the interface takes a press at this canvas point (what it would hit).
    Node* HitTestInterface(Vec2 canvas) const;
    Node* HitTestWorld(Vec2 world) const;
    // The button, toggle or area that a press at this canvas point would go to and that would take
    // it (interactable); nullptr when the interface there takes nothing or nothing is there.
    // hit, when given, gets the topmost raycast target there (HitTestInterface) from the same look.
    Node* PressTargetAt(Vec2 canvas, Node** hit = nullptr) const;

    // Handlers for presses nothing else took. Returns an id for RemoveFallback.
    struct Fallback {
        std::function<void(const PointerEvent&)> down, drag, up;
    };
    int AddFallback(Fallback f);
    void RemoveFallback(int id);

    void Reset();

    // The handler node the last press went to (none when it hit nothing or a plain blocker),
    // and whether it took it (interactable). The headless driver reports presses with these.
    NodeHandle lastPressTarget() const { return lastPressTarget_; }
    bool lastPressTaken() const { return lastPressTaken_; }
    // Button clicks and toggle flips so far.
    std::uint64_t clicks() const { return clicks_; }

  private:
    struct Event {
        enum class Type : std::uint8_t { Down, Move, Up, Key, Text } type;
        int pointer = -1;
        Vec2 screen;
        int key = 0;
        std::string text;
    };
    struct Press {
        int pointer = 0;
        NodeHandle target;  // the button/toggle/area it went to
        NodeHandle hover;
        bool fallback = false;
        bool interactable = false;
        bool inside = true;  // over its area (enter/exit)
        Vec2 lastCanvas;
    };
    void Down(int pointer, Vec2 screen);
    void Move(int pointer, Vec2 screen);
    void Up(int pointer, Vec2 screen);
    PointerEvent MakeEvent(int pointer, Vec2 screen, Vec2 lastCanvas) const;
    Press* FindPress(int pointer);

    Engine& engine_;
    std::vector<Event> queue_;
    std::vector<Event> work_;
    std::vector<Touch> touches_;
    std::vector<Press> presses_;
    std::vector<std::pair<int, Fallback>> fallbacks_;
    std::vector<int> keysDown_;
    std::vector<int> keysPressed_;
    int nextFallback_ = 1;
    NodeHandle lastPressTarget_;
    bool lastPressTaken_ = false;
    NodeHandle focused_;
    std::uint64_t clicks_ = 0;
    Vec2 mouse_;
    bool mouseDown_ = false;
    bool mousePressedFrame_ = false;
    bool mouseReleasedFrame_ = false;
};

// The running engine's input, for game code.
struct Input {
    static Vec2 mousePosition();
    static bool GetMouseButton(int button = 0);
    static bool GetMouseButtonDown(int button = 0);
    static bool GetMouseButtonUp(int button = 0);
    static int touchCount();
    static Touch GetTouch(int i);
    static Vec2 pointerPosition();
    static bool pointerHeld();
    static bool GetKey(int key);
    static bool GetKeyDown(int key);
};

}  // namespace platform
