/*
 * Checks the physics world on its own, with no engine or scene around it. Each test makes a fresh
 * world, adds bodies and colliders through the small helpers below, steps it by hand and then
 * reads positions, velocities, trigger calls or overlap queries. The expected numbers rest on a
 * step of 0.02 s, so 50 steps make one second. Trigger callbacks run inside Step and write to the
 * test's local variables, which therefore have to outlive the stepping. The last tests hold two
 * special kinds of body to the common rules: those made of triggers only, and those put to rest.
 */
#include "platform/physics.h"

#include <gtest/gtest.h>

#include <cmath>

using platform::BodyDef;
using platform::BodyId;
using platform::BodyType;
using platform::ColliderDef;
using platform::ColliderInfo;
using platform::ColliderShape;
using platform::PhysicsWorld;
using platform::Vec2;

namespace {

constexpr float kStep = PhysicsWorld::kFixedStep;

// The body has no collider yet; the caller adds what it needs. A gravity scale of 0 is for tests
// in which only a force, a velocity or a direct placement may move it.
BodyId Dynamic(PhysicsWorld& w, Vec2 at, float gravityScale = 1) {
    BodyDef d;
    d.position = at;
    d.gravityScale = gravityScale;
    return w.CreateBody(d);
}

BodyId Static(PhysicsWorld& w, Vec2 at) {
    BodyDef d;
    d.type = BodyType::Static;
    d.position = at;
    return w.CreateBody(d);
}

// Solid unless trigger is set. A solid shape can hold other bodies up, while a trigger only
// reports the contact.
ColliderDef Circle(float r, std::string tag = {}, bool trigger = false) {
    ColliderDef c;
    c.shape = ColliderShape::Circle;
    c.radius = r;
    c.tag = std::move(tag);
    c.isTrigger = trigger;
    return c;
}

ColliderDef Box(Vec2 size, std::string tag = {}, bool trigger = false) {
    ColliderDef c;
    c.shape = ColliderShape::Box;
    c.size = size;
    c.tag = std::move(tag);
    c.isTrigger = trigger;
    return c;
}

TEST(Physics, GravityScaleSetsTheFall) {
    struct Case {
        float scale;
        float velocityAfterOneSecond;
    } cases[] = {{1, -9.81f}, {0, 0}, {2, -19.62f}, {-0.5f, 4.905f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        PhysicsWorld w;
        BodyId b = Dynamic(w, {0, 0}, c.scale);
        w.AddCollider(b, Circle(0.2f));
        // Step n adds 1/50 of the final speed and then moves by the new speed, so the distance is
        // v * 0.02 * (1 + ... + 50) / 50 = v * 0.02 * 51 / 2. For scale 1 that is about -5.00, not
        // the -4.905 of the continuous formula.
        for (int i = 0; i < 50; ++i) w.Step();
        EXPECT_NEAR(w.Velocity(b).y, c.velocityAfterOneSecond, 1e-3f);
        EXPECT_NEAR(w.Velocity(b).x, 0, 1e-6f);
        // Semi-implicit Euler: the position sums the velocities of each step.
        EXPECT_NEAR(w.Position(b).y, c.velocityAfterOneSecond * kStep * 51 / 2, 1e-3f);
    }
}

// Box2D derives a body's mass from the area of its shapes; here it has to be 1 with no shape, a
// tiny one or two large ones. The bodies stand 5 units apart, so even the big one, reaching 2
// units to each side, touches no other.
TEST(Physics, DynamicBodiesWeighOneWhateverTheirShapes) {
    PhysicsWorld w;
    BodyId none = Dynamic(w, {0, 0});
    BodyId small = Dynamic(w, {5, 0});
    w.AddCollider(small, Circle(0.05f));
    BodyId big = Dynamic(w, {10, 0});
    w.AddCollider(big, Box({3, 3}));
    w.AddCollider(big, Circle(2));
    for (BodyId b : {none, small, big}) EXPECT_FLOAT_EQ(w.Mass(b), 1.0f);
    for (int i = 0; i < 50; ++i) w.Step();
    EXPECT_NEAR(w.Velocity(none).y, -9.81f, 1e-3f) << "a body without shapes still falls";
}

// At mass 1 the step gives 100 * 0.02 = 2 and -50 * 0.02 = -1. Two more steps leave the speed at
// 2, and the position is 2 * 0.02 * 3 = 0.12 because the first step already moves with the new
// speed.
TEST(Physics, ForceActsForExactlyOneStep) {
    PhysicsWorld w;
    BodyId b = Dynamic(w, {0, 0}, 0);
    w.AddCollider(b, Box({10, 10}));  // big shape, still mass 1
    w.AddForce(b, {100, -50});
    w.Step();
    EXPECT_NEAR(w.Velocity(b).x, 100 * kStep, 1e-5f);
    EXPECT_NEAR(w.Velocity(b).y, -50 * kStep, 1e-5f);
    w.Step();
    w.Step();
    EXPECT_NEAR(w.Velocity(b).x, 2.0f, 1e-5f);
    EXPECT_NEAR(w.Position(b).x, 2.0f * kStep * 3, 1e-4f);
}

TEST(Physics, StaticBodiesStayAndSolidGroundHoldsAFallingBody) {
    PhysicsWorld w;
    BodyId ground = Static(w, {0, -2});
    w.AddCollider(ground, Box({10, 1}));
    BodyId coin = Dynamic(w, {0, 0});
    w.AddCollider(coin, Circle(0.25f));
    int enters = 0;
    w.SetTriggerEnterListener([&](const ColliderInfo&, const ColliderInfo&) { ++enters; });
    // Three seconds, enough for the coin to fall its 1.25 units and settle.
    for (int i = 0; i < 150; ++i) w.Step();
    EXPECT_EQ(w.Position(ground), Vec2(0, -2));
    // Resting on top of the ground: its surface at -1.5, the coin's centre a radius above.
    EXPECT_NEAR(w.Position(coin).y, -1.25f, 0.02f);
    EXPECT_NEAR(w.Velocity(coin).y, 0, 0.05f);
    EXPECT_EQ(enters, 0) << "solid contacts are not trigger enters";
}

TEST(Physics, TriggerEnterReachesBothSidesOnceWithTagsAndUserData) {
    PhysicsWorld w;
    // The values do not matter: the tests compare the addresses, to see that each side is handed
    // the other's pointer.
    int groundData = 7, coinData = 9;
    BodyId ground = Static(w, {0, -1});
    ColliderDef g = Box({4, 0.5f}, "ground", true);
    g.userData = &groundData;
    std::vector<ColliderInfo> groundSaw, coinSaw;
    g.onTriggerEnter = [&](const ColliderInfo& other) { groundSaw.push_back(other); };
    w.AddCollider(ground, g);

    BodyDef cd;
    cd.userId = 42;
    BodyId coin = w.CreateBody(cd);
    ColliderDef c = Circle(0.1f, "coin");
    c.userData = &coinData;
    c.userId = 42;
    c.onTriggerEnter = [&](const ColliderInfo& other) { coinSaw.push_back(other); };
    w.AddCollider(coin, c);

    int listenerCalls = 0;
    w.SetTriggerEnterListener([&](const ColliderInfo&, const ColliderInfo&) { ++listenerCalls; });
    // The zone spans y from -1.25 to -0.75, and 1.2 s of falling takes the coin about 7 units
    // down, so it enters and leaves once.
    for (int i = 0; i < 60; ++i) w.Step();  // falls into the trigger and on through it
    ASSERT_EQ(groundSaw.size(), 1u);
    ASSERT_EQ(coinSaw.size(), 1u);
    EXPECT_EQ(groundSaw[0].tag, "coin");
    EXPECT_EQ(groundSaw[0].userData, &coinData);
    EXPECT_EQ(groundSaw[0].userId, 42u);
    EXPECT_EQ(groundSaw[0].body, coin);
    EXPECT_EQ(coinSaw[0].tag, "ground");
    EXPECT_EQ(coinSaw[0].userData, &groundData);
    // One contact gives the world's listener two calls, one for each side, on top of the
    // colliders' own callbacks.
    EXPECT_EQ(listenerCalls, 2);
    EXPECT_LT(w.Position(coin).y, -1.5f) << "a trigger does not stop a body";

    // Leaving and coming back is a new enter.
    w.SetPosition(coin, {0, -1});
    // With the speed and the gravity taken away the coin stays in the zone, so the single step can
    // add just one enter.
    w.SetVelocity(coin, {0, 0});
    w.SetGravityScale(coin, 0);
    w.Step();
    EXPECT_EQ(groundSaw.size(), 2u);
}

TEST(Physics, RestingBodiesStillNoticeTriggersAndChanges) {
    PhysicsWorld w;
    BodyId still = Dynamic(w, {0, 0}, 0);
    w.AddCollider(still, Circle(0.3f, "fruit"));
    BodyId second = Dynamic(w, {-3, 0}, 0);
    w.AddCollider(second, Circle(0.3f, "fruit"));
    for (int i = 0; i < 200; ++i) w.Step();  // long enough for both to fall asleep

    BodyId zone = Static(w, {5, 0});
    ColliderDef z = Circle(0.5f, "zone", true);
    int hits = 0;
    // Adds 1 for a contact with a fruit and 0 for any other.
    z.onTriggerEnter = [&](const ColliderInfo& other) { hits += other.tag == "fruit"; };
    w.AddCollider(zone, z);
    w.Step();
    EXPECT_EQ(hits, 0);
    // The centres are now 0.2 apart with radii of 0.3 and 0.5. Neither body is moving by itself,
    // so the placement alone has to bring the contact about.
    w.SetPosition(zone, {0.2f, 0});  // moved onto the resting body
    w.Step();
    EXPECT_EQ(hits, 1);

    BodyId zone2 = Static(w, {-3, 0});  // made on top of the other one
    ColliderDef z2 = Box({1, 1}, "zone", true);
    // Shares the first zone's callback, so both zones count into the same variable.
    z2.onTriggerEnter = z.onTriggerEnter;
    w.AddCollider(zone2, z2);
    w.Step();
    EXPECT_EQ(hits, 2);

    w.SetGravityScale(still, 1);  // the game turns gravity back on for a landed coin
    for (int i = 0; i < 50; ++i) w.Step();
    EXPECT_NEAR(w.Velocity(still).y, -9.81f, 1e-3f);
}

// Each callback destroys the other body, so whichever side is told first has to keep the second
// from being told. The test thus does not depend on which comes first: one call, one body left,
// and no call to the listener, as the pair is broken by then.
TEST(Physics, CallbackMayDestroyTheOtherBody) {
    PhysicsWorld w;
    BodyId a = Dynamic(w, {0, 0}, 0);
    BodyId b = Dynamic(w, {0, 0}, 0);
    int calls = 0;
    ColliderDef ca = Circle(0.5f, "a", true);
    ca.onTriggerEnter = [&](const ColliderInfo&) {
        ++calls;
        w.DestroyBody(b);
    };
    ColliderDef cb = Circle(0.5f, "b", true);
    cb.onTriggerEnter = [&](const ColliderInfo&) {
        ++calls;
        w.DestroyBody(a);
    };
    w.AddCollider(a, ca);
    w.AddCollider(b, cb);
    int listened = 0;
    w.SetTriggerEnterListener([&](const ColliderInfo&, const ColliderInfo&) { ++listened; });
    w.Step();
    EXPECT_EQ(calls, 1) << "a destroyed collider is not told of the contact";
    EXPECT_EQ(listened, 0);
    EXPECT_EQ(w.BodyCount(), 1u);
    // A new body made in the aftermath works normally.
    BodyId c = Dynamic(w, {3, 3});
    w.Step();
    EXPECT_TRUE(w.Exists(c));
}

TEST(Physics, DisabledBodiesTakeNoPart) {
    PhysicsWorld w;
    BodyId zone = Static(w, {0, 0});
    ColliderDef z = Box({2, 2}, "zone", true);
    int hits = 0;
    z.onTriggerEnter = [&](const ColliderInfo&) { ++hits; };
    w.AddCollider(zone, z);
    BodyDef d;
    // The collider is added while the body is disabled and already lies inside the zone, so
    // neither adding it nor stepping may report a contact.
    d.enabled = false;
    d.gravityScale = 0;
    BodyId hidden = w.CreateBody(d);
    w.AddCollider(hidden, Circle(0.2f, "coin"));
    w.Step();
    EXPECT_EQ(hits, 0);
    EXPECT_EQ(w.OverlapCircle({0, 0}, 0.1f, "coin").size(), 0u);
    // Enabling a body that already overlaps a zone counts as an enter in the next step.
    w.SetEnabled(hidden, true);
    w.Step();
    EXPECT_EQ(hits, 1);
    EXPECT_EQ(w.OverlapCircle({0, 0}, 0.1f, "coin").size(), 1u);
}

TEST(Physics, OverlapCircleFindsExactlyTheTouchingColliders) {
    PhysicsWorld w;
    int tags[4] = {0, 1, 2, 3};
    auto add = [&](Vec2 at, ColliderDef c, int* data) {
        BodyId b = Static(w, at);
        c.userData = data;
        return w.AddCollider(b, c);
    };
    auto near = add({0.9f, 0}, Circle(0.2f, "fruit"), &tags[0]);     // edge 0.7 from the centre
    auto box = add({0, 1.5f}, Box({1, 1}, "boss", true), &tags[1]);  // edge 1.0 away, a trigger
    add({1, 1}, Box({0.4f, 0.4f}, "corner"), &tags[2]);  // bounding boxes meet, the corner is 1.13 away
    add({3, 0}, Circle(0.5f, "fruit"), &tags[3]);        // far away

    // A radius of 1.05 lies between the box's edge at 1.0 and the corner at 1.13, so a test of
    // bounding boxes alone would wrongly give three hits. The results are expected in the order in
    // which the colliders were added.
    auto hits = w.OverlapCircle({0, 0}, 1.05f);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].collider, near);
    EXPECT_EQ(hits[0].userData, &tags[0]);
    EXPECT_EQ(hits[1].collider, box);
    EXPECT_EQ(hits[1].tag, "boss");

    auto fruits = w.OverlapCircle({0, 0}, 1.05f, "fruit");
    ASSERT_EQ(fruits.size(), 1u);
    EXPECT_EQ(fruits[0].userData, &tags[0]);
    EXPECT_TRUE(w.OverlapCircle({0, 0}, 0.5f).empty());

    // Moving a body is seen by the next query without a step.
    w.SetPosition(hits[0].body, {10, 10});
    EXPECT_EQ(w.OverlapCircle({0, 0}, 1.05f).size(), 1u);
}

// Using the id of a destroyed body must do nothing: reads give a zero position, writes and a
// second destroy are ignored, and adding a collider returns kNoCollider.
TEST(Physics, StaleIdsReadAsGone) {
    PhysicsWorld w;
    BodyId a = Dynamic(w, {1, 2});
    auto col = w.AddCollider(a, Circle(0.5f, "x"));
    w.DestroyBody(a);
    EXPECT_FALSE(w.Exists(a));
    EXPECT_FALSE(w.ColliderExists(col));
    EXPECT_EQ(w.Position(a), Vec2());
    w.SetVelocity(a, {1, 1});
    w.AddForce(a, {1, 1});
    w.DestroyBody(a);
    EXPECT_EQ(w.AddCollider(a, Circle(1)), platform::kNoCollider);
    BodyId b = Dynamic(w, {0, 0});
    EXPECT_NE(a, b) << "ids are not reused";
    EXPECT_TRUE(w.OverlapCircle({1, 2}, 1).empty());
}

TEST(Physics, RemovingAColliderKeepsMassOneAndEndsItsQueries) {
    PhysicsWorld w;
    BodyId b = Dynamic(w, {0, 0}, 0);
    auto big = w.AddCollider(b, Box({4, 4}, "big"));
    auto small = w.AddCollider(b, Circle(0.1f, "small"));
    w.RemoveCollider(big);
    EXPECT_FLOAT_EQ(w.Mass(b), 1.0f);
    EXPECT_FALSE(w.ColliderExists(big));
    // This point is inside the removed box, which reached 2 units each way, but far from the small
    // circle, so a hit here would be the box.
    auto hits = w.OverlapCircle({1.5f, 1.5f}, 0.1f);
    EXPECT_TRUE(hits.empty());
    // at() throws on an empty result, so a lost collider fails the test instead of reading past
    // the end.
    EXPECT_EQ(w.OverlapCircle({0, 0}, 0.05f).at(0).collider, small);
}

}  // namespace

namespace {

// A coin's flight stepped in two worlds: as a body of triggers only (stepped outside Box2D), and
// with a solid shape that meets nothing besides (so Box2D steps it). Both must move to the bit
// and touch the ground trigger and the tagged walls on the same steps.
struct Flight {
    std::vector<Vec2> path;
    std::vector<std::pair<int, std::string>> enters;  // step, tag
};

Flight Fly(bool alsoSolid, Vec2 force, float gravityScale, Vec2 impulse) {
    PhysicsWorld w;
    w.AddCollider(Static(w, {0, -2.5f}), Box({7.2f, 0.2f}, "ground", true));
    w.AddCollider(Static(w, {3.9f, 0}), Box({0.4f, 14}, "wall", true));
    BodyId coin = Dynamic(w, {0, -0.85f}, gravityScale);
    Flight out;
    // The callback captures this variable by reference, so the loop below has to reuse it; a
    // counter declared in the loop would leave every enter marked with step 0.
    int step = 0;
    ColliderDef c = Circle(0.32f, "coin", true);
    c.onTriggerEnter = [&](const ColliderInfo& other) { out.enters.emplace_back(step, other.tag); };
    w.AddCollider(coin, c);
    // The extra shape collides with nothing and weighs nothing extra, so its one effect is to hand
    // the body to Box2D's own stepping.
    if (alsoSolid) {
        ColliderDef ghost = Circle(0.1f);
        ghost.maskBits = 0;  // meets nothing
        w.AddCollider(coin, ghost);
    }
    w.AddForce(coin, force);
    w.AddImpulse(coin, impulse);
    for (step = 0; step < 150; ++step) {
        // Adds 300 * 0.02 = 6 units/s upwards at a fixed step, not at the real touch, so that both
        // runs get it at the same moment.
        if (step == 60) w.AddForce(coin, {0, 300});  // the bounce on the first touch
        w.Step();
        out.path.push_back(w.Position(coin));
    }
    return out;
}

}  // namespace

TEST(Physics, ABodyOfTriggersOnlyFliesExactlyAsBox2DWouldStepIt) {
    struct Case {
        Vec2 force;
        float gravityScale;
        Vec2 impulse;
    } cases[] = {
        {{-40, 20}, 0.7f, {0, 0}},   // the launches of a kill's coins
        {{120, 60}, 0.7f, {0, 0}},   // out to the wall
        {{0, 0}, 0, {0.3f, -0.1f}},  // no gravity: drifts on a pushed velocity
        {{2000, 900}, 1, {0, 0}},    // fast enough for Box2D's largest step
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.force.x << "," << k.force.y << " g" << k.gravityScale);
        Flight alone = Fly(false, k.force, k.gravityScale, k.impulse);
        Flight boxed = Fly(true, k.force, k.gravityScale, k.impulse);
        ASSERT_EQ(alone.path.size(), boxed.path.size());
        for (std::size_t i = 0; i < alone.path.size(); ++i) {
            // Compared for exact equality on purpose: a difference in the last bit would grow over
            // the steps and could shift an enter to another step.
            ASSERT_EQ(alone.path[i].x, boxed.path[i].x) << "step " << i;
            ASSERT_EQ(alone.path[i].y, boxed.path[i].y) << "step " << i;
        }
        EXPECT_EQ(alone.enters, boxed.enters);
    }
    // The launches do reach the triggers, so the enters above were compared, not both empty.
    EXPECT_FALSE(Fly(false, {-40, 20}, 0.7f, {0, 0}).enters.empty());
    // A force of 120 gives 2.4 units/s. The wall's near side is at 3.7 and the coin's radius is
    // 0.32, so it touches after 3.38 / 2.4 = 1.4 s, about step 70 of 150.
    EXPECT_FALSE(Fly(false, {120, 60}, 0.7f, {0, 0}).enters.empty());
}

TEST(Physics, ARestingBodyIsOutOfTheWorldUntilSetGoing) {
    PhysicsWorld w;
    BodyId coin = Dynamic(w, {0, 0}, 0.7f);
    int enters = 0;
    ColliderDef c = Circle(0.3f, "coin", true);
    c.onTriggerEnter = [&](const ColliderInfo&) { ++enters; };
    w.AddCollider(coin, c);
    w.SetVelocity(coin, {1, 1});
    // Rest must also drop the speed just set; the body keeps its gravity scale of 0.7 and still
    // does not fall.
    w.Rest(coin);
    EXPECT_TRUE(w.Resting(coin));
    EXPECT_FALSE(w.Awake(coin));
    EXPECT_EQ(w.Velocity(coin), Vec2(0, 0));
    // It stays put, meets no trigger moved onto it, but a tap still finds it, also when carried.
    BodyId zone = Static(w, {0.2f, 0});
    w.AddCollider(zone, Circle(0.5f, "zone", true));
    // The zone's centre is 0.2 from the coin's, well within the two radii, so these steps would
    // report an enter if the coin took part in them.
    for (int i = 0; i < 10; ++i) w.Step();
    EXPECT_EQ(w.Position(coin), Vec2(0, 0));
    EXPECT_EQ(enters, 0);
    EXPECT_EQ(w.OverlapCircle({0, 0}, 0.1f, "coin").size(), 1u);
    w.SetPosition(coin, {2, 2});
    w.Step();
    EXPECT_TRUE(w.Resting(coin)) << "being carried does not set it going";
    EXPECT_EQ(w.OverlapCircle({2, 2}, 0.1f, "coin").size(), 1u);
    EXPECT_EQ(w.OverlapCircle({0, 0}, 0.1f, "coin").size(), 0u);
    // Hidden, no query finds it either.
    w.SetEnabled(coin, false);
    EXPECT_EQ(w.OverlapCircle({2, 2}, 0.1f, "coin").size(), 0u);
    w.SetEnabled(coin, true);
    // Gravity sets it going: it falls, and meets the zone it is put on.
    w.SetPosition(coin, {0, 0});
    // Placing the coin did not end its rest; setting the gravity scale does, and the next step
    // then reports the overlap with the zone.
    w.SetGravityScale(coin, 1);
    EXPECT_FALSE(w.Resting(coin));
    w.Step();
    EXPECT_EQ(enters, 1);
    // With the step above this makes 50, one second of falling. The speed is exactly that of a
    // fall from standstill, so nothing of the earlier (1, 1) came back.
    for (int i = 0; i < 49; ++i) w.Step();
    EXPECT_NEAR(w.Velocity(coin).y, -9.81f, 1e-3f);
}
