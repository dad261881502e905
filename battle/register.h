#pragma once

namespace platform {
class Registry;
}

// The battle screen's behaviours and button handlers.
void RegisterBattle(platform::Registry& r);
