#pragma once

// The process-wide switches several subsystems read. Each lives here once; the classes that own
// them by name keep a reference of the same name.

namespace game {

struct Switches {
    // The fruit-fly skill runs: every hero hit spills an extra juice coin.
    static inline bool fruitIsFly = false;
    // Effect sounds play (the settings panel's sound switch; on at every start).
    static inline bool soundEffctPlay = true;
    // Levels per purchase of the hero and skills: N >= 1 buys up to N, 0 or less as many as paid.
    static inline int upLevelNum = 1;
    // The same for partners.
    static inline int friendUpLevelNum = 1;
    // The sum of the unlocked partners' damage per hit.
    static inline double friendDPS = 0;

    // Back to the values of a fresh process; for tests.
    static void Reset() {
        fruitIsFly = false;
        soundEffctPlay = true;
        upLevelNum = 1;
        friendUpLevelNum = 1;
        friendDPS = 0;
    }
};

}  // namespace game
