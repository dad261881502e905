#pragma once

namespace platform {
class Registry;
}

// The leaderboard panel's behaviour and buttons.
void RegisterOnline(platform::Registry& registry);
