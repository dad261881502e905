/*
 * Moves an engine's clocks on by one frame and lets game code read them through whichever engine
 * is current. With no current engine the readers return zero, or 1 for the time scale.
 */
#include "platform/time.h"

#include <algorithm>

#include "platform/engine.h"

namespace platform {

// The clamp comes before the scale: with dt 0.5 and timeScale 2, deltaTime is 1/3 * 2, about
// 0.667, while the unscaled clocks gain the full 0.5.
void TimeState::Advance(double dt) {
    if (dt < 0) dt = 0;
    ++frameCount;
    unscaledDeltaTime = dt;
    deltaTime = std::min(dt, kMaximumDeltaTime) * timeScale;
    time += deltaTime;
    unscaledTime += dt;
    realtimeSinceStartup += dt;
}

namespace {
const TimeState* T() {
    Engine* e = Engine::CurrentOrNull();
    return e ? &e->time() : nullptr;
}
}  // namespace

float Time::deltaTime() {
    const TimeState* t = T();
    return t ? static_cast<float>(t->deltaTime) : 0.0f;
}
float Time::unscaledDeltaTime() {
    const TimeState* t = T();
    return t ? static_cast<float>(t->unscaledDeltaTime) : 0.0f;
}
float Time::time() {
    const TimeState* t = T();
    return t ? static_cast<float>(t->time) : 0.0f;
}
float Time::unscaledTime() {
    const TimeState* t = T();
    return t ? static_cast<float>(t->unscaledTime) : 0.0f;
}
double Time::realtimeSinceStartup() {
    const TimeState* t = T();
    return t ? t->realtimeSinceStartup : 0.0;
}
float Time::timeScale() {
    const TimeState* t = T();
    return t ? static_cast<float>(t->timeScale) : 1.0f;
}
// Takes effect at the next Advance; this frame's deltaTime stays. NaN fails the comparison and
// becomes 0.
void Time::SetTimeScale(float scale) {
    if (Engine* e = Engine::CurrentOrNull()) e->time().timeScale = scale > 0 ? scale : 0;
}
float Time::fixedDeltaTime() {
    return static_cast<float>(TimeState::kFixedDeltaTime);
}
std::uint64_t Time::frameCount() {
    return T() ? T()->frameCount : 0;
}

}  // namespace platform
