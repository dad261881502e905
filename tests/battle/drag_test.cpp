// Tapping and drag mode: one hit per press, and the two drag clocks sharing one timer.

#include "battle/hero_animator_control.h"
#include "game/drag_attack.h"
#include "battle/hero_attack.h"
#include "battle_scene.h"
#include "core/keys.h"

class Drag : public BattleScene {
  protected:
    // A fruit that never dies, so every hit can be counted by its damage (2 a hit).
    void LoadTough() {
        MakeDriver();
        prefs().SetString(keys::kAttribute14, "100000");
        Load();
    }
    int Hits() const { return static_cast<int>(gm->damageNum / 2); }
};

TEST_F(Drag, ASecondPressWhileHeldHitsNothingUntilReleased) {
    LoadTough();
    driver->PointerDownWorld(FruitPoint());
    EXPECT_EQ(Hits(), 1);
    gm->GameButtonDown();  // a second finger on the battle area
    EXPECT_EQ(Hits(), 1);
    driver->RunSeconds(1);
    EXPECT_EQ(Hits(), 1);  // drag mode is off: holding does nothing
    driver->PointerUpWorld(FruitPoint());
    Tap();
    EXPECT_EQ(Hits(), 2);
}

TEST_F(Drag, HeldStillHitsEvery0067AndDraggingEvery0042NeverFasterTogether) {
    LoadTough();
    ASSERT_TRUE(driver->PressButton("Canvas/dragToggle"));
    ASSERT_TRUE(game::DragAttack::IsOn());

    // Held still for one second: the first hit at once, then one every five frames (> 0.0667 s).
    driver->PointerDownWorld(FruitPoint());
    int afterPress = Hits();
    driver->RunFrames(60);
    int held = Hits() - afterPress;
    EXPECT_EQ(held, 12);

    // Dragging for one second: one hit every three frames (> 0.0417 s); the held-still attack
    // shares the timer and adds nothing.
    int before = Hits();
    for (int f = 0; f < 60; ++f) {
        float x = 0.3f + 0.02f * static_cast<float>(f % 20);
        driver->PointerMoveWorld({x, -0.6f});
    }
    int dragged = Hits() - before;
    EXPECT_EQ(dragged, 20);
    driver->PointerUpWorld(FruitPoint());

    // Released: nothing more.
    int released = Hits();
    driver->RunSeconds(0.5);
    EXPECT_EQ(Hits(), released);
}

TEST_F(Drag, TheTrailFollowsOnlyInDragMode) {
    LoadTough();
    platform::Vec2 rest = gm->dragLine->position();
    driver->PointerDownWorld(FruitPoint());
    driver->PointerMoveWorld({1, 0});
    EXPECT_EQ(gm->dragLine->position(), rest);
    EXPECT_EQ(Hits(), 1);
    driver->PointerUpWorld({1, 0});

    gm->IsDragChange();
    driver->PointerDownWorld(FruitPoint());
    driver->PointerMoveWorld({1, 0});
    EXPECT_NEAR(gm->dragLine->position().x, 1, 0.02);
    EXPECT_NEAR(gm->dragLine->position().y, 0, 0.02);
    driver->PointerUpWorld({1, 0});
}

TEST_F(Drag, FeedbackCyclesSlashesHeroPosesAndSounds) {
    LoadTough();
    std::vector<int> slashes;
    std::vector<int> poses;
    for (int i = 0; i < 7; ++i) {
        Tap();
        driver->RunFrames(8);  // past the 0.1 s restart limit of the fruit's animation
        slashes.push_back(gm->frui2num);
        poses.push_back(gm->heroAttack->attackNum);
    }
    EXPECT_EQ(slashes, (std::vector<int>{1, 2, 0, 1, 2, 0, 1}));
    EXPECT_EQ(poses, (std::vector<int>{1, 2, 3, 4, 5, 6, 1}));
    // The hit sounds start at the second clip and cycle.
    ASSERT_EQ(gm->heroAttack->clickMusic.size(), 4u);
    EXPECT_EQ(gm->heroAttack->clickMusicNum, 7 % 4);
    // Flashes and damage texts went back to their pools and are reused.
    driver->RunSeconds(2.5);
    EXPECT_GE(gm->clickBlinkPool.size(), 1u);
    EXPECT_LE(gm->clickBlinkPool.size(), 2u);
    EXPECT_GE(gm->damageTextPool.size(), 1u);
}

TEST_F(Drag, TheFruitsHitAnimationRestartsAtMostEveryTenthOfASecond) {
    LoadTough();
    auto* skeleton = gm->fruitAnimator;
    ASSERT_NE(skeleton, nullptr);
    driver->RunSeconds(0.2);
    Tap();
    EXPECT_EQ(skeleton->currentClip(), "2");
    driver->RunSeconds(0.25);
    EXPECT_EQ(skeleton->currentClip(), "1");
    gm->fruitAnimTime = 0;
    gm->AnimatorButtonDown();
    EXPECT_EQ(skeleton->currentClip(), "1");
}

TEST_F(Drag, TheSpriteHeroStrikesOncePerPress) {
    LoadTough();
    auto* sprite = driver->engine().scenes().FindBehaviour<HeroAnimatorControl>();
    ASSERT_NE(sprite, nullptr);
    driver->PointerDownWorld(FruitPoint());
    sprite->HeroAttack();
    std::string strike = sprite->heroSprit->sprite;
    EXPECT_EQ(strike, "hero/sprite_strike_1");
    sprite->HeroAttack();
    EXPECT_EQ(sprite->attackNum, 1);
    driver->RunSeconds(0.35);
    EXPECT_EQ(sprite->heroSprit->sprite, "hero/sprite_recoil_1");
    driver->RunSeconds(0.2);
    EXPECT_EQ(sprite->heroSprit->sprite, "hero/warrior_idle");
    driver->PointerUpWorld(FruitPoint());
    sprite->HeroAttack();
    EXPECT_EQ(sprite->attackNum, 2);
}

// Drag mode turned on by a shop item or a buff (which set isDrag, not the switch): the switch
// shows it, and the player's next press turns drag mode off rather than on.
TEST_F(Drag, TheSwitchShowsDragModeSetByCodeAndAPressTurnsItOff) {
    LoadTough();
    auto* toggleNode = driver->engine().scenes().Find("Canvas/dragToggle");
    ASSERT_TRUE(toggleNode);
    auto* toggle = toggleNode->Get<platform::Toggle>();
    auto* knobOn = driver->engine().scenes().Find("Canvas/dragToggle/on");
    ASSERT_TRUE(toggle && knobOn);
    EXPECT_FALSE(toggle->isOn);
    EXPECT_FALSE(knobOn->activeSelf());

    game::DragAttack::SetSource(game::DragAttack::kBought, true);
    driver->RunFrames(2);
    EXPECT_TRUE(toggle->isOn);
    EXPECT_TRUE(knobOn->activeSelf());
    EXPECT_TRUE(game::DragAttack::IsOn());

    ASSERT_TRUE(driver->PressButton("Canvas/dragToggle"));
    driver->RunFrames(2);
    EXPECT_FALSE(game::DragAttack::IsOn());
    EXPECT_FALSE(toggle->isOn);
    EXPECT_FALSE(knobOn->activeSelf());
}
