#pragma once

// Things the player must be told that happen outside the game's own flow (part of the save
// could not be read). A posted notice is written to stderr and to the log at once, and kept
// until the game takes it to show on screen. Safe to call from any thread.

#include <string>
#include <vector>

namespace platform {

void PostNotice(std::string text);
// The notices not yet taken, oldest first; taking them empties the queue.
std::vector<std::string> TakeNotices();
// Whether any notice waits to be shown.
bool HasNotices();

}  // namespace platform
