#include "battle/hero_and_friend.h"

#include <limits>

#include <nlohmann/json.hpp>

#include "core/saved_value.h"

namespace {

// Far up the levels a price overflows to infinity, which the JSON writer can only put down as
// null. Reading that null back as infinity keeps the record (and the hero's level) readable.
double NumberOrInfinity(const nlohmann::json& j, const char* key) {
    const auto& v = j.at(key);
    if (v.is_null()) return std::numeric_limits<double>::infinity();
    return v.get<double>();
}

}  // namespace

std::string HeroAndFriend::ToJson() const {
    nlohmann::ordered_json j;
    j[keys::kLevelMember] = lvNum;
    j["damageNum"] = damageNum;
    j["nextAddNum"] = nextAddNum;
    j["needGold"] = needGold;
    return j.dump();
}

std::optional<HeroAndFriend> HeroAndFriend::FromJson(const std::string& text) {
    auto j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    HeroAndFriend h;
    try {
        // A level no formula reaches (1e10, 2147483647) would hang the price walk or overflow.
        const auto& lv = j.at(keys::kLevelMember);
        auto level = lv.is_number() ? saved::RecordLevel(*saved::RuleFor(keys::kHeroInfor), lv.get<double>())
                                    : std::nullopt;
        if (!level) return std::nullopt;
        h.lvNum = *level;
        h.damageNum = NumberOrInfinity(j, "damageNum");
        h.nextAddNum = NumberOrInfinity(j, "nextAddNum");
        h.needGold = NumberOrInfinity(j, "needGold");
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
    return h;
}
