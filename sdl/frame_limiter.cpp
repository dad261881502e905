#include "sdl/frame_limiter.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace sdl {

void FrameLimiter::SetRate(int fps) {
    fps_ = std::clamp(fps, 1, 1000);
    period_ns_ = 1'000'000'000LL / fps_;
    deadline_ns_ = -1;
}

std::int64_t FrameLimiter::Pace(std::int64_t now_ns) {
    if (deadline_ns_ < 0 || now_ns - deadline_ns_ > 4 * period_ns_) {
        // First frame, or far behind (a stall, a breakpoint): do not try to catch up.
        deadline_ns_ = now_ns + period_ns_;
        return period_ns_;
    }
    deadline_ns_ += period_ns_;
    return std::max<std::int64_t>(0, deadline_ns_ - now_ns);
}

void PreciseSleep(std::int64_t ns) {
    using Clock = std::chrono::steady_clock;
    if (ns <= 0) return;
    const auto until = Clock::now() + std::chrono::nanoseconds(ns);
    constexpr std::chrono::microseconds kSpin{200};
    if (std::chrono::nanoseconds(ns) > kSpin) std::this_thread::sleep_until(until - kSpin);
    // Spun, not yielded: a yield on a busy machine can hand the processor away for a whole slice.
    while (Clock::now() < until) {
    }
}

bool VsyncWatch::Holds(std::int64_t interval_ns) {
    if (failed_) return false;
    if (interval_ns * 4 < period_ns_ * 3) ++fast_;  // under three quarters of a frame
    if (fast_ > kTooFast) failed_ = true;
    if (++frames_ == kWindow) frames_ = fast_ = 0;
    return !failed_;
}

}  // namespace sdl
