#pragma once

#include <cstdint>

namespace sdl {

// Paces a loop to a frame rate by sleeping what is left of each frame. Keeps a running deadline so
// short sleeps and long frames average out instead of drifting; after a stall it starts afresh.
class FrameLimiter {
  public:
    explicit FrameLimiter(int fps = 60) { SetRate(fps); }
    void SetRate(int fps);
    int rate() const { return fps_; }

    // Nanoseconds to sleep at `now_ns` to end the current frame; advances the deadline.
    std::int64_t Pace(std::int64_t now_ns);

  private:
    int fps_ = 60;
    std::int64_t period_ns_ = 0;
    std::int64_t deadline_ns_ = -1;
};

}  // namespace sdl
