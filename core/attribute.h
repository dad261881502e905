#pragma once

// The global stat sheet: process-wide multipliers, chances and bonuses that every damage, price,
// reward and time computation reads. The lasting part lives in the "Attribute..." store keys;
// AttributeRead rebuilds the sheet from them.

namespace platform {
class Prefs;
}

class Attribute {
  public:
    static double attribute1;   // hero tap damage multiplier
    static float attribute2;    // hero critical chance, percent
    static double attribute3;   // hero critical extra multiplier
    static float attribute4;    // hero level price multiplier
    static float attribute5;    // skill price multiplier
    static float attribute6;    // skill cooldown multiplier
    static double attribute7;   // partner damage multiplier
    static float attribute8;    // partner critical chance, percent
    static double attribute9;   // partner critical extra multiplier
    static double attribute10;  // partner attack speed bonus
    static float attribute11;   // partner price multiplier
    static double attribute12;  // juice gain multiplier
    static double attribute13;  // rebirth gold multiplier
    static float attribute14;   // fruit hit-point multiplier
    static double attribute15;  // off-line reward multiplier
    static float attribute19;   // tavern mission time multiplier
    static double attribute20;  // reward-box coin multiplier
    static float attribute21;   // instant-kill chance, fraction 0..1
    static double attribute22;  // tavern ore multiplier
    static bool attribute26;    // permanent drag attack bought

    // Rebuilds the sheet from the running engine's store.
    static void AttributeRead();
    // The same from a given store. A stored text that is not a number is skipped as if the key
    // were absent, with a log line naming the key.
    static void AttributeRead(const platform::Prefs& prefs);

    // Back to the values before the first read (a fresh process); for tests and a new game.
    static void ResetToStartValues();
};
