// The lessons on the real scene: each resume stage, the battle lessons by real presses through
// the masks' lit holes, the village grant, the rebirth lesson and the level-unlock notice.

#include <vector>

#include "game/currency.h"
#include "game/switches.h"
#include "game/wallet.h"
#include "platform/layout.h"
#include "tutorial_scene.h"

namespace {

class Lessons : public TutorialScene {
  protected:
    // A returning player at a stage, past the title.
    void ResumeAt(int stage, const std::function<void()>& more = {}) {
        MakeDriver();
        prefs().SetInt(keys::kTeacher, stage);
        prefs().SetString(keys::kPlayName, "Ann");
        if (more) more();
        Load();
        PastTheTitle();
    }
    // At the village lessons with the level they need (5), and the village's line typing.
    void ResumeAtTheVillage(const std::function<void()>& more = {}) {
        ResumeAt(4, [&] {
            prefs().SetInt(keys::kLevelNum, 5);
            prefs().SetInt(keys::kMaxLevelNum, 5);
            if (more) more();
        });
    }
    // Presses a control of another screen through the tutorial's mask, as a finger does.
    bool PressThrough(const char* path) {
        bool ok = driver->PressButton(path);
        if (!ok) {
            auto c = platform::ComputeCanvasRect(driver->Get(path)).center();
            platform::Node* hit = driver->engine().input().HitTestInterface(c);
            ADD_FAILURE() << path << " covered by " << (hit ? hit->Path() : std::string("nothing"));
        }
        return ok;
    }
    // Whether the shown mask's lit hole sits over the centre of the control at path.
    bool HoleOver(const char* path) {
        int k = teacher->shownMask();
        auto hole = teacher->MaskHole(k);
        auto centre = platform::ComputeCanvasRect(driver->Get(path)).center();
        return hole && hole->Contains(centre);
    }
    void HeroRecord(int level) {
        prefs().SetString(keys::kHeroInfor, "{\"lvNum\":" + std::to_string(level) +
                                                ",\"damageNum\":100,\"nextAddNum\":1,\"needGold\":10}");
    }
};

TEST_F(Lessons, EachStageResumesWhereItWasLeft) {
    struct Case {
        int stage;
        const char* nextButton;  // the step's own control shown after the title, "" none
        int mask;                // the mask shown, -1 none
    };
    const Case cases[] = {{1, "teacherTwoButton", -1}, {2, "threeButton", -1}, {3, "", 0}, {4, "", 0}, {5, "", 9}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stage);
        ResumeAt(c.stage, [&] { prefs().SetString(keys::kResourceNum, "40"); });
        ASSERT_TRUE(RunUntil([&] { return !teacher->isSpeaker; }, 5));
        if (*c.nextButton) {
            EXPECT_TRUE(Shown(c.nextButton));
            EXPECT_EQ(driver->LabelText(Own("talkObj/name0/name")), "ELF");
        }
        EXPECT_EQ(teacher->shownMask(), c.mask);
        // The shop is covered until the sign-in stage.
        EXPECT_EQ(Shown("shopMask"), c.stage < 3);
        if (c.stage == 4) {
            // The grant tops up to the next price; what the player had stays.
            EXPECT_EQ(prefs().GetString(keys::kResourceNum), "40");
            EXPECT_EQ(prefs().GetString(keys::kStoneNum), "6");
        }
        if (c.stage == 5) {
            EXPECT_FALSE(Shown("newHandMaskPanel"));
            EXPECT_FALSE(Shown("heroMask"));
            EXPECT_FALSE(Shown("friendMask"));
        }
        driver.reset();
    }
}

TEST_F(Lessons, AStagePastTheLastCountsAsFinished) {
    ResumeAt(7);
    EXPECT_FALSE(Shown("newHandMaskPanel"));
    EXPECT_FALSE(Shown("talkObj"));
    EXPECT_EQ(teacher->shownMask(), 9);
}

TEST_F(Lessons, TheVillageGrantTopsUpOnlyToThePrice) {
    ResumeAt(4, [&] {
        prefs().SetString(keys::kResourceNum, "3");
        prefs().SetString(keys::kStoneNum, "9");
    });
    EXPECT_EQ(prefs().GetString(keys::kResourceNum), "15");
    EXPECT_EQ(prefs().GetString(keys::kStoneNum), "9");
}

TEST_F(Lessons, TheHeroLessonByRealPressesThroughTheMasks) {
    ResumeAt(2, [&] { prefs().SetString(keys::kGoldNum, "100000"); });
    ASSERT_TRUE(LineDone());
    EXPECT_EQ(Spoken(), std::string(NewHandTeacher::threeWord));
    Press("threeButton");
    ASSERT_EQ(teacher->shownMask(), 2);
    EXPECT_TRUE(HoleOver("Canvas/tabBar/heroTab"));
    // The dimmed screen keeps everything else out of reach.
    EXPECT_FALSE(driver->PressButton("Canvas/dragToggle"));
    ASSERT_TRUE(PressThrough("Canvas/tabBar/heroTab"));
    ASSERT_TRUE(RunUntil([&] { return teacher->shownMask() == 3; }, 3));
    ASSERT_TRUE(RunUntil([&] { return HoleOver("Canvas/heroPanel/row/upButton"); }, 2));
    ASSERT_TRUE(PressThrough("Canvas/heroPanel/row/upButton"));
    ASSERT_TRUE(RunUntil([&] { return Shown("threeButton2"); }, 2));
    EXPECT_EQ(teacher->shownMask(), -1);  // mask 3 switched off for the line
    ASSERT_TRUE(LineDone());
    EXPECT_EQ(Spoken(), "Too slow to go up one level at a time?!");
    Press("threeButton2");
    ASSERT_EQ(teacher->shownMask(), 4);
    EXPECT_TRUE(HoleOver("Canvas/heroPanel/buy10"));
    ASSERT_TRUE(PressThrough("Canvas/heroPanel/buy10"));
    ASSERT_TRUE(RunUntil([&] { return teacher->shownMask() == 3; }, 2));
    EXPECT_FALSE(Shown("heroMask"));

    // "teacher" = 3 never reaches the store without "teacherOver".
    bool apart = false;
    prefs().SetCommitHook([&](long) {
        if (prefs().GetInt(keys::kTeacher, 0) == 3 && !prefs().HasKey(keys::kTeacherOver)) apart = true;
    });
    ASSERT_TRUE(PressThrough("Canvas/heroPanel/row/upButton"));
    ASSERT_TRUE(RunUntil([&] { return prefs().GetInt(keys::kTeacher, 0) == 3; }, 2));
    prefs().SetCommitHook({});
    EXPECT_FALSE(apart);
    EXPECT_EQ(prefs().GetInt(keys::kTeacherOver, 0), 1);
    ASSERT_EQ(teacher->shownMask(), 5);
    EXPECT_TRUE(HoleOver("Canvas/heroPanel/closeButton"));
    ASSERT_TRUE(PressThrough("Canvas/heroPanel/closeButton"));
    // The level watcher: free play with the shop running.
    ASSERT_TRUE(RunUntil([&] { return teacher->shownMask() == 0; }, 3));
    EXPECT_FALSE(Shown("shopMask"));
    EXPECT_FALSE(prefs().HasKey(keys::kTeacherOver2));
}

TEST_F(Lessons, ASecondPressWhileTypingStartsNoSecondWatcher) {
    ResumeAt(2, [&] { prefs().SetString(keys::kGoldNum, "100000"); });
    ASSERT_TRUE(RunUntil([&] { return Shown("threeButton") && teacher->isSpeaker; }, 3));
    const auto before = teacher->RunningRoutines();
    Press("threeButton");
    const auto once = teacher->RunningRoutines();
    Press("threeButton");
    Press("threeButton");
    EXPECT_EQ(teacher->RunningRoutines(), once);
    EXPECT_GE(once, before);
    EXPECT_TRUE(Shown("threeButton"));  // pressed while typing: the dialog stays
}

TEST_F(Lessons, AtLevelThreeTheSignInAndPartnerLessonsLeadToTheVillageGrant) {
    ResumeAt(3, [&] { prefs().SetInt(keys::kLevelNum, 3); });
    ASSERT_TRUE(RunUntil([&] { return prefs().HasKey(keys::kTeacherOver2); }, 1));
    // The lesson waits while the sign-in it opened is up; the player claims the first day.
    ASSERT_TRUE(driver->IsActive("Canvas/qianDaoSys"));
    ASSERT_TRUE(driver->PressButton("Canvas/qianDaoSys/dialog/claimButton"));
    ASSERT_TRUE(RunUntil([&] { return Shown("teacherFourButton"); }, 3));
    ASSERT_TRUE(LineDone());
    EXPECT_EQ(Spoken(), std::string(NewHandTeacher::fourWord));
    Press("teacherFourButton");
    // The player opens the partner panel and unlocks the first partner.
    game::Wallet::Set(game::Currency::Juice, 1000);
    driver->RunSeconds(1);
    ASSERT_TRUE(driver->PressButton("Canvas/tabBar/partnerTab"));
    driver->RunSeconds(1);
    ASSERT_TRUE(driver->PressButton("Canvas/partnerPanel/list/content/row0/unlockButton"));
    ASSERT_TRUE(RunUntil([&] { return prefs().GetInt(keys::kTeacher, 0) == 4; }, 60));
    // The partner panel is still up over the fruit: its close is lit, and the grant and the
    // fruit come once it is closed.
    ASSERT_EQ(teacher->shownMask(), 5);
    EXPECT_TRUE(HoleOver("Canvas/partnerPanel/closeButton"));
    driver->RunSeconds(1);
    EXPECT_EQ(teacher->shownMask(), 5);
    ASSERT_TRUE(PressThrough("Canvas/partnerPanel/closeButton"));
    ASSERT_TRUE(RunUntil([&] { return teacher->shownMask() == 0; }, 3));
    EXPECT_EQ(prefs().GetString(keys::kResourceNum), "15");
    EXPECT_EQ(prefs().GetString(keys::kStoneNum), "6");
    EXPECT_FALSE(Shown("friendMask"));
}

TEST_F(Lessons, TheRebirthLessonRunsOnceAtHeroLevel501) {
    ResumeAt(5, [&] {
        HeroRecord(500);
        prefs().SetString(keys::kGoldNum, "1e30");
    });
    ASSERT_TRUE(PressThrough("Canvas/tabBar/heroTab"));
    driver->RunSeconds(1);
    EXPECT_FALSE(Shown("zhuanShenbutton"));  // 500 is not enough
    ASSERT_TRUE(PressThrough("Canvas/heroPanel/row/upButton"));
    ASSERT_TRUE(RunUntil([&] { return Shown("zhuanShenbutton"); }, 2));
    ASSERT_TRUE(LineDone());
    EXPECT_EQ(Spoken(), "Great, Ann! LV500! Take the spoils to the village, the village head must be looking "
                        "forward to your return!");
    // Another level past 500 while the lesson runs starts nothing new.
    const auto running = teacher->RunningRoutines();
    ASSERT_TRUE(PressThrough("Canvas/heroPanel/row/upButton"));
    EXPECT_EQ(teacher->RunningRoutines(), running);
    Press("zhuanShenbutton");
    // The hero panel is open: it goes down out of the way, nothing lit on it meanwhile, and then
    // the rebirth entry is lit.
    ASSERT_TRUE(RunUntil([&] { return teacher->shownMask() != 2; }, 2));
    EXPECT_EQ(teacher->shownMask(), -1);
    ASSERT_TRUE(RunUntil([&] { return teacher->shownMask() == 8; }, 3));
    EXPECT_LT(driver->Get("Canvas/heroPanel").rect().anchoredPosition.y, -600);
    EXPECT_TRUE(HoleOver("Canvas/rebirth/rebirthButton"));
    EXPECT_FALSE(prefs().HasKey(keys::kZhuanShengOver));
    ASSERT_TRUE(PressThrough("Canvas/rebirth/rebirthButton"));
    ASSERT_TRUE(RunUntil([&] { return prefs().HasKey(keys::kZhuanShengOver); }, 3));
    EXPECT_TRUE(driver->IsActive("Canvas/zhuanShengPanel"));
    EXPECT_FALSE(driver->IsActive("NewHandTeacher"));
}

TEST_F(Lessons, TheUnlockNoticeShowsItsStageAndWorksAfterTheRebirthLesson) {
    ResumeAt(5);
    auto* notice = driver->engine().scenes().FindBehaviour<NumLevelUnlockNotice>();
    ASSERT_NE(notice, nullptr);
    driver->Get("NewHandTeacher").SetActive(false);
    notice->NumLevelUnlock(20);
    EXPECT_EQ(driver->LabelText("LevelUnlock/needMore/needText"), "Stage 20 unlock");
    EXPECT_TRUE(driver->IsActive("LevelUnlock/needMore"));
    driver->RunSeconds(0.3);
    notice->NumLevelUnlock(20);
    driver->RunSeconds(0.25);
    // Hidden 0.5 s after the first press.
    EXPECT_FALSE(driver->IsActive("LevelUnlock/needMore"));
}

TEST_F(Lessons, TheUnlockNoticeShowsOverTheSpeechBubble) {
    ResumeAt(1);
    ASSERT_TRUE(RunUntil([&] { return Shown("talkObj"); }, 3));
    // The friend tab is locked until stage 3; its lock takes the press.
    ASSERT_TRUE(driver->PressButton("LevelUnlock/friendLock"));
    ASSERT_TRUE(driver->IsActive("LevelUnlock/needMore"));
    std::vector<platform::DrawItem> items;
    platform::CollectDrawList(driver->engine().scenes(), items);
    auto at = [&](const char* path) {
        const platform::Node* n = &driver->Get(path);
        for (std::size_t i = 0; i < items.size(); ++i)
            if (items[i].node == n) return static_cast<long>(i);
        return -1L;
    };
    ASSERT_GE(at("NewHandTeacher/talkObj/bubble"), 0);
    EXPECT_GT(at("LevelUnlock/needMore/needText"), at("NewHandTeacher/talkObj/bubble"));
    EXPECT_GT(at("LevelUnlock/needMore"), at("NewHandTeacher/talkObj/speakText"));
}

}  // namespace

namespace {

TEST_F(Lessons, ALockedControlSaysItsStageUntilThePlayerGetsThere) {
    ResumeAt(5, [&] { prefs().SetInt(keys::kMaxLevelNum, 2); });
    driver->RunFrames(1);
    ASSERT_TRUE(driver->IsActive("LevelUnlock/tavernLock"));
    // The press meets the lock, not the tavern.
    EXPECT_FALSE(driver->PressButton("Canvas/tavernButton"));
    EXPECT_FALSE(driver->IsActive("Canvas/barPanel"));
    EXPECT_EQ(driver->LabelText("LevelUnlock/needMore/needText"), "Stage 5 unlock");
    EXPECT_TRUE(driver->IsActive("LevelUnlock/needMore"));
    driver->RunSeconds(0.55);
    EXPECT_FALSE(driver->IsActive("LevelUnlock/needMore"));
    // A panel opened over the tavern hides its lock, which would otherwise stand over the panel.
    const auto tavern = platform::ComputeCanvasRect(driver->Get("Canvas/tavernButton")).center();
    ASSERT_TRUE(PressThrough("Canvas/tabBar/heroTab"));
    driver->RunSeconds(1);
    platform::Node* hit = driver->engine().input().HitTestInterface(tavern);
    ASSERT_NE(hit, nullptr);
    EXPECT_TRUE(hit->IsChildOf(driver->Get("Canvas/heroPanel"))) << hit->Path();
    ASSERT_TRUE(PressThrough("Canvas/heroPanel/closeButton"));
    driver->RunSeconds(1);
    EXPECT_EQ(driver->engine().input().HitTestInterface(tavern), &driver->Get("LevelUnlock/tavernLock"));
    // At stage 5 the lock is gone and the tavern opens.
    prefs().SetInt(keys::kMaxLevelNum, 5);
    driver->RunFrames(1);
    EXPECT_FALSE(driver->IsActive("LevelUnlock/tavernLock"));
    ASSERT_TRUE(driver->PressButton("Canvas/tavernButton"));
    EXPECT_TRUE(driver->IsActive("Canvas/barPanel"));
}

}  // namespace

namespace {

TEST_F(Lessons, WithTheVillageOpenTheRebirthLineWaitsUntilItIsClosed) {
    ResumeAt(5, [&] {
        HeroRecord(501);
        prefs().SetInt(keys::kMaxLevelNum, 5);
    });
    ASSERT_TRUE(PressThrough("Canvas/tabBar/villageTab"));
    ASSERT_TRUE(driver->IsActive("Canvas/villageScreen"));
    // The rebirth check at a hero level read as 501.
    teacher->ZhuanShengTest();
    driver->RunSeconds(2);
    EXPECT_FALSE(Shown("zhuanShenbutton"));
    EXPECT_FALSE(teacher->isSpeaker);
    ASSERT_TRUE(PressThrough("Canvas/villageScreen/closeButton"));
    ASSERT_TRUE(RunUntil([&] { return Shown("zhuanShenbutton"); }, 2));
    ASSERT_TRUE(LineDone());
    EXPECT_EQ(Spoken().rfind("Great, Ann! LV500!", 0), 0u);
}

}  // namespace

namespace {

// The tavern's seat pressed while "In the tavern, you can send your partners on a task..." still
// shows its OK: the partner chosen, then OK, and the lesson goes on from the task under way; the
// finished task's Collect is lit, and its ore line follows the collection.
TEST_F(Lessons, TheTavernSeatPressedBeforeTheLinesOkGoesOnFromTheTaskUnderWay) {
    ResumeAtTheVillage([&] { prefs().SetString(keys::kGoldNum, "1000000"); });
    ASSERT_TRUE(RunUntil([&] { return Shown("villageNextButton0"); }, 5));
    // A partner of one's own, unlocked in the partner panel.
    ASSERT_TRUE(PressThrough("Canvas/tabBar/partnerTab"));
    driver->RunSeconds(1);
    ASSERT_TRUE(PressThrough("Canvas/partnerPanel/list/content/row0/unlockButton"));
    ASSERT_TRUE(PressThrough("Canvas/partnerPanel/closeButton"));
    driver->RunSeconds(1);
    // On to the tavern: the rebirth hint's Next, then its OK.
    Press("villageNextButton0");
    driver->Get(Own("villageNextButton3")).SetActive(true);
    Press("villageNextButton3");
    ASSERT_TRUE(LineDone());
    Press("talkObjCloseButton");
    ASSERT_TRUE(RunUntil([&] { return teacher->shownMask() == 13; }, 5));
    // The granted gold spent in the village meanwhile: the lit raise still pays.
    game::Wallet::Set(game::Currency::Gold, 0);
    ASSERT_TRUE(PressThrough("Canvas/tavernButton"));
    ASSERT_TRUE(RunUntil([&] { return teacher->shownMask() == 14; }, 2));
    ASSERT_TRUE(PressThrough("Canvas/barPanel/dialog/upButton"));
    EXPECT_EQ(prefs().GetInt(keys::kBarLevelNum, 0), 1);
    Press("talkObjCloseButton");
    ASSERT_TRUE(RunUntil(
        [&] { return Spoken() == NewHandTeacher::villageSpeakWord[6] && teacher->shownMask() == 15; }, 5));
    ASSERT_TRUE(Shown("talkObjCloseButton"));

    // Early: the seat, the partner, and only then the OK.
    ASSERT_TRUE(PressThrough("Canvas/barPanel/dialog/mission0/beginMissinButton"));
    ASSERT_TRUE(RunUntil([&] { return teacher->shownMask() == 16; }, 1));
    EXPECT_TRUE(HoleOver("Canvas/barPanel/friendChoosePanel/dialog/friend0"));
    ASSERT_TRUE(PressThrough("Canvas/barPanel/friendChoosePanel/dialog/friend0"));
    ASSERT_FALSE(driver->IsActive("Canvas/barPanel/friendChoosePanel"));
    ASSERT_TRUE(Shown("talkObj"));
    Press("talkObjCloseButton");
    ASSERT_TRUE(RunUntil([&] { return Spoken() == NewHandTeacher::villageSpeakWord[7]; }, 3));
    ASSERT_TRUE(RunUntil([&] { return teacher->shownMask() == 17; }, 2));
    EXPECT_EQ(teacher->MaskTarget(17), "Canvas/barPanel/dialog/mission0/quicklyComplet");
    Press("talkObjCloseButton");

    // The five minutes go by: Collect is lit, and the ore line comes once the ore is taken.
    driver->clock().AdvanceSeconds(301);
    ASSERT_TRUE(RunUntil(
        [&] { return teacher->MaskTarget(17) == "Canvas/barPanel/dialog/mission0/completButton"; }, 3));
    EXPECT_TRUE(HoleOver("Canvas/barPanel/dialog/mission0/completButton"));
    driver->RunSeconds(2);
    EXPECT_NE(Spoken(), NewHandTeacher::villageSpeakWord[8]);
    const double ore = game::Wallet::Balance(game::Currency::Ore);
    ASSERT_TRUE(PressThrough("Canvas/barPanel/dialog/mission0/completButton"));
    EXPECT_GT(game::Wallet::Balance(game::Currency::Ore), ore);
    ASSERT_TRUE(RunUntil([&] { return Spoken() == NewHandTeacher::villageSpeakWord[8]; }, 3));
    ASSERT_TRUE(LineDone());
    ASSERT_TRUE(RunUntil([&] { return teacher->shownMask() == 18; }, 3));
    EXPECT_TRUE(HoleOver("Canvas/barPanel/dialog/closeButton"));
}

}  // namespace

namespace {

// The shop hint lights the Shop tab: the shop it opens covers the tab, so its close is lit and
// Next waits, and closing the shop brings the next line as Next would.
TEST_F(Lessons, TheShopHintsShopTabLeadsOnThroughTheShopsClose) {
    ResumeAtTheVillage();
    ASSERT_TRUE(LineDone());
    Press("villageNextButton0");
    ASSERT_TRUE(PressThrough("Canvas/tabBar/villageTab"));
    ASSERT_TRUE(RunUntil([&] { return Shown("villageNextButton1"); }, 5));
    ASSERT_TRUE(LineDone());
    Press("villageNextButton1");
    // "You can purchase gold from the shop.": nothing lit over the open village meanwhile.
    EXPECT_EQ(teacher->shownMask(), -1);
    ASSERT_TRUE(RunUntil([&] { return teacher->shownMask() == 12 && Shown("villageNextButton2"); }, 4));
    EXPECT_TRUE(HoleOver("Canvas/tabBar/shopTab"));
    ASSERT_TRUE(PressThrough("Canvas/tabBar/shopTab"));
    ASSERT_TRUE(RunUntil([&] { return !Shown("villageNextButton2"); }, 1));
    ASSERT_TRUE(driver->IsActive("Canvas/shop/panels/shopPanel"));
    const std::string close = teacher->MaskTarget(12);
    ASSERT_NE(close.find("shopPanel"), std::string::npos) << close;
    ASSERT_TRUE(PressThrough(close.c_str()));
    ASSERT_TRUE(RunUntil([&] { return Spoken() == NewHandTeacher::villageSpeakWord[3]; }, 2));
    EXPECT_FALSE(driver->Get(Own("villageNextButton2")).Get<platform::Button>()->interactable);
}

}  // namespace

namespace {

// A player who spent every drop of juice before the hero or partner lesson: the lit buy and
// unlock buttons still buy, so the mask over the fruit never leaves them without a way on.
TEST_F(Lessons, WithNoJuiceLeftTheLitBuyAndUnlockButtonsStillBuy) {
    ResumeAt(2, [&] { prefs().SetString(keys::kGoldNum, "0"); });
    ASSERT_TRUE(LineDone());
    Press("threeButton");
    ASSERT_TRUE(PressThrough("Canvas/tabBar/heroTab"));
    ASSERT_TRUE(RunUntil([&] { return teacher->shownMask() == 3; }, 3));
    ASSERT_TRUE(RunUntil([&] { return HoleOver("Canvas/heroPanel/row/upButton"); }, 2));
    ASSERT_TRUE(PressThrough("Canvas/heroPanel/row/upButton"));
    ASSERT_TRUE(RunUntil([&] { return Shown("threeButton2"); }, 2));
    driver.reset();

    ResumeAt(3, [&] {
        prefs().SetInt(keys::kLevelNum, 3);
        prefs().SetInt(keys::kMaxLevelNum, 3);
        prefs().SetString(keys::kGoldNum, "0");
    });
    ASSERT_TRUE(RunUntil([&] { return driver->IsActive("Canvas/qianDaoSys"); }, 2));
    ASSERT_TRUE(driver->PressButton("Canvas/qianDaoSys/dialog/claimButton"));
    ASSERT_TRUE(RunUntil([&] { return Shown("teacherFourButton"); }, 3));
    ASSERT_TRUE(LineDone());
    game::Wallet::Set(game::Currency::Juice, 0);
    Press("teacherFourButton");
    ASSERT_TRUE(PressThrough("Canvas/tabBar/partnerTab"));
    ASSERT_TRUE(RunUntil([&] { return teacher->shownMask() == 3; }, 3));
    ASSERT_TRUE(PressThrough("Canvas/partnerPanel/list/content/row0/unlockButton"));
    ASSERT_TRUE(RunUntil([&] { return prefs().GetInt(keys::kTeacher, 0) == 4; }, 3));
}

}  // namespace

namespace {

// A restart after the tavern part (the smithy already raised): the lesson goes on at the smithy
// instead of asking for the tavern and a task again.
TEST_F(Lessons, ARestartWithTheSmithyRaisedGoesOnAtTheSmithy) {
    ResumeAtTheVillage([&] {
        prefs().SetInt(keys::kBarLevelNum, 1);
        prefs().SetInt(keys::kSmithyLevelNum, 1);
    });
    ASSERT_TRUE(LineDone());
    Press("villageNextButton0");
    driver->Get(Own("villageNextButton3")).SetActive(true);
    Press("villageNextButton3");
    ASSERT_TRUE(LineDone());
    Press("talkObjCloseButton");
    bool tavern = false;
    ASSERT_TRUE(RunUntil(
        [&] {
            tavern = tavern || teacher->shownMask() == 13 || Spoken() == NewHandTeacher::villageSpeakWord[5];
            return teacher->shownMask() == 19;
        },
        3));
    EXPECT_FALSE(tavern);
    EXPECT_TRUE(HoleOver("Canvas/smithyButton"));
    ASSERT_TRUE(PressThrough("Canvas/smithyButton"));
    // Raised already: the first item is lit at once.
    ASSERT_TRUE(RunUntil([&] { return teacher->shownMask() == 21; }, 2));
}

}  // namespace
