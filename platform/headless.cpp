/*
 * Drives an engine without a window by queueing pointer events and running whole frames, each of
 * which moves a hand-driven clock and the engine by the same step. Everything that advances time
 * ends in RunFrames. Lookups go through the scene manager. World points become window pixels
 * through the main camera before they enter the same input queue that the screen variants use, so
 * a simulated press takes the route of a real one.
 */
#include "platform/headless.h"

#include <cmath>
#include <stdexcept>

#include "platform/clock.h"
#include "platform/components.h"
#include "platform/input.h"
#include "platform/layout.h"
#include "platform/log.h"
#include "platform/registry.h"
#include "platform/scene.h"

namespace platform {

HeadlessDriver::HeadlessDriver() : HeadlessDriver(Options{}) {}

HeadlessDriver::HeadlessDriver(Options options) : options_(std::move(options)) {
    if (options_.quiet) SetLogToStderr(false);
    Engine::Options eo;
    eo.assetsRoot = options_.assetsRoot;
    eo.dataDir = options_.dataDir;
    eo.seed = options_.seed;
    auto clock = std::make_unique<ManualClock>(options_.startTime);
    // The raw pointer is taken before ownership moves into the engine's options, and it is valid
    // only as long as engine_ lives.
    clock_ = clock.get();
    eo.clock = std::move(clock);
    if (options_.makeAudio) eo.audio = options_.makeAudio();
    engine_ = std::make_unique<Engine>(std::move(eo));
    if (options_.registerTypes) options_.registerTypes(engine_->registry());
}

HeadlessDriver::~HeadlessDriver() {
    // The engine goes first, so that anything it logs while shutting down still follows the quiet
    // setting.
    engine_.reset();
    if (options_.quiet) SetLogToStderr(true);
}

void HeadlessDriver::LoadScene(std::string_view name) {
    engine_->scenes().LoadSceneNow(name);
}

void HeadlessDriver::RunFrames(int n) {
    const auto step = std::chrono::duration_cast<std::chrono::system_clock::duration>(
        std::chrono::duration<double>(options_.step));
    for (int i = 0; i < n; ++i) {
        // The clock moves before the frame, so code that reads it during the frame already sees
        // the new time.
        clock_->Advance(step);
        engine_->Frame(options_.step);
    }
}

void HeadlessDriver::RunSeconds(double seconds) {
    // A partial step rounds up: at 1/60, 0.51 s is 30.6 steps and runs 31 frames. The small
    // subtraction keeps a quotient a hair above a whole number from costing an extra frame.
    RunFrames(static_cast<int>(std::ceil(seconds / options_.step - 1e-9)));
}

// pred is also tested before the first frame, so a condition that already holds runs none, and a
// limit of 0 still tests it once.
bool HeadlessDriver::RunUntil(const std::function<bool()>& pred, double maxSeconds) {
    int frames = static_cast<int>(std::ceil(maxSeconds / options_.step - 1e-9));
    for (int i = 0; i < frames; ++i) {
        if (pred()) return true;
        RunFrames(1);
    }
    return pred();
}

Node* HeadlessDriver::Find(std::string_view path) {
    return engine_->scenes().Find(path);
}

Node& HeadlessDriver::Get(std::string_view path) {
    Node* n = Find(path);
    if (!n) throw std::runtime_error("no node at \"" + std::string(path) + "\"");
    return *n;
}

const std::string& HeadlessDriver::LabelText(std::string_view path) {
    Node& n = Get(path);
    auto* t = n.Get<Text>();
    if (!t) throw std::runtime_error("node \"" + std::string(path) + "\" has no Text");
    return t->text;
}

bool HeadlessDriver::IsActive(std::string_view path) {
    // A path that leads nowhere counts as inactive instead of throwing.
    Node* n = Find(path);
    return n && n->activeInHierarchy();
}

bool HeadlessDriver::PressButton(std::string_view path) {
    Node& n = Get(path);
    if (!n.activeInHierarchy()) throw std::runtime_error("node \"" + std::string(path) + "\" is hidden");
    Vec2 screen = n.hasRect()
                      ? CanvasToScreen(engine_->screen(), ComputeCanvasRect(n).center())
                      : WorldToScreen(engine_->screen(), n.position(),
                                      engine_->scenes().mainCamera() && engine_->scenes().mainCamera()->owner
                                          ? engine_->scenes().mainCamera()->owner->position()
                                          : Vec2{});
    // A handle is kept because the frames below may destroy the node.
    NodeHandle target = n.handle();
    InputSystem& in = engine_->input();
    in.QueueMouseMove(screen);
    in.QueueMouseDown(screen);
    RunFrames(1);
    // Read between the two frames: the result describes the press, not whether the release
    // clicked.
    bool reached = in.lastPressTarget() == target && in.lastPressTaken();
    in.QueueMouseUp(screen);
    RunFrames(1);
    return reached;
}

namespace {
Vec2 CameraOf(Engine& e) {
    Camera* c = e.scenes().mainCamera();
    // Without a main camera, or with one that has no owner, the view is centred on the world
    // origin.
    return c && c->owner ? c->owner->position() : Vec2{};
}
}  // namespace

void HeadlessDriver::PointerDownWorld(Vec2 world) {
    PointerDownScreen(WorldToScreen(engine_->screen(), world, CameraOf(*engine_)));
}
void HeadlessDriver::PointerMoveWorld(Vec2 world) {
    PointerMoveScreen(WorldToScreen(engine_->screen(), world, CameraOf(*engine_)));
}
void HeadlessDriver::PointerUpWorld(Vec2 world) {
    PointerUpScreen(WorldToScreen(engine_->screen(), world, CameraOf(*engine_)));
}
void HeadlessDriver::PointerDownScreen(Vec2 s) {
    engine_->input().QueueMouseMove(s);
    engine_->input().QueueMouseDown(s);
    RunFrames(1);
}
void HeadlessDriver::PointerMoveScreen(Vec2 s) {
    engine_->input().QueueMouseMove(s);
    RunFrames(1);
}
void HeadlessDriver::PointerUpScreen(Vec2 s) {
    engine_->input().QueueMouseUp(s);
    RunFrames(1);
}
void HeadlessDriver::TouchDownScreen(Vec2 s, int finger) {
    engine_->input().QueueTouch(finger, TouchPhase::Began, s);
    RunFrames(1);
}
void HeadlessDriver::TouchMoveScreen(Vec2 s, int finger) {
    engine_->input().QueueTouch(finger, TouchPhase::Moved, s);
    RunFrames(1);
}
void HeadlessDriver::TouchUpScreen(Vec2 s, int finger) {
    engine_->input().QueueTouch(finger, TouchPhase::Ended, s);
    RunFrames(1);
}

}  // namespace platform
