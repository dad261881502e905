// Scene tests that wait on a real server: frames with real time between them, so replies from the
// network thread (handed to the main thread by the dispatcher) can land.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

#include "platform/headless.h"

// Runs frames until done() holds; false when it never does within about five seconds.
inline bool RunFramesUntil(platform::HeadlessDriver& d, const std::function<bool()>& done) {
    for (int i = 0; i < 2500; ++i) {
        d.RunFrames(1);
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}
