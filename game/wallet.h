#pragma once

// The one wallet: juice, gold and ore. The saved key is the balance itself (there is no second
// copy that could write an old value back over a purchase), so every subsystem that pays or
// grants goes through here, and every change raises balanceChanged for the counters. The exact
// double last written is remembered beside its text, so small grants to a big balance add up
// as they did in memory; a key changed by anyone else is read afresh.

#include "game/currency.h"

namespace platform {
class Prefs;
}

namespace game {

class Wallet {
  public:
    // The balance in the running engine's store. A fresh profile holds 0. A stored value that is
    // not a finite, non-negative number counts as 0 here and is reported once; the key itself is
    // left as it is until the next real change.
    static double Balance(Currency c);
    static double Balance(const platform::Prefs& prefs, Currency c);
    // Whether the stored value is a balance the game can use (absent counts as 0, usable).
    static bool Readable(Currency c);

    // Whether the stored balance covers a price (a price must be finite and not negative).
    static bool CanPay(Currency c, double price);
    // Takes the price off the stored balance at this moment; false (and nothing written) when it
    // does not cover the price. Callers that also write what the price buys open a
    // Prefs::Transaction around both, so a crash keeps neither or both.
    static bool Pay(Currency c, double price);
    // Adds a grant (negative or non-finite amounts are refused).
    static void Add(Currency c, double amount);
    // Sets the balance outright (a new game's starting balances, a rebirth).
    static void Set(Currency c, double value);

    // Raises purchaseShort for the currency: the shop's "need more" notice listens.
    static void ReportShort(Currency c);
};

}  // namespace game
