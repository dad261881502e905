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
    std::int64_t period_ns() const { return period_ns_; }

    // Nanoseconds to sleep at `now_ns` to end the current frame; advances the deadline.
    std::int64_t Pace(std::int64_t now_ns);

  private:
    int fps_ = 60;
    std::int64_t period_ns_ = 0;
    std::int64_t deadline_ns_ = -1;
};

// Sleeps for ns to within a few tens of microseconds on an idle machine: the system sleep for most
// of it, then a short spin (a millisecond sleep can miss a 60 Hz frame by a whole millisecond).
void PreciseSleep(std::int64_t ns);

// Whether presenting with vsync really paces frames at the wanted rate. A driver may accept vsync
// and not wait (a virtual display), or the display may refresh faster than the frame cap: then
// frames come too fast and the loop has to wait on its own.
class VsyncWatch {
  public:
    explicit VsyncWatch(std::int64_t period_ns = 16'666'667) : period_ns_(period_ns) {}
    // One frame's interval; false once vsync has shown it does not hold the rate.
    bool Holds(std::int64_t interval_ns);
    bool failed() const { return failed_; }

  private:
    static constexpr int kWindow = 60;     // frames judged at a time
    static constexpr int kTooFast = 12;    // more than this many short intervals in a window fails
    std::int64_t period_ns_;
    int frames_ = 0;
    int fast_ = 0;
    bool failed_ = false;
};

}  // namespace sdl
