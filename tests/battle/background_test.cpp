// The background index across the change levels, at start and after a level advance.

#include "battle_scene.h"
#include "core/keys.h"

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
