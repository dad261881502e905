/*
 * Holds the one Signals object, built on first use.
 */
#include "game/signals.h"

namespace game {

Signals& signals() {
    static Signals s;
    return s;
}

}  // namespace game
