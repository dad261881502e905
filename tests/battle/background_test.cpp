// The background index across the change levels, at start and after a level advance; the level
// strip's numbers and pictures.

#include "battle_scene.h"
#include "core/keys.h"
#include "platform/layout.h"

class Background : public BattleScene {};

TEST_F(Background, ChangeLevelsSetTheIndexOthersKeepIt) {
    Load();
    struct Case {
        int level;
        int index;  // saved after the change; -1: not a change level, the saved one stays
    };
    const Case cases[] = {{2, -1},  {3, 1},    {4, -1},   {5, 2},   {10, 3},  {15, 4},  {25, 0},  {50, 1},
                          {100, 2}, {110, -1}, {120, -1}, {150, 3}, {200, 4}, {250, 0}, {300, 1}, {301, -1}};
    int saved = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        gm->GameBackGroundChange(c.level, false);
        if (c.index >= 0) saved = c.index;
        EXPECT_EQ(prefs().GetInt(keys::kBigImageNumStr, 0), saved);
        EXPECT_EQ(Label("Canvas/nextLevel"), std::to_string(c.level));
        driver->RunSeconds(4.2);  // the banner's swap
        EXPECT_EQ(gm->gameBg[0]->sprite, "场景大图/" + std::to_string(saved) + "_1");
        EXPECT_EQ(gm->gameBg[2]->sprite, "场景大图/" + std::to_string(saved) + "_3");
        EXPECT_FALSE(driver->IsActive("Canvas/sceneChangePanel"));
    }
}

TEST_F(Background, TheBannerShowsTheNewLandThenTheLayersChange) {
    Load();
    gm->GameBackGroundChange(3, false);
    EXPECT_TRUE(driver->IsActive("Canvas/sceneChangePanel"));
    EXPECT_EQ(gm->sceneSmall->sprite, "场景小图/1");
    EXPECT_EQ(gm->gameBg[0]->sprite, "场景大图/0_1");
    driver->RunSeconds(2.1);
    EXPECT_EQ(gm->gameBg[0]->sprite, "场景大图/1_1");
    EXPECT_EQ(gm->sceneAnim->currentClip(), "1");
    driver->RunSeconds(2.1);
    EXPECT_FALSE(driver->IsActive("Canvas/sceneChangePanel"));
    // The strip's pictures come from the new background's set.
    EXPECT_EQ(gm->levelImages[0]->sprite, "关卡头像/13");
    EXPECT_EQ(gm->levelImages[1]->sprite, "关卡头像/10");
}

TEST_F(Background, AtStartASavedLevelShowsTheSavedIndexAtOnce) {
    struct Case {
        int level, saved, shown;
    };
    const Case cases[] = {{7, 2, 2}, {10, 2, 3}, {26, 0, 0}, {1, 4, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        driver.reset();
        MakeDriver();
        prefs().SetInt(keys::kLevelNum, c.level);
        prefs().SetInt(keys::kBigImageNumStr, c.saved);
        Load();
        EXPECT_EQ(gm->levelNums, c.level);
        EXPECT_EQ(gm->gameBg[1]->sprite, "场景大图/" + std::to_string(c.shown) + "_2");
        EXPECT_EQ(gm->sceneAnim->currentClip(), std::to_string(c.shown));
        EXPECT_FALSE(driver->IsActive("Canvas/sceneChangePanel"));
        // At start the saved index is only shown, not rewritten.
        EXPECT_EQ(prefs().GetInt(keys::kBigImageNumStr), c.saved);
    }
}

TEST_F(Background, AFreshInstallKeepsTheScenesBackground) {
    Load();
    EXPECT_EQ(gm->gameBg[0]->sprite, "场景大图/0_1");
    EXPECT_FALSE(prefs().HasKey(keys::kBigImageNumStr));
}

TEST_F(Background, QuickAdvancesLeaveTheLevelStripAtItsRestPlace) {
    Load();
    auto& strip = gm->levelPanel->rect();
    const platform::Vec2 rest = strip.anchoredPosition;
    gm->levelNums = 7;
    gm->GameBackGroundChange(7, false);
    driver->RunSeconds(0.2);  // half-way through the slide
    gm->levelNums = 8;
    gm->GameBackGroundChange(8, false);
    driver->RunSeconds(3);
    EXPECT_EQ(strip.anchoredPosition, rest);
    EXPECT_EQ(Label("Canvas/levelStrip/view/levelPanel/level1/num"), "8");
}

class LevelStrip : public BattleScene {
  protected:
    struct Slot {
        std::string number, picture;
        bool operator==(const Slot&) const = default;
    };
    Slot At(int k) {
        auto& n = driver->Get("Canvas/levelStrip/view/levelPanel/level" + std::to_string(k));
        return {n.Find("num")->Get<platform::Text>()->text, n.Get<platform::Image>()->sprite};
    }
    // The level before, this one under the marker, the two after; pictures of the background's set.
    void ExpectStripAt(int level, int background) {
        for (int k = 0; k < 4; ++k) {
            SCOPED_TRACE("slot " + std::to_string(k));
            const int shown = level - 1 + k;
            EXPECT_EQ(At(k).number, shown < 1 ? "" : std::to_string(shown)) << "no level 0";
            EXPECT_EQ(At(k).picture,
                      "关卡头像/" + std::to_string(background) + std::to_string((level + k) % 4));
        }
    }
    void LoadAt(int level, int background) {
        MakeDriver();
        prefs().SetString(keys::kAttribute1, "100");
        prefs().SetInt(keys::kLevelNum, level);
        prefs().SetInt(keys::kBigImageNumStr, background);
        Load();
    }
};

TEST_F(LevelStrip, TheMarkerSitsOverTheSecondSlot) {
    Load();
    auto centre = [&](const char* path) { return platform::ComputeCanvasRect(driver->Get(path)).center(); };
    const platform::Vec2 marker = centre("Canvas/levelStrip/current");
    EXPECT_NEAR(centre("Canvas/levelStrip/view/levelPanel/level1").x, marker.x, 5);
    EXPECT_NEAR(centre("Canvas/levelStrip/view/levelPanel/level1").y, marker.y, 30);
}

TEST_F(LevelStrip, ASavedLevelSlidesIntoTheMarkedSlotAtStart) {
    struct Case {
        int level, background;
    };
    const Case cases[] = {{7, 2}, {1, 4}, {26, 0}, {151, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        driver.reset();
        LoadAt(c.level, c.background);
        // Before the slide ends the strip stands one place back, so the slot that slides under
        // the marker already shows this level and its picture.
        const Slot arriving = At(2);
        EXPECT_EQ(arriving.number, std::to_string(c.level));
        EXPECT_EQ(At(1).number, c.level > 1 ? std::to_string(c.level - 1) : "");
        driver->RunSeconds(2.5);
        ExpectStripAt(c.level, c.background);
        EXPECT_EQ(At(1), arriving);
    }
}

TEST_F(LevelStrip, AnAdvanceSlidesTheNextLevelUnderTheMarker) {
    LoadAt(6, 2);
    driver->RunSeconds(2.5);
    ExpectStripAt(6, 2);
    const Slot next = At(2);
    for (int kill = 0; kill < 11; ++kill) KillWithTaps();
    ASSERT_EQ(gm->levelNums, 7);
    driver->RunSeconds(2.5);
    ExpectStripAt(7, 2);
    EXPECT_EQ(At(1), next);
}

// A fresh install keeps the scene's strip, which must already be level 1's: otherwise the first
// advance slides one picture under the marker and then swaps it for another.
TEST_F(LevelStrip, AFreshInstallsFirstAdvanceKeepsThePictureThatSlidIn) {
    MakeDriver();
    prefs().SetString(keys::kAttribute1, "100");
    Load();
    driver->RunSeconds(2.5);
    ExpectStripAt(1, 0);
    const Slot next = At(2);
    for (int kill = 0; kill < 11; ++kill) KillWithTaps();
    ASSERT_EQ(gm->levelNums, 2);
    driver->RunSeconds(2.5);
    ExpectStripAt(2, 0);
    EXPECT_EQ(At(1), next);
}
