/*
 * Connects a behaviour to its scene manager and to the engine's routine scheduler. Enabling goes
 * through the manager, while disabling calls OnDisable directly. Routine calls are forwarded with
 * this behaviour as the owner or with an id, and do nothing while there is no node.
 */
#include "platform/behaviour.h"

#include "platform/engine.h"
#include "platform/scene.h"

namespace platform {

namespace {
RoutineScheduler* SchedulerOf(const Behaviour& b) {
    Node& n = b.node();
    return &n.manager().engine().routines();
}
}  // namespace

Behaviour::~Behaviour() = default;

void Behaviour::SetEnabled(bool on) {
    if (enabled_ == on) return;
    enabled_ = on;
    // On an inactive node just the flag changes; no handler runs from here.
    if (!node_ || !node_->activeInHierarchy()) return;
    if (on) {
        node_->manager().OnBehaviourEnabled(*this);
    } else if (enabledCalled_) {
        // Cleared first, so a handler that toggles the behaviour again does not get OnDisable
        // twice for one OnEnable.
        enabledCalled_ = false;
        OnDisable();
    }
}

RoutineId Behaviour::StartRoutine(Routine routine) {
    return StartRoutine({}, std::move(routine));
}

RoutineId Behaviour::StartRoutine(std::string_view name, Routine routine) {
    // The node must be active, but a disabled behaviour can still start routines.
    if (!node_ || !node_->activeInHierarchy()) {
        // Like a hidden object: nothing starts (the routine's frame is dropped unrun).
        return {};
    }
    return SchedulerOf(*this)->Start(this, name, std::move(routine));
}

void Behaviour::StopRoutine(std::string_view name) {
    if (node_) SchedulerOf(*this)->Stop(this, name);
}

void Behaviour::StopRoutine(RoutineId id) {
    if (node_) SchedulerOf(*this)->Stop(id);
}

void Behaviour::StopAllRoutines() {
    if (node_) SchedulerOf(*this)->StopAll(this);
}

bool Behaviour::IsRoutineRunning(RoutineId id) const {
    return node_ && SchedulerOf(*this)->IsRunning(id);
}

std::size_t Behaviour::RunningRoutines() const {
    return node_ ? SchedulerOf(*this)->CountRunning(this) : 0;
}

}  // namespace platform
