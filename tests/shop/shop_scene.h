#pragma once

// The real main scene with the shop at hand, on a store kept in a folder so a test can quit and
// start again, with the injected clock.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <unistd.h>

#include "app/register_all.h"
#include "core/attribute.h"
#include "core/keys.h"
#include "core/number_text.h"
#include "game/switches.h"
#include "game/wallet.h"
#include "platform/clock.h"
#include "platform/components.h"
#include "platform/engine.h"
#include "platform/headless.h"
#include "platform/prefs.h"
#include "platform/purchase.h"
#include "platform/scene.h"
#include "shop/ad_and_money.h"
#include "shop/shop_control.h"

class ShopScene : public ::testing::Test {
  public:
    static constexpr const char* kShop = "Canvas/shop/";
    static constexpr const char* kPanels = "Canvas/shop/panels/";

    void SetUp() override {
        Attribute::ResetToStartValues();
        game::Switches::Reset();
        auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = std::filesystem::temp_directory_path() /
              ("quillast-shop-" + std::to_string(::getpid()) + "-" + info->test_suite_name() + "-" + info->name());
        std::filesystem::remove_all(dir);
    }
    void TearDown() override {
        driver.reset();
        std::filesystem::remove_all(dir);
    }

    // Starts the game at a local time; before() may write the store before the scene loads.
    void Start(const std::string& at = "2026-01-05 09:00:00",
               const std::function<void(platform::Prefs&)>& before = {}) {
        driver.reset();
        Attribute::ResetToStartValues();
        platform::HeadlessDriver::Options o;
        o.dataDir = dir;
        o.startTime = at;
        o.step = step;
        o.registerTypes = [](platform::Registry& r) { app::RegisterAll(r); };
        driver = std::make_unique<platform::HeadlessDriver>(std::move(o));
        if (before) before(prefs());
        driver->LoadScene("main");
        driver->RunFrames(2);
        shop = driver->engine().scenes().FindBehaviour<ShopControl>();
        ASSERT_NE(shop, nullptr);
    }
    // Forgets the store: the next Start is a new player.
    void Fresh() {
        driver.reset();
        std::filesystem::remove_all(dir);
    }
    // A player past the tutorial (offers, the off-line award and the free gift are on).
    static void Veteran(platform::Prefs& p) {
        p.SetInt(keys::kTeacherOver, 1);
        p.SetInt(keys::kTeacherOver3, 1);
    }
    void StartVeteran(const std::string& at = "2026-01-05 09:00:00",
                      const std::function<void(platform::Prefs&)>& more = {}) {
        Start(at, [&](platform::Prefs& p) {
            Veteran(p);
            if (more) more(p);
        });
    }
    // Quits and starts again after some minutes away.
    void Restart(double minutesAway, const std::function<void(platform::Prefs&)>& before = {}) {
        auto later = driver->clock().Now() +
                     std::chrono::duration_cast<std::chrono::system_clock::duration>(
                         std::chrono::duration<double>(minutesAway * 60));
        Start(platform::FormatDateTime(later), before);
    }

    platform::Prefs& prefs() { return driver->engine().prefs(); }
    bool Active(const std::string& path) { return driver->IsActive(path); }
    std::string Label(const std::string& path) { return driver->LabelText(path); }
    double Juice() { return game::Wallet::Balance(game::Currency::Juice); }
    double Gold() { return game::Wallet::Balance(game::Currency::Gold); }
    double Ore() { return game::Wallet::Balance(game::Currency::Ore); }
    double NumberKey(std::string_view key) { return Tools::ParseDouble(prefs().GetString(key)); }
    std::string Item(int id) { return shop->ItemName(id); }

    platform::LocalPurchase& Store() {
        return dynamic_cast<platform::LocalPurchase&>(driver->engine().purchases());
    }
    // Opens the shop from the tab bar and brings the item's slot into view.
    std::string OpenSlot(int id) {
        CloseNotice();  // the player closes the last purchase's notice first
        std::string panel = std::string(kPanels) + "shopPanel";
        if (Active(panel)) {
            EXPECT_TRUE(driver->PressButton(panel + "/box/closeButton"));
        }
        EXPECT_TRUE(driver->PressButton("Canvas/tabBar/shopTab"));
        std::string content = std::string(kPanels) + "shopPanel/box/view/content";
        std::string slot = content + "/" + std::to_string(id);
        int index = 0;
        for (std::size_t i = 0; i < shop->shopArray.size(); ++i)
            if (shop->shopArray[i]->name() == std::to_string(id)) index = static_cast<int>(i);
        driver->Get(content).rect().anchoredPosition.y = static_cast<float>(index * 150);
        driver->RunFrames(1);
        return slot;
    }
    // Buys an item with the shop's own buttons and confirms; false when its slot is sold out
    // (the press does not reach the button).
    bool BuyInShop(int id) {
        std::string slot = OpenSlot(id);
        if (!driver->PressButton(slot + "/shopbg/buy")) return false;
        EXPECT_TRUE(Active(std::string(kPanels) + "purchaseConfirm/panel")) << id;
        EXPECT_TRUE(driver->PressButton(std::string(kPanels) + "purchaseConfirm/panel/box/confirm"));
        return true;
    }
    // The success notice, when shown, is closed by a press (a card's first daily award is
    // collected).
    bool CloseNotice() {
        std::string daily = std::string(kPanels) + "everdayAward";
        if (Active(daily)) {
            EXPECT_TRUE(driver->PressButton(daily + "/bg/confirm"));
        }
        std::string notice = std::string(kPanels) + "buySuccess";
        if (!Active(notice)) return false;
        EXPECT_TRUE(driver->PressButton(notice));
        return true;
    }
    void RunMinutes(double minutes) { driver->RunSeconds(minutes * 60 + 0.5); }

    double step = 1.0 / 60;  // long countdowns run on coarser frames
    std::filesystem::path dir;
    std::unique_ptr<platform::HeadlessDriver> driver;
    ShopControl* shop = nullptr;
};
