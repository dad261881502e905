// A scripted first session on the real scene, by real presses only: a player who does whatever
// the tutorial shows (its next buttons, the control a mask lights, the fruit in free play) goes
// from the title to the end of the lessons, and later through the rebirth lesson. A step that
// waited for something the screen cannot give would stall this player and fail the test.

#include <filesystem>

#include "app/shortcuts.h"
#include "platform/layout.h"
#include "platform/ads.h"
#include "tutorial_scene.h"

namespace {

class FirstSession : public TutorialScene {
  protected:
    void SetUp() override {
        TutorialScene::SetUp();
        dir = std::filesystem::temp_directory_path() /
              ("quillast-tutorial-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
    }
    void TearDown() override {
        TutorialScene::TearDown();
        std::filesystem::remove_all(dir);
    }
    void Start(std::uint64_t seed) {
        platform::HeadlessDriver::Options o;
        o.seed = seed;
        o.dataDir = dir;
        o.registerTypes = [](platform::Registry& r) { app::RegisterAll(r); };
        driver = std::make_unique<platform::HeadlessDriver>(std::move(o));
        Load();
    }

    // One thing the player does now, as the tutorial shows it. Returns what was pressed.
    std::string Act() {
        for (const char* b : {"cover/gameBeginButton", "cover/coverCloseButton", "cover/coverSkipButton"})
            if (Shown(b)) return PressOwn(b);
        if (Shown("cover")) return Wait();
        // A rewarded video plays to its end before anything else is pressed, then is closed.
        if (auto* video = dynamic_cast<platform::LocalRewardedVideo*>(&driver->engine().ads()); video && video->Showing()) {
            if (!video->Rewarded()) return Wait();
            video->PressClose();
            driver->RunFrames(2);
            return "close the video";
        }
        if (Shown("inputName")) {
            TypeName("Ann");
            return PressOwn("inputName/confirm");
        }
        if (Shown("skipPanel")) return PressOwn("skipPanel/keepButton");
        // The daily sign-in opens at its lesson: the player claims the day.
        if (driver->IsActive("Canvas/qianDaoSys") && driver->PressButton("Canvas/qianDaoSys/dialog/claimButton")) {
            driver->RunSeconds(1.2);
            return "sign in";
        }
        if (teacher->isSpeaker) return Wait();
        for (const char* b : {"teacherOneButton", "teacherTwoButton", "threeButton", "threeButton2", "teacherFourButton",
                              "villageNextButton0", "villageNextButton1", "villageNextButton2", "villageNextButton3",
                              "zhuanShenbutton", "talkObjCloseButton", "boxButton"})
            if (Shown(b) && driver->Get(Own(b)).Get<platform::Button>()->interactable) return PressOwn(b);
        // A finished mission's award is collected as soon as its button shows.
        if (const char* done = "Canvas/barPanel/dialog/mission0/completButton";
            driver->IsActive(done) && driver->PressButton(done)) {
            driver->RunSeconds(0.3);
            return done;
        }
        int k = teacher->shownMask();
        std::string target = teacher->MaskTarget(k);
        if (!target.empty() && target != "World/fruit" && target.rfind(kRoot, 0) != 0) {
            bool ok = driver->PressButton(target);
            // Once, then time for the screen to answer (a tab pressed again closes its panel).
            driver->RunSeconds(1);
            if (ok) return target;
            // A screen opened over it: its close button first, as a player would.
            if (platform::Node* close = app::KeyboardShortcuts::TopmostCloseButton(driver->engine())) {
                std::string path = close->Path();
                driver->PressButton(path);
                driver->RunSeconds(0.3);
                return "close " + path;
            }
            return target + " covered";
        }
        // Free play: the boss comes back by its button; otherwise the fruit is cut.
        if (driver->IsActive("Canvas/bossPanel/challengeButton")) {
            driver->PressButton("Canvas/bossPanel/challengeButton");
            return "challenge";
        }
        // The partner panel left open over the fruit after the first unlock is closed first, as a
        // player would.
        if (!OnBattleArea(FruitPoint()) && driver->IsActive("Canvas/partnerPanel")) {
            driver->PressButton("Canvas/partnerPanel/closeButton");
            driver->RunSeconds(0.3);
            return "close the partner panel";
        }
        Tap();
        return "tap";
    }
    std::string PressOwn(const char* b) {
        Press(b);
        return b;
    }
    std::string Wait() {
        driver->RunFrames(3);
        return "wait";
    }
    // Plays until done holds; false when the player is left with nothing that moves on.
    bool PlayUntil(const std::function<bool()>& done, int maxActs) {
        for (int i = 0; i < maxActs; ++i) {
            if (done()) return true;
            last = Act();
        }
        return done();
    }

    std::filesystem::path dir;
    std::string last;
};

TEST_F(FirstSession, FromTheTitleToTheEndOfTheLessonsAndLaterTheRebirthLesson) {
    Start(20260105);
    ASSERT_TRUE(PlayUntil([&] { return prefs().GetInt(keys::kTeacher, 0) >= 2; }, 20000))
        << last << ", mask " << teacher->shownMask();
    EXPECT_EQ(prefs().GetString(keys::kPlayName), "Ann");
    ASSERT_TRUE(PlayUntil([&] { return prefs().GetInt(keys::kTeacher, 0) >= 3; }, 20000))
        << last << ", mask " << teacher->shownMask();
    EXPECT_EQ(prefs().GetInt(keys::kTeacherOver, 0), 1);
    ASSERT_TRUE(PlayUntil([&] { return prefs().GetInt(keys::kTeacher, 0) >= 4; }, 60000))
        << last << ", mask " << teacher->shownMask();
    EXPECT_EQ(prefs().GetInt(keys::kTeacherOver2, 0), 1);
    ASSERT_TRUE(PlayUntil([&] { return prefs().GetInt(keys::kTeacher, 0) >= 5; }, 80000))
        << last << ", mask " << teacher->shownMask();
    EXPECT_EQ(prefs().GetInt(keys::kTeacherOver3, 0), 1);
    // The end state: the masks go and the battle is the player's.
    ASSERT_TRUE(PlayUntil([&] { return !Shown("newHandMaskPanel"); }, 2000)) << last;
    EXPECT_FALSE(Shown("shopMask"));
    EXPECT_FALSE(prefs().HasKey(keys::kZhuanShengOver));

    // Later, a hero of level 500 with juice to spare: one more level starts the rebirth lesson.
    driver.reset();
    {
        platform::Prefs store(dir);
        store.SetString(keys::kHeroInfor, "{\"lvNum\":500,\"damageNum\":1000,\"nextAddNum\":1,\"needGold\":10}");
        store.SetString(keys::kGoldNum, "1e30");
    }
    Start(7);
    ASSERT_TRUE(PlayUntil([&] { return !Shown("cover"); }, 200)) << last;
    ASSERT_TRUE(driver->PressButton("Canvas/tabBar/heroTab"));
    driver->RunSeconds(1);
    ASSERT_TRUE(driver->PressButton("Canvas/heroPanel/row/upButton"));
    ASSERT_TRUE(PlayUntil([&] { return prefs().HasKey(keys::kZhuanShengOver); }, 2000)) << last;
    EXPECT_FALSE(driver->IsActive("NewHandTeacher"));
}

TEST_F(FirstSession, TheEquipmentStepTakesAnyLevelOfTwoOrMore) {
    {
        platform::Prefs store(dir);
        store.SetInt(keys::kTeacher, 4);
        store.SetInt(keys::kLevelNum, 5);
        store.SetInt(keys::kMaxLevelNum, 5);
        store.SetString(keys::kGoldNum, "100000");
    }
    Start(3);
    ASSERT_TRUE(PlayUntil([&] { return teacher->shownMask() == 21; }, 20000)) << last;
    // Several raises between two looks: the label reads a level past 4.
    driver->Get("Canvas/smithyPanel/dialog/equip0/equiplevel").Get<platform::Text>()->text = "LV.5";
    ASSERT_TRUE(RunUntil([&] { return prefs().GetInt(keys::kTeacher, 0) == 5; }, 1));
    EXPECT_EQ(prefs().GetInt(keys::kTeacherOver3, 0), 1);
}

}  // namespace
