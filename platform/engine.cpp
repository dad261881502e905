/*
 * Owns the subsystems, keeps a list of live engines whose last entry is the current one, and runs
 * the frame. A frame advances time first, then goes through queued actions, fixed physics steps,
 * input, scene updates, routines and animation, and ends with cleanup and drawing. Fixed steps
 * carry their leftover time from one frame to the next.
 */
#include "platform/engine.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "platform/ads.h"
#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/dispatcher.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "platform/prefs.h"
#include "platform/registry.h"
#include "platform/resources.h"
#include "platform/scene.h"

namespace platform {

namespace {
// Live engines, the current one last.
std::vector<Engine*>& Live() {
    static std::vector<Engine*> live;
    return live;
}
}  // namespace

Engine::Engine() : Engine(Options{}) {}

Engine::Engine(Options o) {
    registry_ = std::make_unique<Registry>();
    resources_ =
        o.assetsRoot.empty() ? std::make_unique<Resources>() : std::make_unique<Resources>(o.assetsRoot);
    prefs_ =
        o.dataDir.empty() ? std::make_unique<Prefs>(Prefs::InMemory()) : std::make_unique<Prefs>(o.dataDir);
    clock_ = o.clock ? std::move(o.clock) : std::make_unique<SystemClock>();
    random_ = std::make_unique<Random>(o.seed);
    audio_ = o.audio ? std::move(o.audio) : std::make_unique<SilentAudio>();
    ads_ = o.ads ? std::move(o.ads) : std::make_unique<LocalRewardedVideo>();
    purchases_ = o.purchases ? std::move(o.purchases) : std::make_unique<LocalPurchase>();
    clipboard_ = o.clipboard ? std::move(o.clipboard) : std::make_unique<MemoryClipboard>();
    dispatcher_ = std::make_unique<MainThreadDispatcher>();
    physics_ = std::make_unique<PhysicsWorld>();
    routines_ = std::make_unique<RoutineScheduler>();
    input_ = std::make_unique<InputSystem>(*this);
    scenes_ = std::make_unique<SceneManager>(*this);
    // Joins the list only once the subsystems are built, so a constructor that throws leaves no
    // dangling pointer there.
    Live().push_back(this);
    SetCurrent();
}

void Engine::SetCurrent() {
    current_ = Live().empty() ? nullptr : Live().back();
}

Engine::~Engine() {
    auto& live = Live();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    SetCurrent();
    // Nodes first: their routines and bodies live in the scheduler and the physics world.
    scenes_.reset();
    input_.reset();
    routines_.reset();
}

Engine& Engine::Current() {
    if (!current_) throw std::logic_error("no engine is running");
    return *current_;
}

void Engine::MakeCurrent() {
    auto& live = Live();
    // Erasing first keeps an engine in the list once: with A, B live, A.MakeCurrent() gives B, A,
    // and destroying A makes B current again.
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    live.push_back(this);
    SetCurrent();
}

void Engine::FixedSteps() {
    fixedSteps_ = 0;
    // Adds to the remainder of earlier frames: with a 0.02 step, a 0.05 frame runs two steps and
    // leaves 0.01.
    fixedAccumulator_ += time_.deltaTime;
    const double step = time_.fixedDeltaTime;
    // A little slack so 0.02 of game time per frame gives one step, not one every other frame.
    while (fixedAccumulator_ + 1e-9 >= step) {
        fixedAccumulator_ -= step;
        scenes_->PhysicsPreStep();
        // The count is read after the pre-step hook, so a body made there is stepped at once; with
        // no bodies both hooks still run.
        if (physics_->BodyCount() > 0) physics_->Step(static_cast<float>(step));
        scenes_->PhysicsPostStep();
        ++fixedSteps_;
    }
    // The slack can leave about -1e-9 here; clamping keeps it from building up as a debt.
    if (fixedAccumulator_ < 0) fixedAccumulator_ = 0;
}

void Engine::Frame(double dt) {
    time_.Advance(dt);
    // Comes before the drain and the updates, so the scheduler already holds this frame's time
    // when they run.
    routines_->SetClock(time_.frameCount, time_.time, time_.realtimeSinceStartup);
    // Drain builds a batch each call; most frames have nothing queued.
    if (dispatcher_->Pending() > 0) dispatcher_->Drain();
    FixedSteps();
    input_->Process();
    scenes_->RunStarts();
    scenes_->RunUpdates();
    routines_->Step(time_.frameCount, time_.time, time_.realtimeSinceStartup);
    scenes_->AdvanceAnimation(static_cast<float>(time_.deltaTime),
                              static_cast<float>(time_.unscaledDeltaTime));
    ads_->Update(static_cast<float>(time_.unscaledDeltaTime));
    scenes_->RunLateUpdates();
    scenes_->StepAsyncLoad();
    scenes_->FlushDestroys();
    routines_->Collect();
    if (render_) render_(*this);
}

}  // namespace platform
