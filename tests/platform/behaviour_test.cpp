// Behaviours in the frame: awake before start, the frame order, bodies and trigger callbacks,
// handlers with arguments, and the dispatcher drained at frame start.

#include <functional>

#include <gtest/gtest.h>

#include "platform/dispatcher.h"
#include "platform/physics.h"
#include "platform/time.h"
#include "scene_fixture.h"

using namespace platform;
using scenetest::TempAssets;

namespace {

// The log that the behaviours below append to. It points at the fixture's vector from SetUp to
// TearDown and is null otherwise, so Logger and Late can run only inside a Frame test.
std::vector<std::string>* g_order = nullptr;

// Writes each life-cycle call with its tag, so a test can compare the whole sequence at once. Only
// the one tagged "a" starts a routine, which gives one routine line a frame at a known place.
struct Logger : Behaviour {
    std::string tag;
    // Lets the scene's "fields" fill in the tag. This happens before Awake, which already logs it.
    void Bind(RefTable& t) override { t.Field("tag", tag); }
    void Awake() override { g_order->push_back("awake " + tag); }
    void Start() override { g_order->push_back("start " + tag); }
    void Update() override {
        g_order->push_back("update " + tag);
        // The flag limits this to the first Update; without it every frame would start another
        // endless routine and the "routine a" lines would pile up.
        if (tag == "a" && !started) {
            started = true;
            StartRoutine(Tick());
        }
    }
    Routine Tick() {
        while (true) {
            // Waits before it logs, so the first "routine a" belongs to the frame after the one
            // that started the routine.
            co_await NextFrame();
            g_order->push_back("routine " + tag);
        }
    }
    bool started = false;
};

// Lays itself out over what the frame's routines moved.
struct Late : Behaviour {
    bool WantsLateUpdate() const override { return true; }
    void Update() override { g_order->push_back("update late"); }
    void LateUpdate() override { g_order->push_back("late"); }
};

// No Update of its own, and one that has only its base's.
struct Quiet : Behaviour {};
struct LoggerLeaf : Logger {};

// Notes the other side of each contact as "tag@node", so the ball's list names the floor and the
// floor's list names the ball.
struct Catcher : Behaviour {
    std::vector<std::string> hits;
    void OnTriggerEnter2D(Collider2D& other) override {
        hits.push_back(other.tag + "@" + other.node().name());
    }
};

// Covers two handler forms: Up gets the button's "arg" string turned into an int, Named gets the
// whole call and reads which node was pressed.
struct Shop : Behaviour {
    int level = 0;
    std::string name;
    void Up(int n) { level += n; }
    void Named(const HandlerCall& c) { name = c.source->name(); }
};

// Only types that the scene names as text need an entry here. Late, Quiet and LoggerLeaf are added
// from code by their C++ type.
void Register(Registry& r) {
    r.Behaviour<Logger>("Logger");
    r.Behaviour<Catcher>("Catcher");
    r.Behaviour<Shop>("Shop");
    r.Handler("Shop.Up", &Shop::Up);
    r.Handler("Shop.Named", &Shop::Named);
}

class Frame : public ::testing::Test {
  protected:
    void SetUp() override {
        // Set before any scene is loaded, because loading already runs Awake, which writes to the
        // log.
        g_order = &order;
        assets.Scene("s", R"({"nodes": [
          {"name": "A", "behaviours": [{"type": "Logger", "fields": {"tag": "a"}}]},
          {"name": "B", "behaviours": [{"type": "Logger", "fields": {"tag": "b"}}]},
          {"name": "ball", "transform": {"pos": [0, 3]},
           "components": {"Body2D": {"gravityScale": 1}, "Collider2D": {"radius": 0.2, "tag": "ball"}},
           "behaviours": [{"type": "Catcher"}]},
          {"name": "floor", "transform": {"pos": [0, 0]},
           "components": {"Collider2D": {"shape": "box", "size": [4, 0.5], "isTrigger": true, "tag": "floor"}},
           "behaviours": [{"type": "Catcher"}]},
          {"name": "Shop", "behaviours": [{"type": "Shop"}]},
          {"name": "Canvas", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "size": [0, 0]}, "children": [
            {"name": "up5", "rect": {"size": [100, 100]}, "components": {"Image": {}, "Button": {"onClick": "Shop.Up", "arg": "5"}}},
            {"name": "42", "rect": {"pos": [0, 300], "size": [100, 100]}, "components": {"Image": {}, "Button": {"onClick": "Shop.Named"}}}
          ]}
        ]})");
        HeadlessDriver::Options o = scenetest::DriverOptions(assets, Register);
        // One frame lasts 0.02 s, the length of a physics step, so at normal time scale each frame
        // makes exactly one step and the tests can count frames as steps.
        o.step = 0.02;
        driver = std::make_unique<HeadlessDriver>(o);
    }
    void TearDown() override { g_order = nullptr; }
    std::vector<std::string> order;
    TempAssets assets;
    // Declared last and so destroyed first, while the assets and the log it was used with still
    // exist.
    std::unique_ptr<HeadlessDriver> driver;
};

// Awake runs while the scene loads, Start only in the first frame, and both Starts come before
// either Update. The routine begun in that frame's Update is first resumed in the next frame,
// after the updates.
TEST_F(Frame, EveryAwakeBeforeAnyStartThenUpdatesThenRoutines) {
    driver->LoadScene("s");
    EXPECT_EQ(order, (std::vector<std::string>{"awake a", "awake b"}));
    driver->RunFrames(1);
    EXPECT_EQ(order,
              (std::vector<std::string>{"awake a", "awake b", "start a", "start b", "update a", "update b"}));
    order.clear();
    driver->RunFrames(1);
    EXPECT_EQ(order, (std::vector<std::string>{"update a", "update b", "routine a"}));
}

TEST_F(Frame, LateUpdateComesAfterTheRoutinesAndOnlyToThoseThatWantIt) {
    driver->LoadScene("s");
    // Added after A and B were loaded, so its Update comes third although it sits on node A.
    driver->Get("A").AddBehaviour<Late>();
    driver->RunFrames(1);
    order.clear();
    driver->RunFrames(1);
    EXPECT_EQ(order, (std::vector<std::string>{"update a", "update b", "update late", "routine a", "late"}));
    // A hidden node's behaviour gets none.
    driver->Get("A").SetActive(false);
    // Hiding A silences all that sits on it: its Logger, the routine that Logger started, and
    // Late. Only B's update is left.
    order.clear();
    driver->RunFrames(1);
    EXPECT_EQ(order, (std::vector<std::string>{"update b"}));
}

TEST_F(Frame, DispatcherRunsAtFrameStartBeforeUpdates) {
    driver->LoadScene("s");
    driver->RunFrames(1);
    order.clear();
    // Queued between two frames, so it has to wait for the next one and come out ahead of that
    // frame's first Update.
    driver->engine().dispatcher().Enqueue([] { g_order->push_back("queued"); });
    driver->RunFrames(1);
    ASSERT_FALSE(order.empty());
    EXPECT_EQ(order.front(), "queued");
}

// The floor's top is at 0.25 and the ball's radius is 0.2, so they touch once the ball has dropped
// from 3 to 0.45. That takes about sqrt(2 * 2.55 / 9.81) = 0.72 s: no hit may show at 0.5 s, and
// exactly one on each side must by 1.5 s.
TEST_F(Frame, BodiesFallAndTriggersReachBothBehaviours) {
    driver->LoadScene("s");
    Node& ball = driver->Get("ball");
    auto* ballHits = &ball.GetBehaviour<Catcher>()->hits;
    auto* floorHits = &driver->Get("floor").GetBehaviour<Catcher>()->hits;
    driver->RunSeconds(0.5);
    EXPECT_LT(ball.position().y, 3.0f - 1.0f) << "about g t^2 / 2 = 1.2 units in 0.5 s";
    EXPECT_GT(ball.position().y, 3.0f - 1.5f);
    EXPECT_TRUE(floorHits->empty());
    driver->RunSeconds(1.0);
    EXPECT_EQ(*floorHits, (std::vector<std::string>{"ball@ball"}));
    EXPECT_EQ(*ballHits, (std::vector<std::string>{"floor@floor"}));
    EXPECT_LT(ball.position().y, 0.0f) << "a trigger does not stop the body";
}

TEST_F(Frame, PausedTimeRunsNoPhysicsSteps) {
    driver->LoadScene("s");
    Node& ball = driver->Get("ball");
    // A normal frame first shows one step, so the zero further down comes from the time scale and
    // not from a scene without physics.
    driver->RunFrames(1);
    EXPECT_EQ(driver->engine().fixedStepsLastFrame(), 1);
    Time::SetTimeScale(0);
    float y = ball.position().y;
    driver->RunSeconds(1);
    EXPECT_EQ(driver->engine().fixedStepsLastFrame(), 0);
    EXPECT_FLOAT_EQ(ball.position().y, y);
    // The time scale is static and would keep physics paused in later tests of the same process.
    Time::SetTimeScale(1);
}

// Behaviours with no Update of their own leave the update walk; one whose Update is its base
// class's stays in it, and the order of the others holds.
TEST_F(Frame, OnlyBehavioursWithAnUpdateStayInTheUpdateWalk) {
    driver->LoadScene("s");
    auto& scenes = driver->engine().scenes();
    Node* n = scenes.CreateNode("extra");
    n->AddBehaviour<Quiet>();
    // Its tag is not "a", so it starts no routine, and its lines come from the Update it inherits
    // from Logger.
    n->AddBehaviour<LoggerLeaf>().tag = "leaf";
    n->AddBehaviour<Quiet>();
    // These frames get the Starts over and give the walk the chance to drop the Quiet ones before
    // counting begins.
    driver->RunFrames(2);
    order.clear();
    driver->RunFrames(3);
    std::vector<std::string> updates;
    for (const auto& line : order)
        if (line.rfind("update", 0) == 0) updates.push_back(line);
    const std::vector<std::string> frame{"update a", "update b", "update leaf"};
    std::vector<std::string> three;
    // Comparing all nine lines exactly catches a behaviour that was skipped, called twice or moved
    // in the order when its neighbours left the walk.
    for (int i = 0; i < 3; ++i) three.insert(three.end(), frame.begin(), frame.end());
    EXPECT_EQ(updates, three);
}

// The speed is still 1 after three frames; a force that stayed on would have made it 3. At the end
// the node is placed at x = -2 and one frame later is at -2 + 1 * 0.02 = -1.98, so placing a node
// keeps its body's velocity.
TEST_F(Frame, ForceActsForOneStepAndVelocityIsKept) {
    driver->LoadScene("s");
    Node& ball = driver->Get("ball");
    auto* body = ball.Get<Body2D>();
    body->SetGravityScale(0);
    body->SetVelocity({0, 0});
    driver->RunFrames(1);
    body->AddForce({50, 0});  // mass 1: dv = 50 * 0.02 = 1
    driver->RunFrames(3);
    EXPECT_NEAR(body->velocity().x, 1.0f, 1e-3);
    float x = ball.position().x;
    driver->RunFrames(50);  // one second at 1 unit/s
    EXPECT_NEAR(ball.position().x - x, 1.0f, 0.05f);
    // Moving the node from code moves the body.
    ball.SetPosition({-2, 5});
    driver->RunFrames(1);
    EXPECT_NEAR(ball.position().y, 5.0f, 0.01f);
    EXPECT_NEAR(ball.position().x, -2.0f + 0.02f, 0.01f);
}

// The steps look only at active bodies and at hidden ones that moved: a body shown again must
// be where its node went while it was hidden, however it got there.
TEST_F(Frame, AHiddenBodyIsWhereItsNodeWentWhenShownAgain) {
    driver->LoadScene("s");
    // Each move has to take the probe from the origin to (2, 1), by its own position, its
    // parent's, or a parent that already stands there.
    struct Case {
        const char* how;
        std::function<void(Node& parent, Node& probe, Node& elsewhere)> move;
        bool hideAfterMove;  // moved, then hidden in the same frame
    };
    const Case cases[] = {
        {"own position", [](Node&, Node& c, Node&) { c.SetPosition({2, 1}); }, false},
        {"own transform", [](Node&, Node& c, Node&) { c.transform().localPosition = {2, 1}; }, false},
        {"parent moved", [](Node& p, Node&, Node&) { p.SetPosition({2, 1}); }, false},
        {"new parent", [](Node&, Node& c, Node& e) { c.SetParent(&e); }, false},
        {"moved then hidden", [](Node&, Node& c, Node&) { c.SetPosition({2, 1}); }, true},
    };
    auto& scenes = driver->engine().scenes();
    // Counts only colliders tagged "probe". The tag matters, as the scene's floor also covers the
    // origin and would be found there.
    auto found = [&](Vec2 at) { return driver->engine().physics().OverlapCircle(at, 0.05f, "probe").size(); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        Node* parent = scenes.CreateNode("holder");
        Node* elsewhere = scenes.CreateNode("elsewhere");
        elsewhere->SetPosition({2, 1});
        Node* probe = scenes.CreateNode("probe", parent);
        auto& col = probe->Add<Collider2D>();
        col.radius = 0.2f;
        col.isTrigger = true;
        col.tag = "probe";
        driver->RunFrames(2);
        ASSERT_EQ(found({0, 0}), 1u);
        // In the ordinary cases the probe is hidden and two frames pass before the move, so the
        // move happens to a body that is already out of the steps.
        if (!c.hideAfterMove) {
            probe->SetActive(false);
            driver->RunFrames(2);
        }
        c.move(*parent, *probe, *elsewhere);
        if (c.hideAfterMove) probe->SetActive(false);
        driver->RunFrames(2);
        EXPECT_EQ(found({2, 1}), 0u) << "hidden";
        // Asked at once, before a step could move it: a tap in the frame it shows finds it.
        probe->SetActive(true);
        EXPECT_EQ(found({2, 1}), 1u);
        EXPECT_EQ(found({0, 0}), 0u);
        // The probe hangs under one of these two by now, so destroying both removes it in every
        // case and the next one starts with an empty origin.
        parent->Destroy();
        elsewhere->Destroy();
        driver->RunFrames(1);
    }
}

// Two presses with the argument "5" add up to level 10. The second button has no argument, and its
// node's name is the value that is passed on.
TEST_F(Frame, HandlersGetTypedArgumentsAndTheSourceNode) {
    driver->LoadScene("s");
    auto* shop = driver->Get("Shop").GetBehaviour<Shop>();
    EXPECT_TRUE(driver->PressButton("Canvas/up5"));
    EXPECT_TRUE(driver->PressButton("Canvas/up5"));
    EXPECT_EQ(shop->level, 10);
    EXPECT_TRUE(driver->PressButton("Canvas/42"));
    EXPECT_EQ(shop->name, "42") << "reward ids travel as the pressed node's name";
    // With no Shop left, the press is logged and does nothing.
    driver->Get("Shop").Destroy();
    // The frame lets the destruction take effect. PressButton then still returns true: it reports
    // the press, not whether a handler was found.
    driver->RunFrames(1);
    EXPECT_TRUE(driver->PressButton("Canvas/up5"));
}

TEST_F(Frame, DestroyedBodyLeavesThePhysicsWorld) {
    driver->LoadScene("s");
    driver->RunFrames(1);
    std::size_t before = driver->engine().physics().BodyCount();
    // The ball has a Body2D and the floor has just a collider, yet both count as bodies; the other
    // nodes have neither.
    EXPECT_EQ(before, 2u);
    driver->Get("ball").Destroy();
    driver->RunFrames(1);
    EXPECT_EQ(driver->engine().physics().BodyCount(), 1u);
}

}  // namespace

namespace {

// The counter is shared by all instances and so is reset by the test, while the two flags belong
// to each one. Start sets its marks before it throws, so a failed start is counted as well.
struct Fussy : Behaviour {
    static inline int starts = 0;
    bool fail = false;
    bool started = false;
    void Start() override {
        ++starts;
        started = true;
        if (fail) throw std::runtime_error("start failed");
    }
};

// In the first frame a's Start throws and b's is not reached. In the next two only b's runs, since
// c was destroyed before its first frame, which makes 1 + 1 = 2 starts.
TEST(FrameErrors, AStartThatThrowsComesOutAndTheOthersStillStart) {
    HeadlessDriver d;
    Fussy::starts = 0;
    Node* a = d.engine().scenes().CreateNode("a");
    a->AddBehaviour<Fussy>().fail = true;
    Node* b = d.engine().scenes().CreateNode("b");
    auto& later = b->AddBehaviour<Fussy>();
    EXPECT_THROW(d.RunFrames(1), std::runtime_error);
    // The one behind it was not started in that frame; it is in the next, and the node it sits on
    // may even be destroyed meanwhile without harm.
    Node* c = d.engine().scenes().CreateNode("c");
    c->AddBehaviour<Fussy>();
    c->Destroy();
    d.RunFrames(2);
    EXPECT_TRUE(later.started);
    EXPECT_EQ(Fussy::starts, 2) << "the failed one is not retried, the destroyed one never starts";
}

}  // namespace
