// Routines: first step at once, waits in game and real time, stop by name, end with the node,
// exceptions out of the frame, nesting.

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/time.h"
#include "scene_fixture.h"

using namespace platform;

namespace {

// Each routine writes to log as it passes a step, so the tests can tell from the order and number
// of entries when it was resumed.
struct Host : Behaviour {
    std::vector<std::string> log;

    // The tag is taken by value so that the coroutine frame owns it; a reference to the caller's
    // temporary would dangle after the first wait.
    Routine Steps(std::string tag, double wait) {
        log.push_back(tag + ":0");
        co_await Wait(wait);
        log.push_back(tag + ":1");
        co_await Wait(wait);
        log.push_back(tag + ":2");
    }
    Routine Real(double wait) {
        co_await WaitRealtime(wait);
        log.push_back("real");
    }
    // Logs before it waits, so "f0" appears in the starting call. With n = 3 the third resume only
    // leaves the loop and finishes the routine.
    Routine Frames(int n) {
        for (int i = 0; i < n; ++i) {
            log.push_back("f" + std::to_string(i));
            co_await NextFrame();
        }
    }
    // Waits before it logs, so nothing is written in the starting call and then one entry per
    // frame. It has no end of its own: something has to stop it.
    Routine Forever(std::string tag) {
        while (true) {
            co_await NextFrame();
            log.push_back(tag);
        }
    }
    Routine Throws() {
        // The wait moves the throw into a later frame, so it comes out of RunFrames and not out of
        // StartRoutine.
        co_await NextFrame();
        throw std::runtime_error("boom in routine");
    }
    Routine Inner() {
        log.push_back("inner:0");
        co_await Wait(0.5);
        log.push_back("inner:1");
    }
    Routine Outer() {
        log.push_back("outer:0");
        co_await Inner();
        log.push_back("outer:1");
    }
    Routine HidesItself() {
        co_await NextFrame();
        node().SetActive(false);
        log.push_back("after hide");  // the step finishes; the routine ends at its next wait
        co_await NextFrame();
        log.push_back("never");
    }
    // Only the pointer is kept in the frame, so the caller's flag must live for as long as the
    // routine may still check it.
    Routine Until(bool* flag) {
        co_await WaitUntil{[flag] { return *flag; }};
        log.push_back("until");
    }
};

class Routines : public ::testing::Test {
  protected:
    Routines() : driver(Options()) {
        node = driver.engine().scenes().CreateNode("host");
        host = &node->AddBehaviour<Host>();
    }
    static HeadlessDriver::Options Options() {
        HeadlessDriver::Options o;
        // The frame counts in these tests rest on this step: 50 frames make one second.
        o.step = 0.02;
        return o;
    }
    bool Logged(const std::string& s) const {
        return std::find(host->log.begin(), host->log.end(), s) != host->log.end();
    }
    HeadlessDriver driver;
    Node* node = nullptr;
    Host* host = nullptr;
};

// No frame is run here, so the entry can only come from the StartRoutine call itself.
TEST_F(Routines, FirstStepRunsBeforeStartRoutineReturns) {
    host->StartRoutine(host->Steps("a", 1.0));
    ASSERT_EQ(host->log.size(), 1u);
    EXPECT_EQ(host->log[0], "a:0");
}

TEST_F(Routines, GameTimeWaitResumesOnTimeAndStandsStillAtTimeScaleZero) {
    host->StartRoutine(host->Steps("a", 1.0));
    // 49 x 0.02 = 0.98 s, one frame short of the wait.
    driver.RunFrames(49);
    EXPECT_FALSE(Logged("a:1"));
    driver.RunFrames(1);  // 50 x 0.02 = 1 s
    EXPECT_TRUE(Logged("a:1"));
    Time::SetTimeScale(0);
    driver.RunSeconds(5);
    EXPECT_FALSE(Logged("a:2")) << "game-time wait ran while paused";
    Time::SetTimeScale(1);
    // The second wait began when "a:1" was logged and gained nothing while the scale was 0, so it
    // still needs its full second.
    driver.RunSeconds(1.0);
    EXPECT_TRUE(Logged("a:2"));
}

TEST_F(Routines, RealtimeWaitIgnoresTimeScale) {
    Time::SetTimeScale(0);
    host->StartRoutine(host->Real(0.5));
    // 24 x 0.02 = 0.48 s; the 25th frame reaches 0.5 s although game time stands still.
    driver.RunFrames(24);
    EXPECT_FALSE(Logged("real"));
    driver.RunFrames(1);
    EXPECT_TRUE(Logged("real"));
    Time::SetTimeScale(1);
}

TEST_F(Routines, NextFrameResumesOncePerFrameNotInTheStartingFrame) {
    host->StartRoutine(host->Frames(3));
    EXPECT_EQ(host->log, (std::vector<std::string>{"f0"}));
    driver.RunFrames(1);
    EXPECT_EQ(host->log, (std::vector<std::string>{"f0", "f1"}));
    driver.RunFrames(5);
    EXPECT_EQ(host->log.size(), 3u);
    EXPECT_EQ(host->RunningRoutines(), 0u) << "a finished routine is gone";
}

TEST_F(Routines, StopByNameStopsEveryRoutineOfThatNameOnThatBehaviourOnly) {
    Node* other = driver.engine().scenes().CreateNode("other");
    auto& second = other->AddBehaviour<Host>();
    host->StartRoutine("tick", host->Forever("x"));
    host->StartRoutine("tick", host->Forever("y"));
    host->StartRoutine("keep", host->Forever("k"));
    second.StartRoutine("tick", second.Forever("o"));
    driver.RunFrames(1);
    host->StopRoutine("tick");
    // Clearing both logs after the stop leaves only what the next two frames write, so two entries
    // mean one resume per frame.
    host->log.clear();
    second.log.clear();
    driver.RunFrames(2);
    EXPECT_EQ(host->log, (std::vector<std::string>{"k", "k"}));
    EXPECT_EQ(second.log, (std::vector<std::string>{"o", "o"}))
        << "another behaviour's routine of that name runs on";
    EXPECT_EQ(host->RunningRoutines(), 1u);
}

TEST_F(Routines, StopByIdAndStopAll) {
    RoutineId a = host->StartRoutine(host->Forever("a"));
    host->StartRoutine(host->Forever("b"));
    EXPECT_TRUE(host->IsRoutineRunning(a));
    host->StopRoutine(a);
    EXPECT_FALSE(host->IsRoutineRunning(a));
    driver.RunFrames(1);
    // Routine "a" was stopped before its first frame, so it never got as far as logging.
    EXPECT_EQ(host->log, (std::vector<std::string>{"b"}));
    host->StopAllRoutines();
    driver.RunFrames(2);
    EXPECT_EQ(host->log.size(), 1u);
}

TEST_F(Routines, EndWhenTheNodeIsHiddenOrDestroyed) {
    host->StartRoutine(host->Forever("x"));
    driver.RunFrames(1);
    node->SetActive(false);
    EXPECT_EQ(host->RunningRoutines(), 0u);
    node->SetActive(true);
    driver.RunFrames(2);
    // The single entry is the one from the frame before the node was hidden.
    EXPECT_EQ(host->log.size(), 1u) << "showing the node again does not revive its routines";

    // A parent going away ends them too (the behaviour goes with it, so ask the scheduler).
    Node* parent = driver.engine().scenes().CreateNode("parent");
    node->SetParent(parent);
    host->StartRoutine(host->Forever("y"));
    RoutineScheduler& all = driver.engine().routines();
    // The earlier routine ended when the node was hidden, so the one just started is the only one
    // counted.
    EXPECT_EQ(all.CountRunning(), 1u);
    parent->Destroy();
    EXPECT_EQ(all.CountRunning(), 0u);
    driver.RunFrames(2);
    EXPECT_EQ(all.CountRunning(), 0u);
}

TEST_F(Routines, ARoutineMayHideItsOwnNode) {
    host->StartRoutine(host->HidesItself());
    driver.RunFrames(3);
    EXPECT_TRUE(Logged("after hide"));
    EXPECT_FALSE(Logged("never"));
    EXPECT_EQ(host->RunningRoutines(), 0u);
}

TEST_F(Routines, StartingOnAHiddenNodeRunsNothing) {
    node->SetActive(false);
    // Not even "a:0" is logged: the call to Steps only creates the coroutine, and StartRoutine
    // does not run it on a hidden node but returns an id that tests false.
    RoutineId id = host->StartRoutine(host->Steps("a", 0));
    EXPECT_FALSE(id);
    EXPECT_TRUE(host->log.empty());
}

TEST_F(Routines, ExceptionComesOutOfTheFrameAndEndsOnlyThatRoutine) {
    host->StartRoutine(host->Forever("x"));
    host->StartRoutine(host->Throws());
    try {
        driver.RunFrames(1);
        FAIL() << "the exception was swallowed";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "boom in routine");
    }
    // Cleared so that the count below covers just the two frames after the exception, whatever the
    // other routine logged in the frame that threw.
    host->log.clear();
    driver.RunFrames(2);
    EXPECT_EQ(host->log.size(), 2u) << "the other routine runs on";
    EXPECT_EQ(host->RunningRoutines(), 1u);
}

TEST_F(Routines, AwaitingARoutineRunsItToItsEnd) {
    host->StartRoutine(host->Outer());
    EXPECT_EQ(host->log, (std::vector<std::string>{"outer:0", "inner:0"}));
    // 0.5 s is 25 frames, and Inner's wait needs all of them, so "outer:1" has to follow in the
    // same frame as "inner:1", with no extra frame for the return to Outer.
    driver.RunSeconds(0.5);
    EXPECT_EQ(host->log, (std::vector<std::string>{"outer:0", "inner:0", "inner:1", "outer:1"}));
    EXPECT_EQ(host->RunningRoutines(), 0u);
}

TEST_F(Routines, WaitUntilChecksOncePerFrame) {
    bool flag = false;
    host->StartRoutine(host->Until(&flag));
    driver.RunFrames(3);
    EXPECT_FALSE(Logged("until"));
    flag = true;
    driver.RunFrames(1);
    EXPECT_TRUE(Logged("until"));
}

TEST_F(Routines, FrameClocksFollowTheTimeScale) {
    TimeState& t = driver.engine().time();
    driver.RunFrames(10);
    EXPECT_NEAR(t.time, 0.2, 1e-9);
    Time::SetTimeScale(0.5f);
    // At half scale ten frames add 10 x 0.02 x 0.5 = 0.1 s of game time, giving 0.3, while the
    // unscaled clocks go from 0.2 to 0.4.
    driver.RunFrames(10);
    EXPECT_NEAR(t.time, 0.3, 1e-9);
    EXPECT_NEAR(t.unscaledTime, 0.4, 1e-9);
    EXPECT_NEAR(t.realtimeSinceStartup, 0.4, 1e-9);
    EXPECT_FLOAT_EQ(Time::deltaTime(), 0.01f);
    EXPECT_FLOAT_EQ(Time::unscaledDeltaTime(), 0.02f);
    EXPECT_EQ(Time::frameCount(), 20u);
    // A negative scale is clamped to zero, so game time cannot run backwards.
    Time::SetTimeScale(-3);
    EXPECT_FLOAT_EQ(Time::timeScale(), 0.0f);
    Time::SetTimeScale(1);
}

}  // namespace
