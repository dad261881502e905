// Animators (parameters and the clips bound to them), skeleton play counts, particles, and the
// draw list the renderer reads.

#include <gtest/gtest.h>

#include "platform/layout.h"
#include "scene_fixture.h"

using namespace platform;
using scenetest::TempAssets;

namespace {

// Runs a small JSON scene through a headless driver in fixed 0.05 s frames and checks what
// animators, skeletons, particles and the draw list show after a known number of frames. Each test
// gets a fresh scene from the fixture, changes a component directly, steps the driver, then reads
// the component back. Changes to parameters take effect in the next frame, so a test must run at
// least one before it checks the state. The count of ended clips is a global raised by the scene's
// "Anim.Ended" handler, and the fixture zeroes it before each test.
int g_ended = 0;

void Register(Registry& r) {
    r.Handler("Anim.Ended", [](const HandlerCall&) { ++g_ended; });
}

// The tests' expected numbers come from these values: "hit" lasts 0.5 s and peaks at scale 2 at
// 0.25 s, and "hurt" lasts 0.3 s. The order of the states matters too, since one test reaches
// "run" as states[2].
const char* kScene = R"({"nodes": [
  {"name": "Canvas", "components": {"Canvas": {"sortingOrder": 5}},
   "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "size": [0, 0]}, "children": [
    {"name": "hero", "rect": {"size": [100, 100]}, "components": {
      "Image": {"sprite": "hero/idle"},
      "Animator": {
        "params": {"hit": "trigger", "run": "bool", "mood": "int"},
        "default": "idle",
        "states": [
          {"name": "idle", "loop": true, "length": 1},
          {"name": "hit", "when": {"param": "hit"}, "length": 0.5, "scale": [[0, 1, 1], [0.25, 2, 2], [0.5, 1, 1]],
           "onEnd": "Anim.Ended"},
          {"name": "run", "when": {"param": "run", "is": true}, "loop": true, "sprites": ["hero/r0", "hero/r1"], "fps": 10},
          {"name": "sad", "when": {"param": "mood", "equals": 2}, "loop": true, "length": 1, "alpha": [[0, 0.5]]}
        ]}}},
    {"name": "fade", "rect": {"size": [50, 50]}, "components": {"CanvasGroup": {"alpha": 0.5}}, "children": [
      {"name": "inner", "rect": {"size": [10, 10]}, "components": {"Image": {}}}]}
  ]},
  {"name": "fruit", "transform": {"pos": [1, 1]}, "components": {
    "SpriteRenderer": {"sprite": "fruits/apple", "order": 10, "size": [2, 2]},
    "Skeleton": {"clips": [{"name": "idle", "length": 1}, {"name": "hurt", "length": 0.3}], "play": "idle", "count": 0}}},
  {"name": "back", "transform": {"pos": [0, 0]}, "components": {"SpriteRenderer": {"sprite": "bg", "order": -1}}},
  {"name": "sparks", "transform": {"pos": [0, 0]}, "components": {
    "Particles": {"burst": 10, "rate": 20, "lifetime": 0.5, "speed": 2, "gravity": 5, "loop": false, "duration": 0.25, "max": 50}}}
]})";

class Animation : public ::testing::Test {
  protected:
    void SetUp() override {
        g_ended = 0;
        assets.Scene("a", kScene);
        HeadlessDriver::Options o = scenetest::DriverOptions(assets, Register);
        // At 0.05 s a frame, key times fall on whole frames: 0.25 s is 5 frames and 0.5 s is 10.
        o.step = 0.05;
        driver = std::make_unique<HeadlessDriver>(o);
        driver->LoadScene("a");
        // Components exist only once the scene is loaded, so these lookups come after LoadScene.
        anim = driver->Get("Canvas/hero").Get<Animator>();
        skel = driver->Get("fruit").Get<Skeleton>();
    }
    TempAssets assets;
    // Declared after assets, so it is destroyed first and the scene files outlive the driver using
    // them.
    std::unique_ptr<HeadlessDriver> driver;
    // Borrowed from the scene's nodes: neither pointer may be used once its node is destroyed.
    Animator* anim = nullptr;
    Skeleton* skel = nullptr;
};

TEST_F(Animation, TriggerPlaysItsClipOnceThenReturnsToDefault) {
    driver->RunFrames(1);
    EXPECT_EQ(anim->currentState(), "idle");
    anim->SetTrigger("hit");
    driver->RunFrames(1);
    EXPECT_EQ(anim->currentState(), "hit");
    EXPECT_FALSE(anim->GetBool("hit")) << "a trigger is used up when its state starts";
    driver->RunFrames(4);  // t = 0.25: the scale key peaks
    EXPECT_NEAR(anim->pose().scale.x, 2.0f, 1e-4);
    // The canvas rect the renderer and the hit test see grows with it.
    EXPECT_NEAR(ComputeCanvasRect(driver->Get("Canvas/hero")).w, 200.0f, 1e-3);
    // Six more frames bring the clip to 0.25 + 6 x 0.05 = 0.55 s, past its 0.5 s length.
    driver->RunFrames(6);
    EXPECT_EQ(anim->currentState(), "idle");
    EXPECT_EQ(g_ended, 1);
}

TEST_F(Animation, BoolAndIntParametersHoldTheirStatesWhileTrue) {
    anim->SetBool("run", true);
    driver->RunFrames(1);
    EXPECT_EQ(anim->currentState(), "run");
    driver->RunFrames(2);  // t = 0.15 at 10 fps: the second frame
    ASSERT_NE(anim->pose().sprite, nullptr);
    EXPECT_EQ(*anim->pose().sprite, "hero/r1");
    anim->SetBool("run", false);
    driver->RunFrames(1);
    EXPECT_EQ(anim->currentState(), "idle");
    // The state asks for mood equal to 2, so a value that is merely non-zero must not start it.
    anim->SetInteger("mood", 1);
    driver->RunFrames(1);
    EXPECT_EQ(anim->currentState(), "idle");
    anim->SetInteger("mood", 2);
    driver->RunFrames(1);
    EXPECT_EQ(anim->currentState(), "sad");
    EXPECT_FLOAT_EQ(anim->pose().alpha, 0.5f);
}

TEST_F(Animation, SpeedScalesClipTime) {
    anim->speed = 2;
    anim->SetTrigger("hit");
    // Six frames at speed 2 advance the clip by 6 x 0.05 x 2 = 0.6 s; at normal speed it would be
    // at 0.3 s and still playing.
    driver->RunFrames(6);  // the 0.5 s clip at double speed ends in the fourth frame
    EXPECT_EQ(anim->currentState(), "idle");
    EXPECT_EQ(g_ended, 1);
}

TEST_F(Animation, SkeletonPlayCounts) {
    struct Case {
        int count;
        double seconds;
        bool complete;
        int plays;
    };
    // hurt lasts 0.3 s.
    const Case cases[] = {{1, 0.25, false, 0}, {1, 0.35, true, 1}, {3, 0.65, false, 2},
                          {3, 1.0, true, 3},   {0, 2.0, false, 6}, {-1, 2.0, false, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "count " << c.count << " after " << c.seconds);
        std::vector<std::string> done;
        // The cases share one skeleton, so each relies on Play clearing the count and the complete
        // flag of the case before.
        skel->onComplete = [&](const std::string& clip) { done.push_back(clip); };
        ASSERT_TRUE(skel->Play("hurt", c.count));
        driver->RunSeconds(c.seconds);
        EXPECT_EQ(skel->complete, c.complete);
        EXPECT_EQ(skel->playsDone, c.plays);
        // The callback comes once for the whole run, not once per play: count 3 with three plays
        // done still gives one call.
        EXPECT_EQ(done.size(), c.complete ? 1u : 0u);
        // The callback refers to this iteration's vector, so it must be gone before the vector is.
        skel->onComplete = nullptr;
    }
    // An unknown clip is refused and leaves the current one in place.
    EXPECT_FALSE(skel->Play("nope", 1));
    EXPECT_EQ(skel->currentClip(), "hurt");
}

TEST_F(Animation, SkeletonCompletionMayChainTheNextClip) {
    // Play is called from inside the completion callback, so the step that reports "hurt" as
    // complete must not overwrite the state of the clip just started.
    skel->onComplete = [this](const std::string& clip) {
        if (clip == "hurt") skel->Play("idle", 0);
    };
    skel->Play("hurt", 1);
    driver->RunSeconds(0.5);
    EXPECT_EQ(skel->currentClip(), "idle");
    EXPECT_FALSE(skel->complete);
}

TEST_F(Animation, ParticlesBurstEmitFallAndDie) {
    auto* p = driver->Get("sparks").Get<Particles>();
    EXPECT_TRUE(p->live.empty());
    p->Play();
    // The burst appears within Play itself, before any frame has run.
    EXPECT_EQ(p->live.size(), 10u);
    driver->RunFrames(2);  // 0.1 s: 2 more from the rate
    EXPECT_EQ(p->live.size(), 12u);
    float vy = p->live[0].vel.y;
    driver->RunFrames(1);
    EXPECT_LT(p->live[0].vel.y, vy) << "gravity pulls them down";
    // Emission ends at 0.25 s and a particle lives 0.5 s, so the last is gone by about 0.75 s; by
    // now 1.15 s have passed.
    driver->RunSeconds(1);
    EXPECT_FALSE(p->playing) << "a non-looping system stops after its duration";
    EXPECT_TRUE(p->live.empty());
    EXPECT_FALSE(p->alive());
    // Gone quiet, it is stepped again once played again.
    driver->RunFrames(3);
    p->Play();
    driver->RunFrames(2);
    // The same 12 as in the first run: 10 from the burst and 20 x 0.1 s = 2 from the rate.
    EXPECT_EQ(p->live.size(), 12u);
    EXPECT_NEAR(p->live[0].age, 0.1f, 1e-5);
}

// Settled animators, skeletons at their end and hidden ones are left out of the frame until
// something changes; what changed meanwhile still plays.
TEST_F(Animation, WhatChangesWhileAnimationsRestOrHidePlaysWhenTheyGoOn) {
    driver->RunFrames(3);
    ASSERT_EQ(anim->currentState(), "idle");
    Node& hero = driver->Get("Canvas/hero");
    hero.SetActive(false);
    // The trigger is set while nothing steps the animator, so it has to stay pending until the
    // node is shown.
    anim->SetTrigger("hit");
    driver->RunFrames(3);
    EXPECT_EQ(anim->currentState(), "idle") << "a hidden animator does not step";
    hero.SetActive(true);
    driver->RunFrames(1);
    EXPECT_EQ(anim->currentState(), "hit");
    driver->RunSeconds(1);
    EXPECT_EQ(g_ended, 1);
    EXPECT_EQ(anim->currentState(), "idle");

    skel->Play("hurt", 1);
    driver->RunSeconds(0.5);
    ASSERT_TRUE(skel->complete);
    Node& fruit = driver->Get("fruit");
    fruit.SetActive(false);
    skel->Play("hurt", 2);
    driver->RunSeconds(0.5);
    // Play has reset the count to 0, and no hidden time is added to it.
    EXPECT_EQ(skel->playsDone, 0);
    fruit.SetActive(true);
    // 0.45 s is one play of 0.3 s and half of the second. Had the hidden 0.5 s counted, 0.95 s
    // would have completed both.
    driver->RunSeconds(0.45);
    EXPECT_EQ(skel->playsDone, 1);
    EXPECT_FALSE(skel->complete);
}

TEST_F(Animation, DrawListOrdersSpritesAndCanvasesAndFadesGroups) {
    std::vector<DrawItem> items;
    CollectDrawList(driver->engine().scenes(), items);
    std::vector<std::string> names;
    for (auto& i : items) names.push_back(i.node->name());
    // back (order -1), the canvas at order 5 in tree order, then the fruit at order 10.
    EXPECT_EQ(names, (std::vector<std::string>{"back", "sparks", "hero", "inner", "fruit"}));
    // These references point into items, so they must not be used after the list is collected
    // again below.
    const DrawItem& inner = items[3];
    EXPECT_FLOAT_EQ(inner.alpha, 0.5f);
    const DrawItem& fruit = items[4];
    EXPECT_EQ(fruit.kind, DrawItem::Kind::World);
    // 2 x 2 units at (1, 1): 200 px square centred 100 px right and up of the middle.
    EXPECT_EQ(fruit.rect, (CanvasRect{360, 440, 200, 200}));
    // Hiding the group drops "inner" with it. The size of 4 also shows that collecting replaces
    // the list's contents rather than adding to them.
    driver->Get("Canvas/fade").SetActive(false);
    CollectDrawList(driver->engine().scenes(), items);
    EXPECT_EQ(items.size(), 4u);
}

}  // namespace

namespace {

// The pose holds a pointer to a sprite name inside the animator's own clip, so a clone must point
// into its own frames, or it would dangle once the original is freed.
TEST_F(Animation, ACopiedAnimatorShowsItsOwnFramesAfterTheOriginalGoes) {
    anim->SetBool("run", true);
    driver->RunFrames(2);
    ASSERT_NE(anim->pose().sprite, nullptr);
    Node& hero = driver->Get("Canvas/hero");
    Node* copy = hero.Clone(hero.parent());
    auto* copied = copy->Get<Animator>();
    hero.Destroy();
    driver->RunFrames(1);  // the original and its clips are freed here
    ASSERT_NE(copied->pose().sprite, nullptr);
    EXPECT_EQ(copied->pose().sprite->rfind("hero/r", 0), 0u);
    const auto& frames = copied->states[2].clip.sprites;
    // Comparing the text alone could not tell the two animators apart, so the address is checked
    // to lie within the copy's frame array.
    EXPECT_TRUE(copied->pose().sprite >= frames.data() && copied->pose().sprite < frames.data() + frames.size());
}

}  // namespace

namespace {

TEST_F(Animation, AClipThatHoldsItsLastPoseEndsOnce) {
    auto* a = driver->Get("Canvas/hero").Get<Animator>();
    a->defaultState = "hit";  // ends into itself: holds
    a->Play("hit");
    // Two seconds are four clip lengths, enough for a clip that wrongly restarted to raise the
    // count above 1.
    driver->RunSeconds(2);
    EXPECT_EQ(a->currentState(), "hit");
    EXPECT_EQ(g_ended, 1);
    EXPECT_NEAR(a->pose().scale.x, 1.0f, 1e-5) << "the last key's pose";
    a->SetTrigger("hit");
    driver->RunSeconds(1);
    EXPECT_EQ(g_ended, 2) << "entering it again plays it again";
}

}  // namespace
