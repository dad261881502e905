#pragma once

// The signals between subsystems. A subsystem raises or listens to these instead of calling
// another's controller; the listener's node bounds its connection.

#include <string>

#include "game/currency.h"
#include "game/signal.h"
#include "platform/vec2.h"

namespace game {

struct Signals {
    // A purchase could not be paid: the shop shows its "need more" notice for the currency.
    Signal<Currency> purchaseShort;
    // A limited offer (17..20) is asked for: the shop raises it if its rules allow.
    Signal<int> offerRequested;
    // The boss leaves unbeaten: escaped (true) when its time ran out, false when given up.
    Signal<bool> bossLeft;
    // The player tapped the battle at a world point on a collider with this tag.
    Signal<platform::Vec2, const std::string&> targetTapped;
    // The level advanced (the new level).
    Signal<int> levelAdvanced;
    // The hero reached a new level by purchase (the new level).
    Signal<int> heroLevelled;
    // The player's server record has new data worth sending.
    Signal<> recordChanged;
    // A rebirth was confirmed (its store changes are made): partners and what they hold reset.
    Signal<> rebirth;
    // A balance changed (the currency and its new balance).
    Signal<Currency, double> balanceChanged;
};

// The process's signals.
Signals& signals();

}  // namespace game
