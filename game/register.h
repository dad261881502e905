#pragma once

namespace platform {
class Registry;
}

// The game tier's part of a new game: its signals, drag attack and reward hooks start fresh for the engine
// being set up (the switches are the process's, as the purchase size chosen earlier in a run).
void RegisterGame(platform::Registry& r);
