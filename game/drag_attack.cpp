/*
 * Works out whether drag attack is on from a set of running sources and a choice of the player
 * that overrides them, both kept in one process-wide state.
 */
#include "game/drag_attack.h"

#include <set>
#include <string>

namespace game {

namespace {

enum class PlayerChoice { None, On, Off };

struct State {
    std::set<std::string, std::less<>> sources;
    PlayerChoice choice = PlayerChoice::None;
};

State& state() {
    static State s;
    return s;
}

}  // namespace

bool DragAttack::IsOn() {
    const State& s = state();
    if (s.choice == PlayerChoice::On) return true;
    if (s.choice == PlayerChoice::Off) return false;
    return !s.sources.empty();
}

void DragAttack::SetSource(std::string_view source, bool on) {
    State& s = state();
    if (on) {
        // Only a source that was not yet in the set lifts Off; repeating a running one leaves the
        // player's choice alone.
        if (s.sources.emplace(source).second && s.choice == PlayerChoice::Off) s.choice = PlayerChoice::None;
    } else {
        auto it = s.sources.find(source);
        if (it != s.sources.end()) s.sources.erase(it);
    }
}

bool DragAttack::SourceOn(std::string_view source) {
    return state().sources.count(source) > 0;
}

void DragAttack::Toggle() {
    State& s = state();
    bool wasOn = IsOn();
    bool sourcesOn = !s.sources.empty();
    // The choice goes back to None wherever the sources alone already give the wanted result, so
    // sources that start or end later count again.
    if (wasOn)
        s.choice = sourcesOn ? PlayerChoice::Off : PlayerChoice::None;
    else
        s.choice = sourcesOn ? PlayerChoice::None : PlayerChoice::On;
}

void DragAttack::Reset() {
    state() = State{};
}

}  // namespace game
