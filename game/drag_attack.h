#pragma once

// Drag attack is on while any of its sources is: the bought item, the sign-in buff, the free
// gift, or the player's own switch. One source ending leaves the others on. The player's switch
// can also turn drag attack off while a source is on, until it is pressed again or a source starts.

#include <string_view>

namespace game {

class DragAttack {
  public:
    static inline constexpr std::string_view kBought = "bought";
    static inline constexpr std::string_view kSignIn = "signIn";
    static inline constexpr std::string_view kFreeGift = "freeGift";

    static bool IsOn();
    // Turns a source on or off; a source that starts also lifts the player's "off".
    static void SetSource(std::string_view source, bool on);
    static bool SourceOn(std::string_view source);
    // The player's switch: flips what IsOn shows.
    static void Toggle();
    // No sources and no choice of the player; for tests and a fresh scene.
    static void Reset();
};

}  // namespace game
