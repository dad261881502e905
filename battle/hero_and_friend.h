#pragma once

#include <optional>
#include <string>

// The hero's saved record: level, damage per hit at that level, what the next level adds, and
// the next level's price before the cost multiplier.
struct HeroAndFriend {
    int lvNum = 1;
    double damageNum = 0;
    double nextAddNum = 0;
    double needGold = 0;

    // JSON object with the members in declared order, all numbers.
    std::string ToJson() const;
    // nullopt when the text is not such an object.
    static std::optional<HeroAndFriend> FromJson(const std::string& text);
};
