#include "battle/hero_and_friend.h"

#include <nlohmann/json.hpp>

std::string HeroAndFriend::ToJson() const {
    nlohmann::ordered_json j;
    j["lvNum"] = lvNum;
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
        h.lvNum = j.at("lvNum").get<int>();
        h.damageNum = j.at("damageNum").get<double>();
        h.nextAddNum = j.at("nextAddNum").get<double>();
        h.needGold = j.at("needGold").get<double>();
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
    return h;
}
