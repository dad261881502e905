// A scripted first session on the real scene, by real presses only: a player who does whatever
// the tutorial shows (its next buttons, the control a mask lights, the fruit in free play) goes
// from the title to the end of the lessons, and later through the rebirth lesson. A step that
// waited for something the screen cannot give would stall this player and fail the test.

#include <filesystem>
#include <set>

#include <nlohmann/json.hpp>

#include "platform/layout.h"
#include "platform/ads.h"
#include "tutorial_scene.h"

namespace {

struct HoleStats {
    int frames = 0;  // frames with a hand or ring shown
    int failures = 0;
    std::set<std::string> lit;  // every control lit with a hand or ring
};

// At the end of every frame (where it is drawn and where the next press is routed): wherever the
// shown mask's ring or hand is on screen, a press at the hole's centre goes, by the engine's own
// routing, to the control the mask names: one of its targets, or the close button of a screen
// lying over them.
class HoleWatch : public platform::Behaviour {
  public:
    HoleWatch(NewHandTeacher& t, HoleStats& stats) : teacher_(t), stats_(stats) {}
    bool WantsLateUpdate() const override { return true; }

    void LateUpdate() override {
        int k = teacher_.shownMask();
        if (k < 0) return;
        platform::Node& mask = teacher_.masks[static_cast<std::size_t>(k)]->node();
        platform::Node* ring = mask.Find("shade/ring");
        platform::Node* hand = mask.Find("shade/hand");
        bool ringShown = OnScreen(ring), handShown = OnScreen(hand);
        if (!ringShown && !handShown) return;
        ++stats_.frames;
        auto& engine = platform::Engine::Current();
        const std::string lit = teacher_.MaskTarget(k);
        auto hole = teacher_.MaskHole(k);
        if (lit.empty() || !hole) return Fail(k, "a hand or ring with nothing lit", lit);
        platform::Vec2 centre = ringShown ? platform::ComputeCanvasRect(*ring).center() : hole->center();
        if (handShown) {
            // The finger is over the hole's middle, above or below it.
            platform::CanvasRect r = platform::ComputeCanvasRect(*hand);
            if (std::abs(r.center().x - hole->center().x) > 1) Fail(k, "the hand is beside the hole", lit);
        }
        platform::Node* named = engine.scenes().Find(lit);
        if (!named) return Fail(k, "lights a missing node", lit);
        const bool close = named->name().find("close") != std::string::npos ||
                           named->name().find("Close") != std::string::npos;
        if (!Named(k, lit) && !close)
            Fail(k, "lights a control that is neither its own nor a close button", lit);
        // A world object is pressed through the battle area.
        platform::Node* takes = named->hasRect() ? named : engine.scenes().Find("Canvas/battleArea");
        // The control a press there goes to, or the plain element it lands on (a lock named).
        platform::Node* got = engine.input().PressTargetAt(centre);
        if (!got) got = engine.input().HitTestInterface(centre);
        if (got != takes)
            Fail(k, "a press at the hole goes to " + (got ? got->Path() : std::string("nothing")), lit);
        stats_.lit.insert(lit);
    }

  private:
    static bool OnScreen(const platform::Node* n) {
        if (!n || !n->activeInHierarchy()) return false;
        platform::CanvasRect r = platform::ComputeCanvasRect(*n);
        return r.x > -1000 && r.y > -1000;
    }
    bool Named(int k, const std::string& path) const {
        const auto* cfg = teacher_.config();
        if (!cfg || !cfg->contains("fields")) return false;
        const auto& targets = (*cfg)["fields"]["maskTargets"];
        if (!targets.is_array() || k >= static_cast<int>(targets.size())) return false;
        for (const auto& t : targets[static_cast<std::size_t>(k)]["targets"])
            if (t == path) return true;
        // The partner chooser's rows, one of which the lesson picks.
        return path.rfind("Canvas/barPanel/friendChoosePanel/dialog/friend", 0) == 0;
    }
    void Fail(int k, const std::string& what, const std::string& lit) {
        if (++stats_.failures <= 5)
            ADD_FAILURE() << "frame " << platform::Engine::Current().time().frameCount << ", mask " << k
                          << " (" << lit << "): " << what;
    }
    NewHandTeacher& teacher_;
    HoleStats& stats_;
};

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
        driver->Get("NewHandTeacher").AddBehaviour<HoleWatch>(*teacher, holes);
        eagerPressed.clear();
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
        // An eager player presses what is lit at once, while the line types and before its OK or
        // Next: once for each control lit, then as the tutorial asks.
        if (eager) {
            int k = teacher->shownMask();
            std::string target = teacher->MaskTarget(k);
            std::string key = std::to_string(k) + " " + target;
            if (!target.empty() && target != "World/fruit" && target.rfind(kRoot, 0) != 0 &&
                eagerPressed.insert(key).second) {
                bool ok = driver->PressButton(target);
                driver->RunSeconds(0.5);
                return (ok ? "early " : "early, not reached: ") + target;
            }
        }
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
            // What is lit is reached: a screen over it has its close lit instead.
            return ok ? target : target + " covered";
        }
        // Free play: the boss comes back by its button; otherwise the fruit is cut.
        if (driver->IsActive("Canvas/bossPanel/challengeButton")) {
            driver->PressButton("Canvas/bossPanel/challengeButton");
            return "challenge";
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

    // From a new player's title to the end of the lessons, and later through the rebirth lesson.
    void PlayTheWholeTutorial();

    std::filesystem::path dir;
    std::string last;
    bool eager = false;
    std::set<std::string> eagerPressed;
    HoleStats holes;
};

void FirstSession::PlayTheWholeTutorial() {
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

// In order (each line's OK or Next first) and eagerly (what is lit pressed at once, before the
// line's OK): both finish, and no frame shows a hand or ring where a press would not reach what
// it names.
TEST_F(FirstSession, FromTheTitleToTheEndOfTheLessonsAndLaterTheRebirthLesson) {
    for (bool early : {false, true}) {
        SCOPED_TRACE(early ? "lit controls pressed early" : "in order");
        eager = early;
        holes = {};
        std::filesystem::remove_all(dir);
        PlayTheWholeTutorial();
        driver.reset();
        EXPECT_EQ(holes.failures, 0);
        EXPECT_GT(holes.frames, 2000);
        // Among them the controls that were left dark or covered: the partner panel's close before
        // the fruit, the finished task's Collect, the rebirth entry with the village closed.
        for (const char* path :
             {"Canvas/partnerPanel/closeButton", "Canvas/barPanel/dialog/mission0/completButton",
              "Canvas/barPanel/friendChoosePanel/dialog/friend0", "Canvas/rebirth/rebirthButton",
              "Canvas/smithyPanel/dialog/equip0/upButton"})
            EXPECT_EQ(holes.lit.count(path), 1u) << path;
    }
}

// The tavern lesson cut short with the partner out on the task (the seat pressed before the
// line's OK): the restart replays the village lessons and goes on from the task already running.
TEST_F(FirstSession, ARestartWithThePartnerOutOnTheTaskFinishesTheLessons) {
    {
        platform::Prefs store(dir);
        // From the partner lesson, for a partner of one's own to send.
        store.SetInt(keys::kTeacher, 3);
        store.SetString(keys::kPlayName, "Ann");
        store.SetInt(keys::kLevelNum, 3);
        store.SetInt(keys::kMaxLevelNum, 3);
        store.SetString(keys::kGoldNum, "100000");
    }
    eager = true;
    Start(11);
    ASSERT_TRUE(PlayUntil([&] { return teacher->shownMask() == 13; }, 80000)) << last;
    EXPECT_EQ(prefs().GetInt(keys::kTeacher, 0), 4);
    ASSERT_TRUE(PlayUntil(
        [&] {
            return prefs().GetString(keys::kMissionControlArray, "").find("\"inMission\":true") !=
                   std::string::npos;
        },
        5000))
        << last << ", mask " << teacher->shownMask();
    EXPECT_TRUE(Shown("talkObj"));  // sent before the line's OK
    driver.reset();
    Start(12);
    ASSERT_TRUE(PlayUntil([&] { return prefs().GetInt(keys::kTeacher, 0) >= 5; }, 40000))
        << last << ", mask " << teacher->shownMask();
    EXPECT_EQ(prefs().GetInt(keys::kTeacherOver3, 0), 1);
    EXPECT_EQ(holes.failures, 0);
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
