// The flying elf and its reward box: one box a flight, the landing and opening, the three rewards
// and the offers' grants.

#include <cmath>

#include "companions_scene.h"
#include "core/attribute.h"
#include "platform/ads.h"
#include "platform/camera.h"
#include "platform/input.h"

class ElfAndBox : public CompanionsScene {
  protected:
    void LoadScene(bool tutorialDone) {
        MakeDriver();
        if (tutorialDone) prefs().SetInt(keys::kTeacherOver3, 1);
        Load();
    }
    // Starts a flight and flies until the elf is well inside the screen.
    void FlyIn() {
        Elf().waitTime = 301;
        ASSERT_TRUE(driver->RunUntil([&] { return Elf().isFlying && Elf().node().position().x > -1.5f; }, 30));
    }
    // Taps the elf where it is, through the battle's tap.
    void TapElf() {
        platform::Vec2 at = Elf().node().position();
        driver->PointerDownWorld(at);
        driver->PointerUpWorld(at);
    }
    bool Carried() { return Box().node().parent() == &Elf().node(); }
    platform::Vec2 BoxAt() { return Box().node().position(); }
    // Opens boxes (closing any other offer) until a draw gives the juice offer, at most 100.
    void OpenUntilTheJuiceOffer(RewardBox& box) {
        for (int k = 0; k < 100 && !driver->IsActive("Canvas/boxOffers/moreGoldPanel"); ++k) {
            box.OfferClose();
            box.Park();
            box.canFire = true;
            box.GiftGet();
        }
    }
};

TEST_F(ElfAndBox, TheElfDropsOneBoxAFlightAndOnlyWhileItFliesOnTheScreen) {
    LoadScene(false);
    // Waiting off the screen: nothing to drop.
    Elf().BoxFree();
    EXPECT_TRUE(Box().Ready());
    EXPECT_EQ(BoxAt().x, -7);

    FlyIn();
    ASSERT_TRUE(Carried());
    TapElf();
    EXPECT_FALSE(Carried());
    EXPECT_TRUE(Elf().isFreeBox);
    const float dropY = BoxAt().y;
    TapElf();  // a second tap in the same flight does nothing
    ASSERT_TRUE(driver->RunUntil([&] { return Box().canFire; }, 10));
    EXPECT_LT(BoxAt().y, dropY);
    EXPECT_NEAR(BoxAt().y, -2.2f, 0.5f);  // on the ground line
    // A tap on the landed box opens it at once; the four-second timer then finds it opening.
    const double before = Juice();
    Box().Tapped();
    EXPECT_TRUE(Box().isFire);
    ASSERT_TRUE(driver->RunUntil([&] { return Box().Ready(); }, 10));
    EXPECT_EQ(BoxAt().x, -7);
    ASSERT_TRUE(driver->RunUntil([&] { return gm->fallGoldPool.size() >= 6; }, 10));  // its coins are collected
    EXPECT_GT(Juice(), before);

    // The elf leaves; the next flight is 60 s after it reached its end.
    ASSERT_TRUE(driver->RunUntil([&] { return !Elf().isFlying; }, 120));
    EXPECT_TRUE(Elf().canCountTime);
    driver->RunSeconds(59 - Elf().waitTime);  // the timer may have run while the coins flew
    EXPECT_FALSE(Elf().isFlying);
    driver->RunSeconds(1.5);
    EXPECT_TRUE(Elf().isFlying);
    EXPECT_FALSE(Elf().isFreeBox);
    EXPECT_TRUE(Carried());
}

TEST_F(ElfAndBox, ABoxNeverDroppedLeavesWithTheElfAndIsCarriedAgainNextTime) {
    LoadScene(false);
    FlyIn();
    ASSERT_TRUE(driver->RunUntil([&] { return !Elf().isFlying; }, 120));
    EXPECT_FALSE(Carried());
    EXPECT_TRUE(Box().Ready());
    EXPECT_EQ(BoxAt().x, -7);
}

TEST_F(ElfAndBox, TheRewardsSplitAsTheirShares) {
    struct Case {
        bool tutorialDone;
        int coolDownShare, juiceShare, coinsShare;  // percent
    };
    for (Case c : {Case{true, 10, 55, 35}, Case{false, 0, 0, 100}}) {
        SCOPED_TRACE(c.tutorialDone);
        LoadScene(c.tutorialDone);
        constexpr int kDraws = 600;
        int coolDown = 0, juice = 0, coins = 0;
        RewardBox& box = Box();
        for (int k = 0; k < kDraws; ++k) {
            box.Park();
            box.canFire = true;
            box.GiftGet();
            if (driver->IsActive("Canvas/boxOffers/skillCoolDownPanel"))
                ++coolDown;
            else if (driver->IsActive("Canvas/boxOffers/moreGoldPanel"))
                ++juice;
            else
                ++coins;
            box.OfferClose();
        }
        EXPECT_NEAR(coolDown * 100.0 / kDraws, c.coolDownShare, 4);
        EXPECT_NEAR(juice * 100.0 / kDraws, c.juiceShare, 6);
        EXPECT_NEAR(coins * 100.0 / kDraws, c.coinsShare, 6);
    }
}

TEST_F(ElfAndBox, TheJuiceOfferIsGrantedOnceForRepeatedCompletions) {
    LoadScene(true);
    RewardBox& box = Box();
    OpenUntilTheJuiceOffer(box);
    ASSERT_TRUE(driver->IsActive("Canvas/boxOffers/moreGoldPanel"));
    const double award = box.awardgoldNum;
    EXPECT_EQ(award, gm->CountNumGet(6, 0) * 100);
    EXPECT_EQ(Label("Canvas/boxOffers/moreGoldPanel/panel/amount"), "100");
    const double before = Juice();
    EXPECT_TRUE(game::RewardHooks::Run(30));
    EXPECT_TRUE(game::RewardHooks::Run(30));
    EXPECT_EQ(Juice(), before + award);
    EXPECT_FALSE(driver->IsActive("Canvas/boxOffers/moreGoldPanel"));
}

TEST_F(ElfAndBox, TheCooldownOfferEndsEverySkillsCooldown) {
    MakeDriver();
    prefs().SetInt(keys::kTeacherOver3, 1);
    prefs().SetString("Heavy Blow", SkillRecord(0, "Heavy Blow", 30, 1.1f, 1, 60));
    Load();
    ASSERT_TRUE(driver->PressButton(SkillButtonPath(0)));
    driver->RunSeconds(3);
    ASSERT_TRUE(driver->IsActive(SkillButtonPath(0) + "/timeText"));
    // Without the offer shown, a completion grants nothing.
    EXPECT_TRUE(game::RewardHooks::Run(31));
    driver->RunSeconds(1.05);
    EXPECT_TRUE(driver->IsActive(SkillButtonPath(0) + "/timeText"));
    RewardBox& box = Box();
    for (int k = 0; k < 300 && !driver->IsActive("Canvas/boxOffers/skillCoolDownPanel"); ++k) {
        box.OfferClose();
        box.Park();
        box.canFire = true;
        box.GiftGet();
    }
    ASSERT_TRUE(driver->IsActive("Canvas/boxOffers/skillCoolDownPanel"));
    EXPECT_TRUE(game::RewardHooks::Run(31));
    driver->RunSeconds(1.05);
    EXPECT_FALSE(driver->IsActive(SkillButtonPath(0) + "/timeText"));
    EXPECT_FALSE(driver->IsActive("Canvas/boxOffers/skillCoolDownPanel"));
}

TEST_F(ElfAndBox, TheJuiceOfferIsPaidAfterItsVideoFromTheWatchButton) {
    LoadScene(true);
    RewardBox& box = Box();
    OpenUntilTheJuiceOffer(box);
    ASSERT_TRUE(driver->IsActive("Canvas/boxOffers/moreGoldPanel"));
    const double award = box.awardgoldNum;
    driver->RunSeconds(6);  // the coins of the draws before are collected; the offer stays open
    ASSERT_TRUE(driver->IsActive("Canvas/boxOffers/moreGoldPanel"));
    const double before = Juice();
    ASSERT_TRUE(driver->PressButton("Canvas/boxOffers/moreGoldPanel/panel/30"));
    auto& video = dynamic_cast<platform::LocalRewardedVideo&>(driver->engine().ads());
    ASSERT_TRUE(video.Showing());
    EXPECT_EQ(Juice(), before);  // nothing before the video has played
    driver->RunSeconds(video.GetOptions().countdownSeconds + 0.2);
    EXPECT_EQ(Juice(), before + award);
    EXPECT_FALSE(driver->IsActive("Canvas/boxOffers/moreGoldPanel"));
}

TEST_F(ElfAndBox, AnElfHiddenInFlightWaitsForItsNextFlightWhenShownAgain) {
    LoadScene(false);
    FlyIn();
    Elf().node().SetActive(false);
    driver->RunFrames(2);
    Elf().node().SetActive(true);
    driver->RunFrames(2);
    EXPECT_FALSE(Elf().isFlying);
    EXPECT_TRUE(Elf().canCountTime);
    EXPECT_TRUE(Box().Ready());
    EXPECT_EQ(BoxAt().x, -7);
    Elf().SetWaitTime(301);
    driver->RunFrames(2);
    EXPECT_TRUE(Elf().isFlying);
    EXPECT_TRUE(Carried());
}

// Wherever the elf flies on the screen, a tap on it reaches the battle's tap (which hands it to
// the elf), never a control it passes over: the settings button, the offers tab, the gifts, the
// skill column.
TEST_F(ElfAndBox, TheElfsWholeFlightStaysClearOfTheControls) {
    LoadScene(true);
    // Everything that may show at the edges late in the game: the skill column, the offers tab
    // and its offers, the running buffs, the gifts.
    for (std::string path : {"Canvas/skillBar/skill0", "Canvas/skillBar/skill1", "Canvas/skillBar/skill2",
                             "Canvas/skillBar/skill3", "Canvas/skillBar/skill4", "Canvas/shop/freeGiftButton",
                             "Canvas/shop/newHandButton", "Canvas/shop/offers/limiteButtonPanel/offer17",
                             "Canvas/shop/offers/limiteButtonPanel/offer18",
                             "Canvas/shop/offers/limiteButtonPanel/offer19",
                             "Canvas/shop/offers/limiteButtonPanel/offer20",
                             "Canvas/shop/offers/limiteButtonPanel/limiteControlButton"})
        driver->Get(path).SetActive(true);
    for (int k = 0; k < 6; ++k) driver->Get("Canvas/shop/buffs/buff" + std::to_string(k)).SetActive(true);
    Elf().waitTime = 301;
    ASSERT_TRUE(driver->RunUntil([&] { return Elf().isFlying; }, 5));
    int onScreen = 0;
    auto* cam = platform::Camera::main();
    platform::Vec2 camera = cam && cam->owner ? cam->owner->position() : platform::Vec2{};
    // Its centre and four points well inside its tap circle.
    const float r = 0.8f * Elf().node().Get<platform::Collider2D>()->radius;
    const platform::Vec2 around[] = {{0, 0}, {r, 0}, {-r, 0}, {0, r}, {0, -r}};
    while (Elf().isFlying) {
        driver->RunFrames(1);
        platform::Vec2 c = platform::WorldToCanvas(Elf().node().position(), camera);
        if (c.x < 0 || c.x > platform::kCanvasWidth || c.y < 0 || c.y > platform::kCanvasHeight) continue;
        ++onScreen;
        for (platform::Vec2 d : around) {
            platform::Vec2 p = platform::WorldToCanvas(Elf().node().position() + d, camera);
            if (p.x < 0 || p.x > platform::kCanvasWidth) continue;
            platform::Node* hit = driver->engine().input().HitTestInterface(p);
            ASSERT_TRUE(hit == nullptr || hit == &driver->Get("Canvas/battleArea"))
                << "at canvas (" << p.x << ", " << p.y << ") a tap on the elf meets " << hit->Path();
        }
    }
    EXPECT_GT(onScreen, 600) << "the elf spent ten seconds or more on the screen";
}
