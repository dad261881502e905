#pragma once

// The thoughtful scripted player: it plays drag attack on the real battle screen and, once a
// second of play, spends each currency on what raises damage per second (or income) most per unit
// of cost, presses skills when they are ready, sends partners to the tavern, takes the sign-in and
// the elf's box, retries a boss once it can beat it, and takes a rebirth when the stages stall.

#include <functional>
#include <memory>

#include "balance/run_record.h"
#include "balance/strategy.h"

namespace platform {
class HeadlessDriver;
}

namespace balance {

// What the game shows of the player's strength, from the same formulas the game uses.
struct DamageEstimate {
    double hero = 0;      // tap damage a second under drag attack
    double partners = 0;  // all unlocked partners together, a second
};

class SmartPlayer {
  public:
    explicit SmartPlayer(Strategy strategy);
    ~SmartPlayer();
    SmartPlayer(const SmartPlayer&) = delete;
    SmartPlayer& operator=(const SmartPlayer&) = delete;

    // Before the scene loads: the store of a player who finished the tutorial.
    void PrepareStore(platform::HeadlessDriver& d) const;
    // Called before every frame with the seconds played; `seconds` only grows.
    void Play(platform::HeadlessDriver& d, double seconds);

    DamageEstimate Damage() const;
    // The hero's saved level, and the partners and skills unlocked now.
    struct Progress {
        int heroLevel = 1;
        int partners = 0;
        int skills = 0;
    };
    Progress Unlocked(platform::HeadlessDriver& d);
    // Purchases since the last call, summed by kind (taken out of the player).
    std::vector<Purchase> TakePurchases(double minute);
    int Rebirths() const;

  private:
    struct State;
    std::unique_ptr<State> st_;
};

}  // namespace balance
