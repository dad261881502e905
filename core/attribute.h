#pragma once

// The global stat sheet: process-wide multipliers, chances and bonuses that every damage, price,
// reward and time computation reads. The lasting part lives in the "Attribute..." store keys;
// AttributeRead rebuilds the sheet from them.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class Prefs;
}

// One change a source or a boost makes to a field of the sheet, by the field's number (1..22).
struct StatTerm {
    enum class Op { Multiply, Add, AtMost, AtLeast };
    int attribute = 0;
    Op op = Op::Multiply;
    double value = 1;
};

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

    // Back to the values before the first read (a fresh process), with no sources or boosts;
    // for tests and a new game.
    static void ResetToStartValues();

    // A permanent source beside the sheet's own keys: at every rebuild it reads its own keys and
    // gives its terms, applied after the keys, sources in name order. An empty function removes it.
    using Source = std::function<std::vector<StatTerm>(const platform::Prefs&)>;
    static void SetSource(const std::string& name, Source source);

    // A timed boost (a skill, a sign-in buff, a shop buff): its terms are applied after the sources
    // at every rebuild while it runs, so a rebuild never drops it and its end restores the exact
    // value without it. Starting a running boost again or ending one that is not running changes
    // nothing. Both rebuild the sheet from the running engine's store.
    static void StartBoost(const std::string& id, std::vector<StatTerm> terms);
    static void EndBoost(std::string_view id);
    static bool BoostRunning(std::string_view id);
    // The product of the running boosts' factors on a field (1 when none multiplies it), so a
    // reader can tell the lasting value from what a boost adds for a while.
    static double BoostFactor(int attribute);
};
