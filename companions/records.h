#pragma once

// The saved records of a partner and of a skill: one JSON object each, members in declared order.

#include <optional>
#include <string>

namespace platform {
class Prefs;
}

namespace OrvaneData {
struct Skill;
}

// A partner's record, under the partner's table name.
struct FriendInfor {
    bool isBorn = false;
    std::string friendName;
    std::string friendIconStr;  // never filled
    int lvNum = 0;              // counted from 0, shown as lvNum + 1
    double attackNum = 0;
    float attackUpRate = 1;
    double unlockCost = 0;
    float upLevelCostRate = 1;
    bool inMisson = false;  // on a tavern mission

    std::string ToJson() const;
    // nullopt when the text is not such an object.
    static std::optional<FriendInfor> FromJson(const std::string& text);
};

// A skill's record, under the skill's name.
struct SkillInfor {
    bool isUnlock = false;
    int lvNum = 0;  // 1 after the unlock
    int id = 0;
    std::string name;
    std::string description;
    std::string icon;
    int unlockStage = 0;
    int effectNum = 0;
    int basicValue = 0;
    float effectRation = 1;
    float unlockCost = 0;
    float upLevelRotation = 1;
    float duration = 0;
    float coolDownTime = 0;

    // A skill first seen: locked, level 0, the controller's id and copies of the table row.
    static SkillInfor FromTableRow(const OrvaneData::Skill& row, int id);
    std::string ToJson() const;
    static std::optional<SkillInfor> FromJson(const std::string& text);
};

// For scripted runs and benchmarks: every skill's record written unlocked at `level`, lasting
// `seconds` once fired.
void WriteEverySkillUnlocked(platform::Prefs& prefs, int level, float seconds);
