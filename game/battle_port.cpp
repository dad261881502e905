/*
 * Keeps one process-wide, non-owning pointer to the battle in play, so a port has to be cleared
 * before it is destroyed.
 */
#include "game/battle_port.h"

namespace game {

namespace {
BattlePort* current = nullptr;
}

BattlePort* BattlePort::Current() {
    return current;
}

void BattlePort::Set(BattlePort* port) {
    current = port;
}

void BattlePort::Clear(BattlePort* port) {
    if (current == port) current = nullptr;
}

}  // namespace game
