#pragma once

#include <string_view>

namespace game {

// The three balances: juice (fruits drop it; hero, partners, skills), gold (village, tavern,
// smithy; rebirth pays it) and ore (missions pay it; equipment costs it).
enum class Currency { Juice = 0, Gold = 1, Ore = 2 };

inline constexpr Currency kCurrencies[] = {Currency::Juice, Currency::Gold, Currency::Ore};

// The saved key of a balance.
std::string_view BalanceKey(Currency c);

}  // namespace game
