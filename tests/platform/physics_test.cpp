/*
 * Steps small simulated worlds at a fixed rate and compares motion, mass, trigger callbacks and
 * overlap queries with values worked out by hand. Each test makes its own PhysicsWorld, fills it
 * through the helpers below, which turn a few numbers into body and collider definitions, and then
 * calls Step, since motion and trigger enters come from stepping. Overlap queries need no step.
 * Bodies and colliders are named by ids, which may outlive what they name. Zero gravity scale is
 * used where a body must stay put, so that the outcome depends on overlap alone.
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

// The tests count on 0.02 s: fifty steps make one second, and a force of 100 on mass 1 adds a
// velocity of 2 in one step.
constexpr float kStep = PhysicsWorld::kFixedStep;

// Leaves the type at BodyDef's default, which the tests rely on being a body that moves.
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
        // Fifty steps add up to the scale times -9.81, so a negative scale makes the body rise.
        float velocityAfterOneSecond;
    } cases[] = {{1, -9.81f}, {0, 0}, {2, -19.62f}, {-0.5f, 4.905f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        PhysicsWorld w;
        BodyId b = Dynamic(w, {0, 0}, c.scale);
        w.AddCollider(b, Circle(0.2f));
        for (int i = 0; i < 50; ++i) w.Step();
        EXPECT_NEAR(w.Velocity(b).y, c.velocityAfterOneSecond, 1e-3f);
        EXPECT_NEAR(w.Velocity(b).x, 0, 1e-6f);
        // Semi-implicit Euler: the position sums the velocities of each step.
        EXPECT_NEAR(w.Position(b).y, c.velocityAfterOneSecond * kStep * 51 / 2, 1e-3f);
    }
}

TEST(Physics, DynamicBodiesWeighOneWhateverTheirShapes) {
    PhysicsWorld w;
    // Has no collider, so its mass cannot come from a shape; a mass of zero would leave it without
    // a proper response to forces.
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

TEST(Physics, ForceActsForExactlyOneStep) {
    PhysicsWorld w;
    BodyId b = Dynamic(w, {0, 0}, 0);
    w.AddCollider(b, Box({10, 10}));  // big shape, still mass 1
    w.AddForce(b, {100, -50});
    w.Step();
    EXPECT_NEAR(w.Velocity(b).x, 100 * kStep, 1e-5f);
    EXPECT_NEAR(w.Velocity(b).y, -50 * kStep, 1e-5f);
    // No force is added for these two steps. A force that was not cleared would bring the velocity
    // to 6 instead of leaving it at 2.
    w.Step();
    w.Step();
    EXPECT_NEAR(w.Velocity(b).x, 2.0f, 1e-5f);
    // The new velocity already counts in the step that applies the force, so all three steps move
    // the body: 2 * 0.02 * 3 = 0.12.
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
    // Three seconds: the fall of 1.25 takes about half a second, and the rest lets the contact
    // settle.
    for (int i = 0; i < 150; ++i) w.Step();
    EXPECT_EQ(w.Position(ground), Vec2(0, -2));
    // Resting on top of the ground: its surface at -1.5, the coin's centre a radius above.
    EXPECT_NEAR(w.Position(coin).y, -1.25f, 0.02f);
    EXPECT_NEAR(w.Velocity(coin).y, 0, 0.05f);
    EXPECT_EQ(enters, 0) << "solid contacts are not trigger enters";
}

TEST(Physics, TriggerEnterReachesBothSidesOnceWithTagsAndUserData) {
    PhysicsWorld w;
    int groundData = 7, coinData = 9;
    BodyId ground = Static(w, {0, -1});
    // Only the ground is a trigger. One trigger in the pair is enough for both sides to be told.
    ColliderDef g = Box({4, 0.5f}, "ground", true);
    g.userData = &groundData;
    std::vector<ColliderInfo> groundSaw, coinSaw;
    // Copies each info into the vector, so it can be examined after the step that delivered it.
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
    // The trigger spans y from -1.25 to -0.75, and the coin overlaps it for several steps on its
    // way to about -7.2. One enter per side shows that a continuing overlap is not reported again.
    for (int i = 0; i < 60; ++i) w.Step();  // falls into the trigger and on through it
    ASSERT_EQ(groundSaw.size(), 1u);
    ASSERT_EQ(coinSaw.size(), 1u);
    EXPECT_EQ(groundSaw[0].tag, "coin");
    EXPECT_EQ(groundSaw[0].userData, &coinData);
    EXPECT_EQ(groundSaw[0].userId, 42u);
    EXPECT_EQ(groundSaw[0].body, coin);
    EXPECT_EQ(coinSaw[0].tag, "ground");
    EXPECT_EQ(coinSaw[0].userData, &groundData);
    // The listener hears of one contact twice, once for each side.
    EXPECT_EQ(listenerCalls, 2);
    EXPECT_LT(w.Position(coin).y, -1.5f) << "a trigger does not stop a body";

    // Leaving and coming back is a new enter.
    w.SetPosition(coin, {0, -1});
    // At rest and without gravity, the coin stays in the middle of the trigger for the step that
    // follows.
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
    // Four seconds with no force or motion. Sleeping bodies can drop out of a step's work, which
    // is what the rest of this test guards against.
    for (int i = 0; i < 200; ++i) w.Step();  // long enough for both to fall asleep

    BodyId zone = Static(w, {5, 0});
    ColliderDef z = Circle(0.5f, "zone", true);
    int hits = 0;
    // Adds one only for a fruit, so an overlap between the two zones would not count.
    z.onTriggerEnter = [&](const ColliderInfo& other) { hits += other.tag == "fruit"; };
    w.AddCollider(zone, z);
    // The zone is 5 away from the nearer body while the radii add up to 0.8, so nothing may be
    // reported yet.
    w.Step();
    EXPECT_EQ(hits, 0);
    // Neither body moves by itself here: the resting one is asleep and the zone is static, so
    // moving the zone has to bring the pair up for checking.
    w.SetPosition(zone, {0.2f, 0});  // moved onto the resting body
    w.Step();
    EXPECT_EQ(hits, 1);

    BodyId zone2 = Static(w, {-3, 0});  // made on top of the other one
    ColliderDef z2 = Box({1, 1}, "zone", true);
    // The copied callback still refers to the same counter, so the total goes from 1 to 2.
    z2.onTriggerEnter = z.onTriggerEnter;
    w.AddCollider(zone2, z2);
    w.Step();
    EXPECT_EQ(hits, 2);

    // Changing the scale has to wake the body, otherwise it would hang where it is with zero
    // velocity.
    w.SetGravityScale(still, 1);  // the game turns gravity back on for a landed coin
    for (int i = 0; i < 50; ++i) w.Step();
    EXPECT_NEAR(w.Velocity(still).y, -9.81f, 1e-3f);
}

TEST(Physics, CallbackMayDestroyTheOtherBody) {
    PhysicsWorld w;
    BodyId a = Dynamic(w, {0, 0}, 0);
    // Both bodies sit at the same point, so the first step finds the pair touching.
    BodyId b = Dynamic(w, {0, 0}, 0);
    int calls = 0;
    ColliderDef ca = Circle(0.5f, "a", true);
    ca.onTriggerEnter = [&](const ColliderInfo&) {
        ++calls;
        // Runs from inside Step, so the world has to cope with losing a body while it is still
        // handing out contacts. Either callback may come first; whichever does removes the other's
        // owner.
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
    // The listener is not called even for the side whose callback ran, because the pair is no
    // longer whole.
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
    d.enabled = false;
    // Without gravity the body stays at the zone's centre once it is enabled.
    d.gravityScale = 0;
    BodyId hidden = w.CreateBody(d);
    w.AddCollider(hidden, Circle(0.2f, "coin"));
    w.Step();
    EXPECT_EQ(hits, 0);
    EXPECT_EQ(w.OverlapCircle({0, 0}, 0.1f, "coin").size(), 0u);
    // The overlap has existed all along, but enabling the body makes it a new enter on the next
    // step.
    w.SetEnabled(hidden, true);
    w.Step();
    EXPECT_EQ(hits, 1);
    EXPECT_EQ(w.OverlapCircle({0, 0}, 0.1f, "coin").size(), 1u);
}

TEST(Physics, OverlapCircleFindsExactlyTheTouchingColliders) {
    PhysicsWorld w;
    // Only the addresses matter: each one identifies the collider it was attached to.
    int tags[4] = {0, 1, 2, 3};
    // Takes the definition by value, so setting the user data does not touch the caller's.
    auto add = [&](Vec2 at, ColliderDef c, int* data) {
        BodyId b = Static(w, at);
        c.userData = data;
        return w.AddCollider(b, c);
    };
    auto near = add({0.9f, 0}, Circle(0.2f, "fruit"), &tags[0]);     // edge 0.7 from the centre
    auto box = add({0, 1.5f}, Box({1, 1}, "boss", true), &tags[1]);  // edge 1.0 away, a trigger
    add({1, 1}, Box({0.4f, 0.4f}, "corner"), &tags[2]);  // bounding boxes meet, the corner is 1.13 away
    add({3, 0}, Circle(0.5f, "fruit"), &tags[3]);        // far away

    // The radius lies between the box edge at 1.0 and the corner at (0.8, 0.8), which is 1.13
    // away. A test of bounding boxes alone would also return the corner box.
    auto hits = w.OverlapCircle({0, 0}, 1.05f);
    ASSERT_EQ(hits.size(), 2u);
    // The order is checked too: the collider added first comes first.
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
    // Only the box is left within reach.
    EXPECT_EQ(w.OverlapCircle({0, 0}, 1.05f).size(), 1u);
}

TEST(Physics, StaleIdsReadAsGone) {
    PhysicsWorld w;
    BodyId a = Dynamic(w, {1, 2});
    auto col = w.AddCollider(a, Circle(0.5f, "x"));
    w.DestroyBody(a);
    EXPECT_FALSE(w.Exists(a));
    EXPECT_FALSE(w.ColliderExists(col));
    // A destroyed body reads as the zero vector, not as its last position of (1, 2).
    EXPECT_EQ(w.Position(a), Vec2());
    // These calls must do nothing on a dead id, including the second destroy.
    w.SetVelocity(a, {1, 1});
    w.AddForce(a, {1, 1});
    w.DestroyBody(a);
    EXPECT_EQ(w.AddCollider(a, Circle(1)), platform::kNoCollider);
    // Were an id handed out again, a stale copy of it would quietly act on the new body.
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
    // This point lies inside the removed 4 by 4 box, which reached 2 from the centre, and far
    // outside the circle of 0.1.
    auto hits = w.OverlapCircle({1.5f, 1.5f}, 0.1f);
    EXPECT_TRUE(hits.empty());
    EXPECT_EQ(w.OverlapCircle({0, 0}, 0.05f).at(0).collider, small);
}

}  // namespace
