/*
 * Turns key presses into touches of one made-up finger, queued in the engine's input. Each frame,
 * Update first lifts a tap begun on the frame before, then handles Space, Escape and the digits in
 * that order. Escape and the digits look up a node and pass it to Tap, while Space keeps the
 * finger down until the key is let go. Two flags keep these uses apart, so one touch ends before
 * the next begins.
 */
#include "app/shortcuts.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "platform/camera.h"
#include "platform/components.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/layout.h"
#include "platform/scene.h"

namespace app {

namespace {

constexpr int kSpace = ' ';
constexpr int kEscape = 27;

std::string Lower(std::string s) {
    // Taking unsigned char matters: tolower is undefined for a negative char, which a byte of
    // non-ASCII text can be.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// Lowers the haystack alone, so the needle must be given in lower case; one with capitals finds
// nothing.
bool Contains(const std::string& haystack, const char* needle) {
    return Lower(haystack).find(needle) != std::string::npos;
}

// Where a finger on the fruit goes: the battle target's world position when the scene names one.
platform::Vec2 FruitWorld(platform::Engine& engine) {
    for (const char* path : {"fruit", "World/fruit", "Fruit", "Battle/fruit", "target"}) {
        if (platform::Node* n = engine.scenes().Find(path); n && n->activeInHierarchy() && !n->hasRect()) {
            return n->position();
        }
    }
    return {0, 0.5f};
}

platform::Vec2 CentreOnScreen(platform::Engine& engine, const platform::Node& n) {
    if (n.hasRect()) {
        return platform::CanvasToScreen(engine.screen(), platform::ComputeCanvasRect(n).center());
    }
    platform::Vec2 cam;
    if (auto* c = platform::Camera::main()) cam = c->node().position();
    return platform::WorldToScreen(engine.screen(), n.position(), cam);
}

}  // namespace

platform::Node* KeyboardShortcuts::TopmostCloseButton(platform::Engine& engine) {
    std::vector<platform::DrawItem> items;
    platform::CollectDrawList(engine.scenes(), items);
    // Walks from the last item drawn to the first, so the button painted on top is found before
    // those beneath it.
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        platform::Node* n = it->node;
        if (!n || it->kind != platform::DrawItem::Kind::Interface) continue;
        auto* b = n->Get<platform::Button>();
        if (!b || !b->interactable) continue;
        // A panel slid out of view keeps its button; that one is not on screen to press.
        platform::Vec2 c = it->rect.center();
        if (c.x < 0 || c.y < 0 || c.x > platform::kCanvasWidth || c.y > platform::kCanvasHeight) continue;
        const std::string& h = b->onClick.handler;
        if (Contains(h, "close") || Contains(n->name(), "close") || Contains(h, "back") ||
            Contains(n->name(), "back")) {
            return n;
        }
    }
    return nullptr;
}

platform::Node* KeyboardShortcuts::PurchaseSizeControl(platform::Engine& engine, int digit) {
    // Controls bound to a purchase-size handler, matched by their argument: 1 -> "1", 2 -> "10",
    // 3 -> "100", 0 -> max ("0" or "-1").
    std::vector<std::string> wanted;
    if (digit == 1) wanted = {"1"};
    if (digit == 2) wanted = {"10"};
    if (digit == 3) wanted = {"100"};
    // Digits 5 to 9 leave the list empty, so they match nothing and the result is null.
    if (digit == 0 || digit == 4) wanted = {"0", "-1", "max"};
    platform::Node* found = nullptr;
    engine.scenes().ForEachNode([&](platform::Node& n) {
        if (found || !n.activeInHierarchy()) return;
        const platform::Binding* bind = nullptr;
        if (auto* b = n.Get<platform::Button>()) bind = &b->onClick;
        if (auto* t = n.Get<platform::Toggle>()) bind = &t->onValueChanged;
        if (!bind || bind->empty()) return;
        if (!Contains(bind->handler, "uplevelnum") && !Contains(bind->handler, "buynum") &&
            !Contains(bind->handler, "purchase"))
            return;
        // The whole argument is compared, so key 2 takes "10" and not "100"; the first match in
        // the walk is kept.
        if (std::find(wanted.begin(), wanted.end(), Lower(bind->arg)) != wanted.end()) found = &n;
    });
    return found;
}

void KeyboardShortcuts::Tap(platform::Node& target) {
    platform::Engine& e = node().manager().engine();
    // The point is stored so the release lands where the press did, even if the node has moved or
    // gone by then.
    tapScreen_ = CentreOnScreen(e, target);
    e.input().QueueTouch(kFinger, platform::TouchPhase::Began, tapScreen_);
    releaseTap_ = true;  // lifted on the next frame, so the press and release are two events
}

namespace {
// Keys typed into a text field are text, not shortcuts.
bool Typing(platform::Engine& e) {
    for (auto* t : e.scenes().FindComponents<platform::TextInput>(false))
        if (t->focused) return true;
    return false;
}
}  // namespace

void KeyboardShortcuts::Update() {
    platform::Engine& e = node().manager().engine();
    platform::InputSystem& in = e.input();
    if (releaseTap_) {
        in.QueueTouch(kFinger, platform::TouchPhase::Ended, tapScreen_);
        releaseTap_ = false;
        return;
    }
    bool any = in.keyPressed(kSpace) || in.keyPressed(kEscape);
    for (int d = 0; d <= 9 && !any; ++d) any = in.keyPressed('0' + d);
    // Tested only on a frame with a fresh key press, so letting go of Space still lifts the finger
    // while a field has focus.
    if (any && Typing(e)) return;
    if (in.keyPressed(kSpace) && !spaceHeld_) {
        spaceHeld_ = true;
        tapScreen_ = platform::WorldToScreen(e.screen(), FruitWorld(e));
        in.QueueTouch(kFinger, platform::TouchPhase::Began, tapScreen_);
    } else if (spaceHeld_ && !in.keyDown(kSpace)) {
        // Reached by the key's state rather than a release event, so a frame that returned early
        // only delays the lift.
        spaceHeld_ = false;
        in.QueueTouch(kFinger, platform::TouchPhase::Ended, tapScreen_);
    }
    // The finger is already down on the fruit; a Tap now would start a second press with the same
    // id.
    if (spaceHeld_) return;
    if (in.keyPressed(kEscape)) {
        if (platform::Node* n = TopmostCloseButton(e)) Tap(*n);
        return;
    }
    for (int d = 0; d <= 9; ++d) {
        if (!in.keyPressed('0' + d)) continue;
        if (platform::Node* n = PurchaseSizeControl(e, d)) Tap(*n);
        return;
    }
}

// Call it once per engine: each call adds another node, and two would queue every touch twice.
void InstallKeyboardShortcuts(platform::Engine& engine) {
    platform::Node* n = engine.scenes().CreateNode("KeyboardShortcuts");
    n->DontDestroyOnLoad();
    n->AddBehaviour<KeyboardShortcuts>();
}

}  // namespace app
