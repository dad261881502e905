/*
 * Checks that a balance lives in the saved store and that the wallet's own copy does not hide what
 * the store holds. The tests mix Wallet calls with direct writes through prefs(), then compare
 * balances, stored values, notices and signals. Wallet is called statically and works on the store
 * of the engine that the fixture builds for each test. The fixture also replaces the shared
 * signals, so listeners do not carry over between tests.
 */
#include "game/wallet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "core/keys.h"
#include "game/signals.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/notice.h"
#include "platform/prefs.h"

using game::Currency;
using game::Wallet;

namespace {

class WalletTest : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::SetLogToStderr(false);
        // Signals are global, while a listener may capture a test's local variables, as the last
        // test here does with seen. Starting afresh keeps a later test from calling into a
        // variable that is gone.
        game::signals() = game::Signals{};
    }
    void TearDown() override { platform::SetLogToStderr(true); }
    platform::Prefs& prefs() { return engine.prefs(); }
    platform::Engine engine;
};

TEST_F(WalletTest, EachCurrencyIsItsOwnSavedKeyWrittenAsNumberText) {
    Wallet::Add(Currency::Juice, 12.5);
    Wallet::Add(Currency::Gold, 3);
    Wallet::Add(Currency::Ore, 1e16);
    // The key names do not follow the currency names: Juice is kept under kGoldNum and Gold under
    // kResourceNum. Matching them up by name would read one currency's balance as another's.
    EXPECT_EQ(prefs().GetString(keys::kGoldNum), "12.5");
    EXPECT_EQ(prefs().GetString(keys::kResourceNum), "3");
    EXPECT_EQ(prefs().GetString(keys::kStoneNum), "1E+16");
}

// A purchase made straight on the store (as a panel of another subsystem does) followed by a
// coin: the coin adds to what the store holds, so the purchase is not refunded.
TEST_F(WalletTest, AStoreSidePurchaseFollowedByACoinKeepsThePurchase) {
    Wallet::Add(Currency::Juice, 1000);
    prefs().SetString(keys::kGoldNum, "400");  // 600 spent elsewhere
    // The addition starts from the 400 in the store and gives 405; starting from the 1000 the
    // wallet last wrote would give 1005.
    Wallet::Add(Currency::Juice, 5);
    EXPECT_EQ(Wallet::Balance(Currency::Juice), 405);
    EXPECT_EQ(prefs().GetString(keys::kGoldNum), "405");
}

// The wallet keeps the balance it last wrote or read until the store changes; every way the
// store's value can change under it must be seen.
TEST_F(WalletTest, ABalanceReadsWhatTheStoreHoldsAfterAnyChangeToIt) {
    struct Case {
        const char* how;
        std::function<void(platform::Prefs&)> change;
        double expected;
    };
    const Case cases[] = {
        {"written as text", [](platform::Prefs& p) { p.SetString(keys::kGoldNum, "7"); }, 7},
        {"written as a number", [](platform::Prefs& p) { p.SetInt(keys::kGoldNum, 8); }, 8},
        {"deleted", [](platform::Prefs& p) { p.DeleteKey(keys::kGoldNum); }, 0},
        {"everything deleted", [](platform::Prefs& p) { p.DeleteAll(); }, 0},
        {"a purchase rolled back",
         [](platform::Prefs& p) {
             // tx is left without a commit, so the end of its scope undoes the 50: the balance is
             // 150 inside and 100 again afterwards.
             platform::Prefs::Transaction tx(p);
             Wallet::Add(Currency::Juice, 50);
             EXPECT_EQ(Wallet::Balance(Currency::Juice), 150);
         },
         100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        prefs().DeleteAll();
        Wallet::Add(Currency::Juice, 100);
        // The wallet has now written and read 100, so it holds a copy that the change made behind
        // it must turn stale.
        ASSERT_EQ(Wallet::Balance(Currency::Juice), 100);
        c.change(prefs());
        EXPECT_EQ(Wallet::Balance(Currency::Juice), c.expected);
    }
}

TEST_F(WalletTest, PayChecksTheStoredBalanceAtTheMomentOfPurchase) {
    Wallet::Add(Currency::Gold, 10);
    EXPECT_TRUE(Wallet::Pay(Currency::Gold, 10));
    EXPECT_EQ(Wallet::Balance(Currency::Gold), 0);
    EXPECT_FALSE(Wallet::Pay(Currency::Gold, 1));
    // A negative price would raise the balance, and NaN compares false with everything, so a check
    // of balance < price alone would let both through.
    const double bad[] = {-1, std::numeric_limits<double>::infinity(), std::nan("")};
    Wallet::Add(Currency::Gold, 5);
    for (double price : bad) EXPECT_FALSE(Wallet::Pay(Currency::Gold, price)) << price;
    EXPECT_EQ(prefs().GetString(keys::kResourceNum), "5");
}

TEST_F(WalletTest, SmallGrantsToABigBalanceAddUpAsTheyWouldInMemory) {
    // At this size the 15 digits of the saved text move in steps of 10, so 1500000000000003 is
    // written as 1.5E+15. If each grant of 3 began from that text, the balance would never grow;
    // the wallet has to add to the exact value it still holds, which gives 15 more after five
    // grants.
    Wallet::Set(Currency::Juice, 1.5e15);
    for (int i = 0; i < 5; ++i) Wallet::Add(Currency::Juice, 3);
    EXPECT_EQ(Wallet::Balance(Currency::Juice), 1.5e15 + 15);
}

TEST_F(WalletTest, StoredValuesOfOtherKindsAndUnusableTextAreReadSafely) {
    struct Case {
        const char* what;
        void (*store)(platform::Prefs&);
        double balance;
        bool readable;
    };
    const Case cases[] = {
        {"an int", [](platform::Prefs& p) { p.SetInt(keys::kGoldNum, 23); }, 23, true},
        {"text in another form", [](platform::Prefs& p) { p.SetString(keys::kGoldNum, "1e2"); }, 100, true},
        {"empty text", [](platform::Prefs& p) { p.SetString(keys::kGoldNum, ""); }, 0, false},
        {"nan", [](platform::Prefs& p) { p.SetString(keys::kGoldNum, "nan"); }, 0, false},
        {"trailing junk", [](platform::Prefs& p) { p.SetString(keys::kGoldNum, "12abc"); }, 0, false},
        {"negative", [](platform::Prefs& p) { p.SetString(keys::kGoldNum, "-5"); }, 0, false},
        {"infinite", [](platform::Prefs& p) { p.SetString(keys::kGoldNum, "Infinity"); }, 0, false},
    };
    platform::TakeNotices();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        prefs().DeleteKey(keys::kGoldNum);
        c.store(prefs());
        auto before = prefs().Snapshot().at(std::string(keys::kGoldNum));
        EXPECT_EQ(Wallet::Balance(Currency::Juice), c.balance);
        EXPECT_EQ(Wallet::Readable(Currency::Juice), c.readable);
        // 1e9 is more than any balance in the table, so the refusal is expected for the readable
        // values too.
        EXPECT_FALSE(Wallet::Pay(Currency::Juice, 1e9));
        // Reading or a refused purchase never rewrites what is stored.
        EXPECT_EQ(prefs().Snapshot().at(std::string(keys::kGoldNum)), before);
    }
    // The player is told once, on screen, why the counter reads 0.
    auto notices = platform::TakeNotices();
    // Five of the cases are unreadable, yet they share one key and give a single notice. This
    // relies on the queue having been emptied before the loop.
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("goldNum"), std::string::npos);
}

TEST_F(WalletTest, EveryChangeRaisesTheChangedSignalWithTheNewBalance) {
    std::vector<std::pair<Currency, double>> seen;
    // The listener gets the balance after the change, not the amount: adding 7 reports 7, and
    // paying 2 reports 5.
    game::signals().balanceChanged.Connect([&](Currency c, double v) { seen.emplace_back(c, v); });
    Wallet::Add(Currency::Ore, 7);
    Wallet::Pay(Currency::Ore, 2);
    Wallet::Pay(Currency::Ore, 100);  // refused: no change, no signal
    Wallet::Add(Currency::Ore, -3);   // refused
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], std::make_pair(Currency::Ore, 7.0));
    EXPECT_EQ(seen[1], std::make_pair(Currency::Ore, 5.0));
}

}  // namespace
