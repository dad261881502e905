#pragma once

// The few commands of the battle that other subsystems need: partners, skills and the elf's box
// hit the target and spill coins, rebirth restarts the stages. The battle controller registers
// itself at creation; with no battle (a test of a subsystem alone) Current() is null.

#include "platform/vec2.h"

namespace platform {
struct Image;
}

namespace game {

class BattlePort {
  public:
    virtual ~BattlePort() = default;

    // The one damage entry: value < 0 is a hero hit, value >= 0 that much damage (a partner, a
    // bullet, a skill); isShow shows a damage number.
    virtual void Hit(double value, bool isShow) = 0;
    // The current level (stage).
    virtual int Level() const = 0;
    // The hero's base damage per hit (before the stat sheet).
    virtual double HeroDamage() const = 0;
    // Where the current target stands, in world units.
    virtual platform::Vec2 TargetPosition() const = 0;
    // Whether a boss is being fought.
    virtual bool BossFight() const = 0;
    // Spills one juice coin worth value from the target.
    virtual void LaunchCoin(double value) = 0;
    // The same from another place (the elf's box), falling with its own gravity scale.
    virtual void LaunchCoinFrom(platform::Vec2 from, double value, float gravityScale) = 0;
    // The factor of the fruit-fly skill's coin.
    virtual void SetFruitFlyFactor(double factor) = 0;
    // The level formulas (0 hero damage .. 7 juice after rebirth).
    virtual double Formula(int whichNum, int levelNum) = 0;
    // Starts again at a level as for a new level (rebirth): the boss state, countdown and kill
    // count reset, the first fruit of that level, the hero record and labels read again; coins
    // still out are put away unpaid.
    virtual void RestartAt(int level) = 0;
    // The hero record or balances were changed from outside: labels and previews refresh.
    virtual void Refresh() = 0;
    // The greyed-price registry: the button image stays grey until the juice balance covers the
    // price (a second call for the same image only moves its price). With isGift a shortage also
    // asks for the juice offer and the "need more" notice.
    virtual void ButtonColorChange(platform::Image* image, double price, bool isGift) = 0;
    // Forgets every greyed button (rebirth), making them white again.
    virtual void ClearGreyed() = 0;

    static BattlePort* Current();
    static void Set(BattlePort* port);
    // Clears the port only if it is still this one.
    static void Clear(BattlePort* port);
};

}  // namespace game
