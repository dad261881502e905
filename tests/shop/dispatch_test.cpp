// The reward dispatch: ids by control names, rewarded videos and their events, hooks of other
// subsystems, and a dispatch that survives the switch from the loading scene.

#include "game/reward_hooks.h"
#include "platform/ads.h"
#include "platform/registry.h"
#include "shop_scene.h"

class Dispatch : public ShopScene {
  protected:
    platform::LocalRewardedVideo& Video() {
        return dynamic_cast<platform::LocalRewardedVideo&>(driver->engine().ads());
    }
    void WatchToTheEnd() { driver->RunSeconds(Video().GetOptions().countdownSeconds + 0.2); }
    // Hooks for the elf box's offers that count their grants.
    void CountHooks() {
        game::RewardHooks::Register(30, [this] { ++granted30; });
        game::RewardHooks::Register(31, [this] { ++granted31; });
    }
    int granted30 = 0, granted31 = 0;
};

TEST_F(Dispatch, TwoVideoRequestsThenOneCompletionGrantOnlyTheSecond) {
    Start();
    CountHooks();
    ADAndMoney::Instance()->BuyRequest(30);
    ASSERT_TRUE(Video().Showing());
    ADAndMoney::Instance()->BuyRequest(31);  // replaces the pending reward
    WatchToTheEnd();
    EXPECT_EQ(granted30, 0);
    EXPECT_EQ(granted31, 1);
    // A completion event delivered again grants nothing more.
    AdmobNew::Instance()->OnVideoEvent(std::string(platform::ad_event::kRewarded));
    Video().PressClose();
    driver->RunFrames(2);
    EXPECT_EQ(granted31, 1);
    EXPECT_EQ(AdmobNew::Instance()->newId, 0);
}

TEST_F(Dispatch, AVideoClosedEarlyGrantsNothingAndNoReadyVideoIsSaid) {
    Start();
    CountHooks();
    ADAndMoney::Instance()->BuyRequest(30);
    ASSERT_TRUE(Video().Showing());
    // No second video is ready while one plays: the player is told.
    ADAndMoney::Instance()->BuyRequest(30);
    EXPECT_TRUE(Active(std::string(kPanels) + "videoNotice"));
    driver->RunSeconds(1);
    Video().PressClose();
    driver->RunFrames(2);
    // The close ended the reward: a late completion grants nothing.
    AdmobNew::Instance()->OnVideoEvent(std::string(platform::ad_event::kRewarded));
    EXPECT_EQ(granted30, 0);
    driver->RunSeconds(2);
    EXPECT_FALSE(Active(std::string(kPanels) + "videoNotice"));

    // The next video was loaded after the close.
    ADAndMoney::Instance()->BuyRequest(31);
    ASSERT_TRUE(Video().Showing());
    WatchToTheEnd();
    EXPECT_EQ(granted31, 1);
}

TEST_F(Dispatch, ControlsNameTheirRewardAndABadNameAsksForNothing) {
    Start();
    auto& reg = driver->engine().registry();
    platform::Binding request;
    request.handler = "ADAndMoney.BuyRequest";
    platform::Node& bad = driver->Get("Canvas/shop/newHandButton");  // named by no id
    EXPECT_TRUE(reg.Invoke(request, &bad));
    EXPECT_FALSE(Store().Open());
    EXPECT_FALSE(Video().Showing());

    // A slot named 7 asks for item 7.
    OpenSlot(7);
    ASSERT_TRUE(driver->PressButton(std::string(kPanels) + "shopPanel/box/view/content/7/shopbg/buy"));
    ASSERT_NE(Store().Current(), nullptr);
    EXPECT_EQ(Store().Current()->productId, "shop.7");
    ASSERT_TRUE(driver->PressButton(std::string(kPanels) + "purchaseConfirm/panel/box/confirm"));
    EXPECT_DOUBLE_EQ(NumberKey(keys::kShopJuiceGain), 2);
    // An id nothing grants is refused without a notice.
    EXPECT_FALSE(ADAndMoney::Instance()->BuySuccess(44));
    EXPECT_TRUE(CloseNotice());  // the one from item 7
    EXPECT_FALSE(CloseNotice());
}

TEST_F(Dispatch, TheDispatchMadeInTheLoadingSceneSurvivesIntoTheGame) {
    driver.reset();
    platform::HeadlessDriver::Options o;
    o.registerTypes = [](platform::Registry& r) { app::RegisterAll(r); };
    driver = std::make_unique<platform::HeadlessDriver>(std::move(o));
    driver->LoadScene("begin");
    driver->RunFrames(1);
    // Made where it is first asked for, here in the loading scene, it is kept for the game.
    ADAndMoney* first = ADAndMoney::Instance();
    driver->RunFrames(1);
    EXPECT_TRUE(Video().Started());
    ASSERT_TRUE(driver->RunUntil([&] {
        auto* s = driver->engine().scenes().activeScene();
        return s && s->name() == "main";
    }, 15));
    driver->RunFrames(2);
    EXPECT_EQ(ADAndMoney::Instance(), first);
    EXPECT_EQ(driver->engine().scenes().FindBehaviours<ADAndMoney>().size(), 1u);
    EXPECT_EQ(driver->engine().scenes().FindBehaviours<AdmobNew>().size(), 1u);
}

TEST_F(Dispatch, TheShopListScrollsNoFurtherThanItsSlots) {
    Start();
    ASSERT_TRUE(driver->PressButton("Canvas/tabBar/shopTab"));
    platform::Node& content = driver->Get(std::string(kPanels) + "shopPanel/box/view/content");
    content.rect().anchoredPosition.y = -500;
    driver->RunFrames(1);
    EXPECT_FLOAT_EQ(content.rect().anchoredPosition.y, 0);
    content.rect().anchoredPosition.y = 99999;
    driver->RunFrames(1);
    EXPECT_FLOAT_EQ(content.rect().anchoredPosition.y, 16 * 150 - 790);
}
