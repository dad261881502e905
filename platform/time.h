#pragma once

#include <cstdint>

namespace platform {

// The frame clocks of one engine. The engine advances them at the start of each frame.
struct TimeState {
    static constexpr double kFixedDeltaTime = 0.02;
    // A long stall (a debugger, a slow load) is not replayed as one huge step of game time.
    static constexpr double kMaximumDeltaTime = 1.0 / 3.0;

    double deltaTime = 0;          // scaled, clamped
    double unscaledDeltaTime = 0;  // real
    double time = 0;               // scaled time since start
    double unscaledTime = 0;
    double realtimeSinceStartup = 0;
    double timeScale = 1;
    double fixedDeltaTime = kFixedDeltaTime;
    std::uint64_t frameCount = 0;

    // Begins a frame of dt real seconds.
    void Advance(double dt);
};

// The running engine's clocks, for game code: platform::Time::deltaTime().
struct Time {
    static float deltaTime();
    static float unscaledDeltaTime();
    static float time();
    static float unscaledTime();
    static double realtimeSinceStartup();
    static float timeScale();
    // 0 pauses game time (and with it Wait and the physics steps); negative is taken as 0.
    static void SetTimeScale(float scale);
    static float fixedDeltaTime();
    static std::uint64_t frameCount();
};

}  // namespace platform
