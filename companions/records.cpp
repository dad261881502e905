/*
 * Converts partner and skill records to JSON text and back, and builds a new skill record from a
 * row of the skill table. Both FromJson methods go through Parse, which deals with malformed text,
 * and Read, which fetches one member at a time; a level check follows before the record is handed
 * out. ToJson and FromJson must agree on the member names, so a rename has to be made on both
 * sides, and text saved under the old name then no longer loads.
 */
#include "companions/records.h"

#include <limits>

#include <nlohmann/json.hpp>

#include "core/data_tables.h"
#include "core/saved_value.h"
#include "platform/prefs.h"

namespace {

// An overflowed number is written by JSON as null; it reads back as infinity so the record stays
// readable.
template <typename T>
void Read(const nlohmann::json& j, std::string_view key, T& out) {
    // at() throws when the member is absent, and Parse turns that into nullopt. Adding a member
    // therefore makes earlier saved text unreadable unless it gets a fallback.
    const auto& v = j.at(key);
    if constexpr (std::is_floating_point_v<T>) {
        // Only floating-point members accept null. For an int, bool or string the get below throws
        // and the whole record is refused.
        if (v.is_null()) {
            out = std::numeric_limits<T>::infinity();
            return;
        }
    }
    out = v.get<T>();
}

// Runs read over a parsed object; nullopt when the text is no object or a member is missing or
// of the wrong kind.
template <typename R, typename F>
std::optional<R> Parse(const std::string& text, F&& read) {
    // The false turns off parse exceptions, so malformed text yields a discarded value. The object
    // test also refuses well-formed text such as 5 or [1].
    auto j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    R r;
    try {
        read(j, r);
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
    return r;
}

}  // namespace

std::string FriendInfor::ToJson() const {
    // ordered_json keeps members in the order they are added; plain json would sort them by name.
    nlohmann::ordered_json j;
    j["isBorn"] = isBorn;
    j["friendName"] = friendName;
    j["friendIconStr"] = friendIconStr;
    j[keys::kLevelMember] = lvNum;
    j["attackNum"] = attackNum;
    j["attackUpRate"] = attackUpRate;
    j["unlockCost"] = unlockCost;
    j["upLevelCostRate"] = upLevelCostRate;
    j["inMisson"] = inMisson;
    return j.dump();
}

std::optional<FriendInfor> FriendInfor::FromJson(const std::string& text) {
    auto rec = Parse<FriendInfor>(text, [](const nlohmann::json& j, FriendInfor& r) {
        Read(j, "isBorn", r.isBorn);
        Read(j, "friendName", r.friendName);
        Read(j, "friendIconStr", r.friendIconStr);
        Read(j, keys::kLevelMember, r.lvNum);
        Read(j, "attackNum", r.attackNum);
        Read(j, "attackUpRate", r.attackUpRate);
        Read(j, "unlockCost", r.unlockCost);
        Read(j, "upLevelCostRate", r.upLevelCostRate);
        Read(j, "inMisson", r.inMisson);
    });
    // A level no price reaches (2147483647) is no record the game wrote.
    if (rec && !saved::RecordLevel(keys::kPartnerRecord, rec->lvNum)) return std::nullopt;
    return rec;
}

// The id comes from the caller, not from the row. The other values are copied, so a saved record
// keeps them even when the table changes later.
SkillInfor SkillInfor::FromTableRow(const OrvaneData::Skill& row, int id) {
    SkillInfor r;
    r.isUnlock = false;
    r.lvNum = 0;
    r.id = id;
    r.name = row.name;
    r.description = row.description;
    r.icon = row.icon;
    r.unlockStage = row.unlockStage;
    r.effectNum = row.effectNum;
    r.basicValue = row.basicValue;
    r.effectRation = row.effectRation;
    r.unlockCost = row.unlockCost;
    r.upLevelRotation = row.upLevelRotation;
    r.duration = row.duration;
    r.coolDownTime = row.coolDownTime;
    return r;
}

std::string SkillInfor::ToJson() const {
    nlohmann::ordered_json j;
    j["isUnlock"] = isUnlock;
    j[keys::kLevelMember] = lvNum;
    j["id"] = id;
    j["name"] = name;
    j["description"] = description;
    j["icon"] = icon;
    j["unlockStage"] = unlockStage;
    j["effectNum"] = effectNum;
    j["basicValue"] = basicValue;
    j["effectRation"] = effectRation;
    j["unlockCost"] = unlockCost;
    j["upLevelRotation"] = upLevelRotation;
    j["duration"] = duration;
    j["coolDownTime"] = coolDownTime;
    return j.dump();
}

std::optional<SkillInfor> SkillInfor::FromJson(const std::string& text) {
    auto rec = Parse<SkillInfor>(text, [](const nlohmann::json& j, SkillInfor& r) {
        Read(j, "isUnlock", r.isUnlock);
        Read(j, keys::kLevelMember, r.lvNum);
        Read(j, "id", r.id);
        Read(j, "name", r.name);
        Read(j, "description", r.description);
        Read(j, "icon", r.icon);
        Read(j, "unlockStage", r.unlockStage);
        Read(j, "effectNum", r.effectNum);
        Read(j, "basicValue", r.basicValue);
        Read(j, "effectRation", r.effectRation);
        Read(j, "unlockCost", r.unlockCost);
        Read(j, "upLevelRotation", r.upLevelRotation);
        Read(j, "duration", r.duration);
        Read(j, "coolDownTime", r.coolDownTime);
    });
    // A refused level gives the same nullopt as bad text, which SkillControl::Start answers with a
    // fresh, locked record.
    if (rec && !saved::RecordLevel(keys::kSkillRecord, rec->lvNum)) return std::nullopt;
    return rec;
}

void WriteEverySkillUnlocked(platform::Prefs& prefs, int level, float seconds) {
    auto table = OrvaneData::LoadTable<OrvaneData::SkillManager>("Skill");
    for (const auto& row : table->skillArray) {
        // Built anew from the table, so a record already saved under this name is replaced, not
        // merged.
        SkillInfor r = SkillInfor::FromTableRow(row, row.id);
        r.isUnlock = true;
        r.lvNum = level;
        r.duration = seconds;
        prefs.SetString(row.name, r.ToJson());
    }
}
