#include "sdl/frame_limiter.h"

#include <algorithm>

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

}  // namespace sdl
