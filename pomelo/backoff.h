#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>

namespace pomelo {

// Waits between reconnection attempts: base * 2^n, capped, with jitter (a uniform draw from half
// the step up to the step) so many clients of a restarted server do not come back in lockstep.
class Backoff {
  public:
    using ms = std::chrono::milliseconds;

    Backoff(ms base = ms(500), ms cap = ms(30000), std::uint64_t seed = std::random_device{}())
        : base_(base), cap_(cap), rng_(seed) {}

    // The wait before the next attempt; each call doubles the step until the cap.
    ms Next() {
        ms step = Step();
        if (attempts_ < 32) ++attempts_;
        if (step.count() <= 1) return step;
        std::uniform_int_distribution<long long> pick(step.count() / 2, step.count());
        return ms(pick(rng_));
    }

    // The upper bound of the current attempt's wait, before jitter.
    ms Step() const {
        long long step = base_.count();
        for (int i = 0; i < attempts_ && step < cap_.count(); ++i) step *= 2;
        return ms(std::min(step, static_cast<long long>(cap_.count())));
    }

    void Reset() { attempts_ = 0; }
    int Attempts() const { return attempts_; }

  private:
    ms base_;
    ms cap_;
    int attempts_ = 0;
    std::mt19937_64 rng_;
};

}  // namespace pomelo
