// Routines waiting on a predicate over shared state: ended by a scene switch, by hiding, by the
// predicate itself, or finishing; the state is released exactly once whichever way.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "scene_fixture.h"

using namespace platform;
using scenetest::TempAssets;

namespace {

struct Shared {
    bool ready = false;
    bool throwing = false;
    Node* hide = nullptr;  // hidden by the predicate when set
    int resumed = 0;
};

std::shared_ptr<Shared> g_state;

// Each form of predicate that compiles, over state held by the routine's frame.
struct Waiter : Behaviour {
    std::string form;
    void Bind(RefTable& t) override { t.Field("form", form); }
    void Start() override { StartRoutine("wait", WaitForState(g_state)); }
    Routine WaitForState(std::shared_ptr<Shared> state) {
        if (form == "byRef") {
            co_await WaitUntil{[&state] { return Check(*state); }};
        } else if (form == "named") {
            auto ready = [state] { return Check(*state); };  // owns a copy of the pointer
            co_await WaitUntil{ready};
        } else {
            Shared* raw = state.get();
            co_await WaitUntil{[raw] { return Check(*raw); }};
        }
        ++state->resumed;
        co_await NextFrame();  // then parked until the node goes
        co_await WaitUntil{[] { return false; }};
    }
    static bool Check(Shared& s) {
        if (s.throwing) throw std::runtime_error("predicate failed");
        if (s.hide) s.hide->SetActive(false);
        return s.ready;
    }
};

// An owning capture written inside the co_await is rejected at compile time.
using OwningLambda = decltype([p = std::shared_ptr<int>()] { return p != nullptr; });
static_assert(!std::is_constructible_v<WaitUntil, OwningLambda>);
static_assert(std::is_constructible_v<WaitUntil, OwningLambda&>);
static_assert(std::is_constructible_v<WaitUntil, bool (*)()>);

class RoutineSwitch : public ::testing::TestWithParam<const char*> {
  protected:
    RoutineSwitch() {
        assets.Scene(
            "a", std::string(
                     R"({"nodes": [{"name": "W", "behaviours": [{"type": "Waiter", "fields": {"form": ")") +
                     GetParam() + R"("}}]}]})");
        assets.Scene("b", R"({"nodes": [{"name": "empty"}]})");
        g_state = std::make_shared<Shared>();
        watch = g_state;
        driver = std::make_unique<HeadlessDriver>(
            scenetest::DriverOptions(assets, [](Registry& r) { r.Behaviour<Waiter>("Waiter"); }));
        driver->LoadScene("a");
        driver->RunFrames(3);
    }
    ~RoutineSwitch() override { g_state.reset(); }
    std::size_t Running() { return driver->engine().routines().CountRunning(); }
    // Only the test's pointer is left, and dropping it frees the state.
    void ExpectReleasedOnce() {
        EXPECT_EQ(watch.use_count(), 1);
        g_state.reset();
        EXPECT_TRUE(watch.expired());
    }

    TempAssets assets;
    std::weak_ptr<Shared> watch;
    std::unique_ptr<HeadlessDriver> driver;
};

TEST_P(RoutineSwitch, SceneSwitchEndsTheWaitingRoutine) {
    ASSERT_EQ(Running(), 1u);
    EXPECT_GT(watch.use_count(), 1) << "the routine holds the state while it waits";
    driver->LoadScene("b");
    EXPECT_EQ(Running(), 0u);
    EXPECT_EQ(g_state->resumed, 0);
    ExpectReleasedOnce();
    driver->RunFrames(2);
}

TEST_P(RoutineSwitch, PredicateThatHoldsResumesOnceThenTheSwitchEndsIt) {
    g_state->ready = true;
    driver->RunFrames(3);
    EXPECT_EQ(g_state->resumed, 1);
    driver->LoadScene("b");
    EXPECT_EQ(Running(), 0u);
    ExpectReleasedOnce();
}

TEST_P(RoutineSwitch, PredicateMayHideItsOwnNode) {
    g_state->hide = driver->Find("W");
    driver->RunFrames(1);
    EXPECT_EQ(Running(), 0u);
    EXPECT_EQ(g_state->resumed, 0);
    g_state->hide = nullptr;
    driver->RunFrames(2);
    ExpectReleasedOnce();
}

TEST_P(RoutineSwitch, PredicateExceptionComesOutOfTheFrameAndEndsTheRoutine) {
    g_state->throwing = true;
    EXPECT_THROW(driver->RunFrames(1), std::runtime_error);
    EXPECT_EQ(Running(), 0u);
    g_state->throwing = false;
    driver->RunFrames(2);
    ExpectReleasedOnce();
}

INSTANTIATE_TEST_SUITE_P(Forms, RoutineSwitch, ::testing::Values("byRef", "named", "pointer"));

}  // namespace
