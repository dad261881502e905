#include "companions/level_purchase.h"

#include <cmath>

#include "core/keys.h"
#include "game/battle_port.h"
#include "game/currency.h"
#include "game/wallet.h"
#include "platform/engine.h"
#include "platform/prefs.h"

namespace {

// Even at an unlimited walk, the prices outgrow any balance long before this.
constexpr int kMostLevels = 100000;

void Grey(platform::Image* button, double price) {
    if (auto* port = game::BattlePort::Current()) port->ButtonColorChange(button, price, true);
}

}  // namespace

bool PayablePrice(double price) {
    return std::isfinite(price) && price > 0;
}

LevelWalk WalkLevels(double balance, int level, int maxLevels, const std::function<double(int)>& price) {
    LevelWalk w;
    const int most = maxLevels <= 0 ? kMostLevels : maxLevels;
    while (w.levels < most) {
        double p = price(level + w.levels);
        if (!PayablePrice(p) || !(balance >= p)) break;
        balance -= p;
        w.total += p;
        ++w.levels;
    }
    return w;
}

int BuyLevels(int level, int n, const std::function<double(int)>& price, platform::Image* button,
              const std::function<void(int)>& save) {
    const double balance = game::Wallet::Balance(game::Currency::Juice);
    LevelWalk bought;
    if (n <= 0) {
        bought = WalkLevels(balance, level, 0, price);
        if (bought.levels == 0) Grey(button, price(level));
    } else {
        // Each step that cannot be paid asks once; the steps after a shortage cannot be paid
        // either, since the price only rises.
        bought = WalkLevels(balance, level, n, price);
        for (int k = bought.levels; k < n; ++k) Grey(button, price(level + bought.levels));
    }
    if (bought.levels == 0) return 0;
    auto& prefs = platform::Engine::Current().prefs();
    // The juice paid and the levels it bought are one commit.
    platform::Prefs::Transaction tx(prefs);
    if (!game::Wallet::Pay(game::Currency::Juice, bought.total)) return 0;
    save(bought.levels);
    tx.Commit();
    return bought.levels;
}

bool HasJuiceKey() {
    return platform::Engine::Current().prefs().HasKey(keys::kGoldNum);
}
