/*
 * Turns queued mouse, touch, key and text events into calls on scene nodes, and keeps the pointer
 * and key state that game code polls. Process drains the queue once a frame and hands pointer
 * events to Down, Move and Up. Down picks the receiver, interface first, then world, then
 * fallbacks, and records it as a Press; Move and Up find that record by pointer id, so a drag
 * stays with the node it began on. Nodes are held by handle between events, because callbacks may
 * destroy them. The static functions at the end read the same state from the current engine.
 */
#include "platform/input.h"

#include <algorithm>

#include "platform/audio.h"
#include "platform/components.h"
#include "platform/engine.h"
#include "platform/layout.h"
#include "platform/layout_walk.h"
#include "platform/registry.h"
#include "platform/scene.h"
#include "platform/utf8.h"

namespace platform {

namespace {
// Scratch list for HitTestInterface, kept between calls so that its storage can be reused.
thread_local std::vector<detail::WalkItem> g_hitItems;

bool IsHandler(const Node& n) {
    return n.Has<Button>() || n.Has<Toggle>() || n.Has<PointerArea>() || n.Has<Slider>() ||
           n.Has<ScrollView>() || n.Has<TextInput>();
}

// Climbs from the hit node to the nearest handler, itself included, so a press on a label inside a
// button reaches the button. The nearest one wins even when it is not interactable; the press is
// not offered further up.
Node* HandlerOf(Node* hit) {
    for (Node* n = hit; n; n = n->parent())
        if (IsHandler(*n)) return n;
    return nullptr;
}

// The first of button, toggle and slider found on the node decides. Nodes with none of them, such
// as a plain pointer area, count as interactable.
bool ComponentInteractable(const Node& n) {
    if (auto* b = n.Get<Button>()) return b->interactable;
    if (auto* t = n.Get<Toggle>()) return t->interactable;
    if (auto* s = n.Get<Slider>()) return s->interactable;
    return true;
}

// One disabled group anywhere on the way to the root is enough to disable the node.
bool GroupsInteractable(const Node& n) {
    for (const Node* p = &n; p; p = p->parent())
        if (auto* g = p->Get<CanvasGroup>(); g && !g->interactable) return false;
    return true;
}

template <typename F>
void ForBehaviours(Node& n, F&& f) {
    // Walks by index and reads the size again on each pass, since a callback may add behaviours to
    // the node.
    for (std::size_t i = 0; i < n.behaviours().size(); ++i) {
        Behaviour& b = *n.behaviours()[i];
        if (b.isActiveAndEnabled()) f(b);
    }
}

void SetSliderFrom(Node& n, Vec2 canvas) {
    auto* s = n.Get<Slider>();
    if (!s || !s->interactable) return;
    CanvasRect r = ComputeCanvasRect(n);
    // The position along the width becomes a fraction from 0 to 1: with x 100 and width 200, a
    // point at 150 gives 0.25, which on a range of 0 to 10 sets 2.5. Points outside stick to the
    // ends, and a rect without width gives minValue.
    float u = r.w > 0 ? std::clamp((canvas.x - r.x) / r.w, 0.0f, 1.0f) : 0;
    s->value = s->minValue + u * (s->maxValue - s->minValue);
}
}  // namespace

InputSystem::InputSystem(Engine& engine) : engine_(engine) {
    queue_.reserve(16);
    work_.reserve(16);
}

void InputSystem::QueueMouseDown(Vec2 screen) {
    queue_.push_back({Event::Type::Down, -1, screen, 0, {}});
}
void InputSystem::QueueMouseMove(Vec2 screen) {
    queue_.push_back({Event::Type::Move, -1, screen, 0, {}});
}
void InputSystem::QueueMouseUp(Vec2 screen) {
    queue_.push_back({Event::Type::Up, -1, screen, 0, {}});
}
void InputSystem::QueueTouch(int fingerId, TouchPhase phase, Vec2 screen) {
    Event::Type t = phase == TouchPhase::Began                                      ? Event::Type::Down
                    : (phase == TouchPhase::Ended || phase == TouchPhase::Canceled) ? Event::Type::Up
                                                                                    : Event::Type::Move;
    // Negative ids are folded to 0 because -1 marks the mouse.
    queue_.push_back({t, fingerId < 0 ? 0 : fingerId, screen, 0, {}});
}
void InputSystem::QueueKey(int key, bool down) {
    // For key events the pointer field carries the down flag, 1 or 0, not a pointer id; Process
    // reads it that way.
    queue_.push_back({Event::Type::Key, down ? 1 : 0, {}, key, {}});
}
void InputSystem::QueueText(std::string_view utf8) {
    // Pasted text may hold broken bytes; nothing that comes in is text JSON or the store refuses.
    queue_.push_back({Event::Type::Text, 0, {}, 0, DropBrokenUtf8(utf8)});
}

Vec2 InputSystem::pointerPosition() const {
    return touches_.empty() ? mouse_ : touches_.front().position;
}

bool InputSystem::keyDown(int key) const {
    return std::find(keysDown_.begin(), keysDown_.end(), key) != keysDown_.end();
}
bool InputSystem::keyPressed(int key) const {
    return std::find(keysPressed_.begin(), keysPressed_.end(), key) != keysPressed_.end();
}

int InputSystem::AddFallback(Fallback f) {
    fallbacks_.emplace_back(nextFallback_, std::move(f));
    return nextFallback_++;
}

void InputSystem::RemoveFallback(int id) {
    fallbacks_.erase(
        std::remove_if(fallbacks_.begin(), fallbacks_.end(), [&](auto& p) { return p.first == id; }),
        fallbacks_.end());
}

// Held presses are dropped without telling their targets, so no release or click follows. Fallback
// handlers, the text focus, the mouse position and the click count stay.
void InputSystem::Reset() {
    queue_.clear();
    touches_.clear();
    presses_.clear();
    keysDown_.clear();
    keysPressed_.clear();
    mouseDown_ = mousePressedFrame_ = mouseReleasedFrame_ = false;
}

Node* InputSystem::HitTestInterface(Vec2 canvas) const {
    detail::WalkScenes(engine_.scenes(), g_hitItems, true);
    // Read from the end, so where rects overlap the item that came later in the walk wins.
    for (auto it = g_hitItems.rbegin(); it != g_hitItems.rend(); ++it) {
        if (it->item.rect.Contains(canvas)) return it->item.node;
    }
    return nullptr;
}

Node* InputSystem::PressTargetAt(Vec2 canvas, Node** hit) const {
    Node* top = HitTestInterface(canvas);
    // Filled before the handler checks, so a caller that gets nullptr can still tell a blocked
    // point from an empty one.
    if (hit) *hit = top;
    Node* h = HandlerOf(top);
    return h && ComponentInteractable(*h) && GroupsInteractable(*h) ? h : nullptr;
}

Node* InputSystem::HitTestWorld(Vec2 world) const {
    Node* best = nullptr;
    int bestOrder = 0;
    engine_.scenes().ForEachNode([&](Node& n) {
        // Only active nodes with both a pointer area and a collider take part.
        if (!n.activeInHierarchy() || !n.Has<PointerArea>()) return;
        auto* c = n.Get<Collider2D>();
        if (!c) return;
        Vec2 ls = n.lossyScale();
        Vec2 d = world - (n.position() + c->offset);
        bool inside;
        if (c->shape == Collider2D::Shape::Circle) {
            // A circle stays a circle under uneven scale by using the larger axis: radius 1 at
            // scale (2, 3) reaches 3. Absolute values let mirrored nodes with negative scale work.
            float r = c->radius * std::max(std::abs(ls.x), std::abs(ls.y));
            inside = d.x * d.x + d.y * d.y <= r * r;
        } else {
            // Half extents on each axis, without rotation: size 2 at scale 3 reaches 3 to either
            // side.
            inside = std::abs(d.x) <= c->size.x * std::abs(ls.x) / 2 &&
                     std::abs(d.y) <= c->size.y * std::abs(ls.y) / 2;
        }
        if (!inside) return;
        int order = n.Has<SpriteRenderer>() ? n.Get<SpriteRenderer>()->order : 0;
        // On equal order the node visited later wins. A node without a sprite competes as order 0.
        if (!best || order >= bestOrder) {
            best = &n;
            bestOrder = order;
        }
    });
    return best;
}

PointerEvent InputSystem::MakeEvent(int pointer, Vec2 screen, Vec2 lastCanvas) const {
    PointerEvent e;
    e.pointerId = pointer;
    e.screen = screen;
    e.canvas = ScreenToCanvas(engine_.screen(), screen);
    Camera* cam = engine_.scenes().mainCamera();
    e.world = CanvasToWorld(e.canvas, cam && cam->owner ? cam->owner->position() : Vec2{});
    // Movement in canvas units since lastCanvas. Down passes the press point itself, so its delta
    // is zero.
    e.delta = e.canvas - lastCanvas;
    return e;
}

InputSystem::Press* InputSystem::FindPress(int pointer) {
    for (auto& p : presses_)
        if (p.pointer == pointer) return &p;
    return nullptr;
}

void InputSystem::Down(int pointer, Vec2 screen) {
    // A second down without an up between them ends the old press first, which keeps one press per
    // pointer in presses_.
    if (FindPress(pointer)) Up(pointer, screen);
    Press press;
    press.pointer = pointer;
    PointerEvent ev = MakeEvent(pointer, screen, ScreenToCanvas(engine_.screen(), screen));
    press.lastCanvas = ev.canvas;
    Registry& reg = engine_.registry();
    // Cleared before the hit test, so a press that finds no handler does not leave the previous
    // target standing.
    lastPressTarget_ = {};
    lastPressTaken_ = false;
    if (Node* hit = HitTestInterface(ev.canvas)) {
        Node* h = HandlerOf(hit);
        if (h) {
            bool ok = ComponentInteractable(*h) && GroupsInteractable(*h);
            press.target = h->handle();
            // The answer is stored with the press. A refused press keeps its target but gets no
            // drag, release or click, even if the control is enabled while the pointer is held.
            press.interactable = ok;
            lastPressTarget_ = h->handle();
            lastPressTaken_ = ok;
            ev.pressed = h;
            if (ok) {
                if (auto* a = h->Get<PointerArea>(); a && !a->onDown.empty()) reg.Invoke(a->onDown, h);
                if (h->Has<Slider>()) SetSliderFrom(*h, ev.canvas);
                if (auto* ti = h->Get<TextInput>()) {
                    // Only one input holds the focus flag. The one that loses it here does not get
                    // its onEndEdit call; that comes from the Enter key in Process.
                    if (Node* old = focused_.Get(); old && old != h)
                        if (auto* ot = old->Get<TextInput>()) ot->focused = false;
                    ti->focused = true;
                    focused_ = h->handle();
                }
                ForBehaviours(*h, [&](Behaviour& b) { b.OnPointerDown(ev); });
            }
        }
        // A raycast target with no handler above it still takes the press.
        presses_.push_back(press);
        // Returning here keeps any interface hit, handled or not, from reaching the world behind
        // it.
        return;
    }
    if (Node* w = HitTestWorld(ev.world)) {
        press.target = w->handle();
        press.interactable = true;
        lastPressTarget_ = w->handle();
        lastPressTaken_ = true;
        ev.pressed = w;
        if (auto* a = w->Get<PointerArea>(); a && !a->onDown.empty()) reg.Invoke(a->onDown, w);
        ForBehaviours(*w, [&](Behaviour& b) { b.OnPointerDown(ev); });
        presses_.push_back(press);
        return;
    }
    // The mark sends this press's drags and release to the fallback handlers as well, whatever the
    // pointer passes over later.
    press.fallback = true;
    presses_.push_back(press);
    for (std::size_t i = 0; i < fallbacks_.size(); ++i)
        if (fallbacks_[i].second.down) fallbacks_[i].second.down(ev);
}

void InputSystem::Move(int pointer, Vec2 screen) {
    Press* p = FindPress(pointer);
    // A pointer that is not pressing has no record, so plain hovering reaches no node.
    if (!p) return;
    PointerEvent ev = MakeEvent(pointer, screen, p->lastCanvas);
    // Updated on every move, so deltas add up to the whole path: x going 10, 14, 20 gives 4 and
    // then 6.
    p->lastCanvas = ev.canvas;
    if (p->fallback) {
        for (std::size_t i = 0; i < fallbacks_.size(); ++i)
            if (fallbacks_[i].second.drag) fallbacks_[i].second.drag(ev);
        return;
    }
    Node* h = p->target.Get();
    // The target may have been destroyed since the press; its handle then gives null and the drag
    // ends quietly.
    if (!h || !p->interactable) return;
    ev.pressed = h;
    if (auto* a = h->Get<PointerArea>()) {
        // Leaving and coming back over the area the press went down on.
        bool inside = h->hasRect() ? ComputeCanvasRect(*h).Contains(ev.canvas) : HitTestWorld(ev.world) == h;
        // Acts only when the side changes. A press starts as inside, so the first thing an area
        // can hear is an exit.
        if (inside != p->inside) {
            p->inside = inside;
            const Binding& b = inside ? a->onEnter : a->onExit;
            if (!b.empty()) engine_.registry().Invoke(b, h);
            // The binding just run may have destroyed the node, so the handle is asked again
            // before h is used.
            if (!p->target.Get()) return;
            ForBehaviours(*h, [&](Behaviour& beh) {
                if (inside)
                    beh.OnPointerEnter(ev);
                else
                    beh.OnPointerExit(ev);
            });
        }
        if (!a->onDrag.empty()) engine_.registry().Invoke(a->onDrag, h);
    }
    if (auto* sv = h->Get<ScrollView>(); sv && sv->enabled) {
        // Movement along an axis the view does not scroll is dropped. A delta of (0, 12) in a
        // vertical view adds 12 to contentOffset.y and takes 12 from the content's anchored y.
        Vec2 d{sv->horizontal ? ev.delta.x : 0, sv->vertical ? ev.delta.y : 0};
        sv->contentOffset += d;
        if (Node* content = sv->content.empty() ? nullptr : h->Find(sv->content))
            content->rect().anchoredPosition += Vec2{d.x, -d.y};  // rects are y up
    }
    // The slider keeps following a pointer that has left its rect, held at the nearer end.
    if (h->Has<Slider>()) SetSliderFrom(*h, ev.canvas);
    ForBehaviours(*h, [&](Behaviour& b) { b.OnPointerDrag(ev); });
}

void InputSystem::Up(int pointer, Vec2 screen) {
    Press* found = FindPress(pointer);
    if (!found) return;
    // Copied and erased before any callback runs: erasing invalidates the found pointer, and
    // handlers then see a press that is already over.
    Press p = *found;
    presses_.erase(presses_.begin() + (found - presses_.data()));
    PointerEvent ev = MakeEvent(pointer, screen, p.lastCanvas);
    if (p.fallback) {
        for (std::size_t i = 0; i < fallbacks_.size(); ++i)
            if (fallbacks_[i].second.up) fallbacks_[i].second.up(ev);
        return;
    }
    Node* h = p.target.Get();
    if (!h || !p.interactable) return;
    ev.pressed = h;
    Registry& reg = engine_.registry();
    // The area and the behaviours hear the release wherever it happens; only the click further
    // down depends on the position.
    if (auto* a = h->Get<PointerArea>(); a && !a->onUp.empty()) reg.Invoke(a->onUp, h);
    ForBehaviours(*h, [&](Behaviour& b) { b.OnPointerUp(ev); });
    // A node hidden by the callbacks above does not click.
    if (!h->activeInHierarchy()) return;
    // Buttons and toggles act when released over themselves.
    bool over = h->hasRect() ? HandlerOf(HitTestInterface(ev.canvas)) == h : true;
    // Interactability is checked again because it may have changed while the pointer was held. An
    // interface node that something else now covers is not hit and does not click, while a world
    // node counts as over wherever the release falls.
    if (!over || !ComponentInteractable(*h) || !GroupsInteractable(*h)) return;
    // onClick may destroy the node, for instance by changing the scene, so the code callback is
    // looked up afresh through this handle.
    NodeHandle keep = h->handle();
    // A control's own sound, else the one its handler's presses play.
    auto pressSound = [&](const std::string& own, const Binding& binding) {
        if (!own.empty()) {
            engine_.audio().PlayClip(own);
        } else if (const std::string* clip = reg.FindPressSound(binding.handler); clip && !clip->empty()) {
            engine_.audio().PlayClip(*clip);
        }
    };
    if (auto* b = h->Get<Button>()) {
        ++clicks_;
        pressSound(b->sound, b->onClick);
        if (!b->onClick.empty()) reg.Invoke(b->onClick, h);
        if (Node* again = keep.Get())
            if (auto* b2 = again->Get<Button>(); b2 && b2->onClickCode) b2->onClickCode();
    } else if (auto* t = h->Get<Toggle>()) {
        ++clicks_;
        pressSound(t->sound, t->onValueChanged);
        // In a group, the one that is on stays on when pressed again.
        if (!(t->isOn && !t->group.empty())) t->SetIsOn(!t->isOn);
    }
}

// Has to run every frame, even without events: the ageing of touches and the clearing of the
// one-frame flags come before the early return.
void InputSystem::Process() {
    // Touches that ended last frame go; the rest stand still until they move.
    touches_.erase(std::remove_if(touches_.begin(), touches_.end(),
                                  [](const Touch& t) {
                                      // An ended touch therefore stays visible through the whole
                                      // frame in which it ended, so game code can see that phase.
                                      return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
                                  }),
                   touches_.end());
    for (auto& t : touches_) t.phase = TouchPhase::Stationary;
    mousePressedFrame_ = mouseReleasedFrame_ = false;
    keysPressed_.clear();
    if (queue_.empty()) return;
    // Events queued by handlers during the loop land in the now empty queue_ and wait for the next
    // frame. Swapping also lets both buffers keep their storage.
    work_.swap(queue_);
    for (std::size_t i = 0; i < work_.size(); ++i) {
        const Event e = work_[i];
        switch (e.type) {
            case Event::Type::Down:
                if (e.pointer < 0) {
                    mouse_ = e.screen;
                    // touches_ still holds a finger lifted earlier in this batch, so a mouse copy
                    // that arrives right after the lift is ignored too.
                    if (!touches_.empty()) break;  // the platform's mouse copy of a touch
                    mouseDown_ = true;
                    mousePressedFrame_ = true;
                    Down(-1, e.screen);
                } else {
                    // Recorded before Down runs, so handlers that poll the touches already see
                    // this one.
                    touches_.push_back({e.pointer, e.screen, TouchPhase::Began});
                    Down(e.pointer, e.screen);
                }
                break;
            case Event::Type::Move:
                if (e.pointer < 0) {
                    mouse_ = e.screen;
                    if (!touches_.empty()) break;
                    // With no button held, a mouse move only updates the position.
                    if (mouseDown_) Move(-1, e.screen);
                } else {
                    for (auto& t : touches_)
                        if (t.fingerId == e.pointer) {
                            t.position = e.screen;
                            // A touch that begins and moves within one frame still reads as Began,
                            // so polling code does not miss its start.
                            if (t.phase != TouchPhase::Began) t.phase = TouchPhase::Moved;
                        }
                    Move(e.pointer, e.screen);
                }
                break;
            case Event::Type::Up:
                if (e.pointer < 0) {
                    mouse_ = e.screen;
                    // An up whose down was ignored, as with the copy of a touch, is dropped and
                    // sets no released flag. Touches are not checked here, so a mouse press begun
                    // before a finger landed can still end.
                    if (!mouseDown_) break;
                    mouseDown_ = false;
                    mouseReleasedFrame_ = true;
                    Up(-1, e.screen);
                } else {
                    for (auto& t : touches_)
                        if (t.fingerId == e.pointer) {
                            t.position = e.screen;
                            // QueueTouch has already folded Canceled into Up, so both are stored
                            // as Ended.
                            t.phase = TouchPhase::Ended;
                        }
                    Up(e.pointer, e.screen);
                }
                break;
            case Event::Type::Key:
                if (e.pointer) {
                    // A repeated down adds no second entry to keysDown_, but it does count as
                    // pressed again in this frame.
                    if (!keyDown(e.key)) keysDown_.push_back(e.key);
                    keysPressed_.push_back(e.key);
                    Node* f = focused_.Get();
                    auto* ti = f ? f->Get<TextInput>() : nullptr;
                    // Both the handle and the flag must agree: the node may be gone, or other code
                    // may have cleared its focus.
                    if (ti && ti->focused) {
                        if (e.key == '\r' || e.key == '\n') {
                            ti->focused = false;
                            if (!ti->onEndEdit.empty()) engine_.registry().Invoke(ti->onEndEdit, f, ti->text);
                        } else if (e.key == '\b' && !ti->text.empty()) {
                            // Drop one UTF-8 character.
                            std::size_t n = ti->text.size() - 1;
                            while (n > 0 && (static_cast<unsigned char>(ti->text[n]) & 0xC0) == 0x80) --n;
                            // n is now at the first byte of the last character. For "aé", three
                            // bytes, it steps from 2 back to 1 over the continuation byte, which
                            // leaves "a".
                            ti->text.resize(n);
                        }
                    }
                } else {
                    keysDown_.erase(std::remove(keysDown_.begin(), keysDown_.end(), e.key), keysDown_.end());
                }
                break;
            case Event::Type::Text: {
                Node* f = focused_.Get();
                auto* ti = f ? f->Get<TextInput>() : nullptr;
                if (ti && ti->focused) {
                    ti->text += e.text;
                    // The text is appended whole and trimmed afterwards. A maxLength of 0 or less
                    // means no limit.
                    if (ti->maxLength > 0) {
                        // The limit counts characters, not bytes.
                        int chars = 0;
                        for (std::size_t b = 0; b < ti->text.size(); ++b) {
                            // Continuation bytes belong to a character already counted.
                            if ((static_cast<unsigned char>(ti->text[b]) & 0xC0) == 0x80) continue;
                            if (++chars > ti->maxLength) {
                                // b is the first byte of the first character too many, so the cut
                                // never splits one. With a limit of 2, "aéb" is cut at byte 3 and
                                // leaves "aé".
                                ti->text.resize(b);
                                break;
                            }
                        }
                    }
                }
                break;
            }
        }
    }
    // Must be empty before the next swap, or handled events would return to the queue.
    work_.clear();
}

// Facade

namespace {
// Gives null instead of throwing when no engine runs, so each facade call can fall back to a
// neutral value.
InputSystem* In() {
    Engine* e = Engine::CurrentOrNull();
    return e ? &e->input() : nullptr;
}
}  // namespace

Vec2 Input::mousePosition() {
    return In() ? In()->mousePosition() : Vec2{};
}
// The button number is ignored here and in the two calls below; there is one mouse state for all
// buttons.
bool Input::GetMouseButton(int) {
    return In() && In()->mouseButton();
}
bool Input::GetMouseButtonDown(int) {
    return In() && In()->mouseButtonDown();
}
bool Input::GetMouseButtonUp(int) {
    return In() && In()->mouseButtonUp();
}
int Input::touchCount() {
    return In() ? In()->touchCount() : 0;
}
Touch Input::GetTouch(int i) {
    // The index is checked here because InputSystem::GetTouch does not check it. Out of range
    // gives a default Touch, which reads as finger 0 in phase Began, so compare with touchCount
    // first.
    if (!In() || i < 0 || i >= In()->touchCount()) return {};
    return In()->GetTouch(i);
}
Vec2 Input::pointerPosition() {
    return In() ? In()->pointerPosition() : Vec2{};
}
bool Input::pointerHeld() {
    return In() && In()->pointerHeld();
}
bool Input::GetKey(int key) {
    return In() && In()->keyDown(key);
}
bool Input::GetKeyDown(int key) {
    return In() && In()->keyPressed(key);
}

}  // namespace platform
