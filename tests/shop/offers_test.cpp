// Limited offers: the three-day cool-down, the first raise opening the panel, taken offers, offer
// 19's five takes and offer 20 never raised.

#include "core/double2unit.h"
#include "game/signals.h"
#include "shop_scene.h"

class Offers : public ShopScene {
  protected:
    std::string Button(int id) { return std::string(kShop) + "offers/limiteButtonPanel/offer" + std::to_string(id); }
    std::string Panel() { return std::string(kPanels) + "limiteAward"; }
    void Raise(int id) { game::signals().offerRequested.Emit(id); }
    // Takes the offer in the open panel with its buy button and the store's confirmation.
    void Take() {
        ASSERT_TRUE(driver->PressButton(Panel() + "/bg/" + std::to_string(shop->limiteChooseNum) + "/buy"));
        ASSERT_TRUE(driver->PressButton(std::string(kPanels) + "purchaseConfirm/panel/box/confirm"));
        CloseNotice();
    }
    void ClosePanel() { ASSERT_TRUE(driver->PressButton(Panel() + "/box/closeButton")); }
};

TEST_F(Offers, RaisedTwiceWithinThreeDaysOnceAndAgainOnTheFourthWithoutOpeningItself) {
    StartVeteran();
    Raise(17);
    EXPECT_TRUE(Active(Panel()));  // the very first raise opens the panel
    EXPECT_TRUE(Active(Button(17)));
    EXPECT_TRUE(Active(std::string(kShop) + "offers/limiteButtonPanel/limiteControlButton"));
    EXPECT_EQ(Label(Panel() + "/bg/limiteInstruct"), "Short of juice? get " + Tools::Double2Unit::D2U("1000000") + " juice");
    ClosePanel();
    const std::string raised = prefs().GetString(keys::ShowLimiteButtonTimeKey(17));

    driver->clock().AdvanceSeconds(2 * 86400);
    Raise(17);
    EXPECT_EQ(prefs().GetString(keys::ShowLimiteButtonTimeKey(17)), raised);

    driver->clock().AdvanceSeconds(86400);  // the fourth day
    Raise(17);
    EXPECT_NE(prefs().GetString(keys::ShowLimiteButtonTimeKey(17)), raised);
    EXPECT_FALSE(Active(Panel()));
    // Its button opens it.
    ASSERT_TRUE(driver->PressButton(Button(17)));
    EXPECT_TRUE(Active(Panel()));
}

TEST_F(Offers, ATakenOfferIsNotBroughtBackAtTheNextStartAnUntakenOneIs) {
    StartVeteran();
    Raise(17);
    Take();
    EXPECT_DOUBLE_EQ(Juice(), 1000000);
    EXPECT_FALSE(Active(Button(17)));
    Raise(18);  // left untaken
    ClosePanel();
    Restart(25 * 60);
    EXPECT_FALSE(Active(Button(17)));
    EXPECT_TRUE(Active(Button(18)));
}

TEST_F(Offers, Offer19TakesFiveTimesToItsFloorAndIsThenHidden) {
    StartVeteran();
    for (int take = 1; take <= 6; ++take) {
        prefs().DeleteKey(keys::LimiteColdTimeKey(19));  // past its cool-down
        Raise(19);
        shop->LimiteAwardOpen(19);
        if (take <= 5) {
            Take();
            EXPECT_EQ(prefs().GetInt(keys::kShop19), take);
        } else {
            // The sixth is refused by the grant itself.
            EXPECT_FALSE(ADAndMoney::Instance()->BuySuccess(19));
            EXPECT_EQ(prefs().GetInt(keys::kShop19), 5);
        }
    }
    EXPECT_DOUBLE_EQ(NumberKey(keys::kShopFruitHp), 0.5);
    EXPECT_FLOAT_EQ(Attribute::attribute14, 0.5f);
    Restart(25 * 60);
    EXPECT_FLOAT_EQ(Attribute::attribute14, 0.5f);
    EXPECT_FALSE(Active(Button(19)));
}

TEST_F(Offers, AnOfferIsGrantedOnlyAsTheOpenPanelShowsItAndOffer20NeverComes) {
    StartVeteran();
    EXPECT_FALSE(ADAndMoney::Instance()->BuySuccess(17));  // no panel open
    Raise(17);
    EXPECT_FALSE(ADAndMoney::Instance()->BuySuccess(18));  // the panel shows 17
    EXPECT_DOUBLE_EQ(Gold(), 0);
    ClosePanel();
    Raise(20);
    EXPECT_FALSE(Active(Button(20)));
    EXPECT_FALSE(prefs().HasKey(keys::LimiteChooseNumKey(20)));
    // Nothing is raised during the tutorial.
    Fresh();
    Start();
    Raise(18);
    EXPECT_FALSE(Active(Button(18)));
}
