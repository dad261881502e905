#pragma once

// Every key the game keeps in the preferences store. Code never spells a key inline: it takes
// the constant from here, or one of the helpers below for keys that are built from a name or a
// number, so a typo becomes a compile error instead of a lost save.

#include <array>
#include <string>
#include <string_view>

namespace keys {

// How a key's value is kept in the store.
enum class Form {
    Int,            // the store's int entry
    Float,          // the store's float entry
    NumberText,     // a double (or float) written as number text
    DateTimeText,   // local "YYYY-MM-DD HH:MM:SS"
    ShortDateText,  // local "YYYY-MM-DD"
    RecordJson,     // one record as a JSON object
    Presence,       // only whether the key exists matters (an int 0/1 is stored)
    Text,           // free text typed or received
};

// Balances: juice, gold, ore.
inline constexpr std::string_view kGoldNum = "goldNum";
inline constexpr std::string_view kResourceNum = "resourceNum";
inline constexpr std::string_view kStoneNum = "stoneNum";

// Battle progress and records.
inline constexpr std::string_view kLevelNum = "levelNum";
inline constexpr std::string_view kMaxLevelNum = "maxlevelNum";
inline constexpr std::string_view kMaxFruit = "maxfruit";
inline constexpr std::string_view kMaxGold = "maxgold";
inline constexpr std::string_view kBigImageNumStr = "bigimagenumstr";
inline constexpr std::string_view kOutlineAwardTime = "outlineAwardTime";
inline constexpr std::string_view kGameBeginTime = "gameBeginTime";
inline constexpr std::string_view kTotalGameTime = "totalGameTime";
// The latest wall-clock time the game has seen, so a clock moved back is noticed.
inline constexpr std::string_view kLastSeenTime = "lastSeenTime";

// Hero.
inline constexpr std::string_view kHeroInfor = "heroInfor";
inline constexpr std::string_view kHeroMaxDps = "heroMaxDps";
inline constexpr std::string_view kHeroMaxLevel = "heroMaxLevel";

// Stat sheet.
inline constexpr std::string_view kAttribute1 = "Attribute1";
inline constexpr std::string_view kAttribute1_2 = "Attribute1_2";
inline constexpr std::string_view kAttribute2 = "Attribute2";
inline constexpr std::string_view kAttribute3 = "Attribute3";
inline constexpr std::string_view kAttribute4 = "Attribute4";
inline constexpr std::string_view kAttribute5 = "Attribute5";
inline constexpr std::string_view kAttribute6 = "Attribute6";
inline constexpr std::string_view kAttribute7 = "Attribute7";
inline constexpr std::string_view kAttribute7_2 = "Attribute7_2";
inline constexpr std::string_view kAttribute8 = "Attribute8";
inline constexpr std::string_view kAttribute9 = "Attribute9";
inline constexpr std::string_view kAttribute10 = "Attribute10";
inline constexpr std::string_view kAttribute11 = "Attribute11";
inline constexpr std::string_view kAttribute12 = "Attribute12";
inline constexpr std::string_view kAttribute12_2 = "Attribute12_2";
inline constexpr std::string_view kAttribute12_3 = "Attribute12_3";
inline constexpr std::string_view kAttribute13 = "Attribute13";
inline constexpr std::string_view kAttribute13_2 = "Attribute13_2";
inline constexpr std::string_view kAttribute13_3 = "Attribute13_3";
inline constexpr std::string_view kAttribute14 = "Attribute14";
inline constexpr std::string_view kAttribute15 = "Attribute15";
inline constexpr std::string_view kAttribute16 = "Attribute16";
inline constexpr std::string_view kAttribute19 = "Attribute19";
inline constexpr std::string_view kAttribute19_1 = "Attribute19_1";
inline constexpr std::string_view kAttribute20 = "Attribute20";
inline constexpr std::string_view kAttribute21 = "attribute21";  // the one lower-case key
inline constexpr std::string_view kAttribute22 = "Attribute22";
inline constexpr std::string_view kAttribute22_2 = "Attribute22_2";
inline constexpr std::string_view kAttribute26 = "Attribute26";

// Village buildings (levels 0..100) and the altar (0..10), in building order 0..6.
inline constexpr std::string_view kVillageHead = "villagehead";
inline constexpr std::string_view kBank = "bank";
inline constexpr std::string_view kBellTower = "belltower";
inline constexpr std::string_view kFarm = "farm";
inline constexpr std::string_view kResearch = "reaearch";
inline constexpr std::string_view kWarehouse = "warhourse";
inline constexpr std::string_view kPlant = "plante";
inline constexpr std::string_view kAltar = "altar";

// Tavern and smithy.
inline constexpr std::string_view kBarLevelNum = "barLevelNum";
inline constexpr std::string_view kMissionControlArray = "MissionConrolArray";
inline constexpr std::string_view kSmithyLevelNum = "smithylevelNum";
inline constexpr std::string_view kEquiptArray = "equiptArray";

// Rebirth.
inline constexpr std::string_view kMaxResourNumm = "maxresournumm";
inline constexpr std::string_view kZhuanShengNum = "zhuanshengnum";
inline constexpr std::string_view kZhuanShengOver = "zhuanShengOver";

// Daily sign-in.
inline constexpr std::string_view kQianDaoNum = "qiandaonum";
inline constexpr std::string_view kQianDaoTime = "qiandaotime";
inline constexpr std::string_view kQianDaoPrefix = "qianDao";  // + tile 1..5

// Shop and timed gifts.
inline constexpr std::string_view kCountSuffix = "count";
inline constexpr std::string_view kTimeSuffix = "time";
inline constexpr std::string_view kTotalTimeSuffix = "totaltime";
inline constexpr std::string_view kLimiteChooseNumPrefix = "limiteChooseNum";
inline constexpr std::string_view kLimiteColdTimePrefix = "limiteColdTime";
inline constexpr std::string_view kShowLimiteButtonTimePrefix = "showlimiteButtonTime";
inline constexpr std::string_view kBylPrefix = "byl";
inline constexpr std::string_view kShop19 = "shop19";
inline constexpr std::string_view kShop20 = "shop20";
inline constexpr std::string_view kEverDayAward = "EverDayAward";
inline constexpr std::string_view kEverDayAwardTime = "EverDayAwardtime";
// The card's daily award shown and not yet collected: it waits, across a quit, until collected.
inline constexpr std::string_view kEverDayAwardPending = "everDayAwardPending";
inline constexpr std::string_view kFreeGiftTime = "freeGiftTime";
inline constexpr std::string_view kNewHand = "newHand";
// The shop's permanent bonuses on stats that other parts of the game also write: each is a factor
// of its own, applied over the stat sheet's keys.
inline constexpr std::string_view kShopHeroDamage = "shopHeroDamage";        // item 5, x2 a purchase
inline constexpr std::string_view kShopPartnerDamage = "shopPartnerDamage";  // item 6, x2 a purchase
inline constexpr std::string_view kShopJuiceGain = "shopJuiceGain";          // item 7, 2, 3, 4 ...
inline constexpr std::string_view kShopRebirthGold = "shopRebirthGold";      // item 8, 2, 3, 4 ...
inline constexpr std::string_view kShopFruitHp = "shopFruitHp";              // offer 19, 0.9, 0.8 ...
// The off-line award measured at a start and not yet collected: its juice and the minutes away.
inline constexpr std::string_view kOfflineAwardPending = "offlineAwardPending";
inline constexpr std::string_view kOfflineAwardMinutes = "offlineAwardMinutes";
// Offers 17 and 18 taken (their id), so a start does not bring the button back.
inline constexpr std::string_view kOfferTakenPrefix = "offerTaken";

// Tutorial.
inline constexpr std::string_view kTeacher = "teacher";
inline constexpr std::string_view kTeacherOver = "teacherOver";
inline constexpr std::string_view kTeacherOver2 = "teacherOver2";
inline constexpr std::string_view kTeacherOver3 = "teacherOver3";

// Settings and server.
inline constexpr std::string_view kMusic = "音乐";
inline constexpr std::string_view kSoundEffect = "音效";
inline constexpr std::string_view kPlayHeadImageNum = "playHeadImageNum";
inline constexpr std::string_view kPlayName = "playname";
inline constexpr std::string_view kPlayID = "playID";
// The frame-rate cap the player chose, 60 or 30.
inline constexpr std::string_view kFrameRateCap = "frameRateCap";
// Reduced motion (1 on): no screen shake, no tap flashes, fewer particles.
inline constexpr std::string_view kReducedMotion = "reducedMotion";
// The text-size step 0 (normal), 1 (large), 2 (larger).
inline constexpr std::string_view kTextSizeStep = "textSizeStep";
// The record token the server hands out with a new record; every update carries it.
inline constexpr std::string_view kPlayToken = "playToken";

// Keys built from a name or a number.

// A partner's record lives under its table name; a skill's record under the skill's name.
inline std::string PartnerKey(std::string_view partnerName) {
    return std::string(partnerName);
}
inline std::string SkillKey(std::string_view skillName) {
    return std::string(skillName);
}
// Remaining cooldown seconds of a skill: its name followed by its controller id.
inline std::string SkillCoolDownKey(std::string_view skillName, int id) {
    return std::string(skillName) + std::to_string(id);
}
// Remaining buff minutes of sign-in tile 1..5.
inline std::string QianDaoKey(int tile) {
    return std::string(kQianDaoPrefix) + std::to_string(tile);
}
// Shop item keys: the item's name followed by "count", "time" or "totaltime".
inline std::string ShopCountKey(std::string_view itemName) {
    return std::string(itemName) + std::string(kCountSuffix);
}
inline std::string ShopTimeKey(std::string_view itemName) {
    return std::string(itemName) + std::string(kTimeSuffix);
}
inline std::string ShopTotalTimeKey(std::string_view itemName) {
    return std::string(itemName) + std::string(kTotalTimeSuffix);
}
// Limited offers 17..20.
inline std::string LimiteChooseNumKey(int id) {
    return std::string(kLimiteChooseNumPrefix) + std::to_string(id);
}
inline std::string LimiteColdTimeKey(int id) {
    return std::string(kLimiteColdTimePrefix) + std::to_string(id);
}
inline std::string ShowLimiteButtonTimeKey(int id) {
    return std::string(kShowLimiteButtonTimePrefix) + std::to_string(id);
}
inline std::string BylKey(int id) {
    return std::string(kBylPrefix) + std::to_string(id);
}
inline std::string OfferTakenKey(int id) {
    return std::string(kOfferTakenPrefix) + std::to_string(id);
}

// The fixed keys with their forms, for round-trip checks and tools that list a save.
struct KeyInfo {
    std::string_view name;
    Form form;
};

inline constexpr std::array kFixedKeys = {
    KeyInfo{kGoldNum, Form::NumberText},
    KeyInfo{kResourceNum, Form::NumberText},
    KeyInfo{kStoneNum, Form::NumberText},
    KeyInfo{kLevelNum, Form::Int},
    KeyInfo{kMaxLevelNum, Form::Int},
    KeyInfo{kMaxFruit, Form::NumberText},
    KeyInfo{kMaxGold, Form::NumberText},
    KeyInfo{kBigImageNumStr, Form::Int},
    KeyInfo{kOutlineAwardTime, Form::DateTimeText},
    KeyInfo{kGameBeginTime, Form::DateTimeText},
    KeyInfo{kTotalGameTime, Form::NumberText},
    KeyInfo{kLastSeenTime, Form::DateTimeText},
    KeyInfo{kHeroInfor, Form::RecordJson},
    KeyInfo{kHeroMaxDps, Form::NumberText},
    KeyInfo{kHeroMaxLevel, Form::Int},
    KeyInfo{kAttribute1, Form::NumberText},
    KeyInfo{kAttribute1_2, Form::NumberText},
    KeyInfo{kAttribute2, Form::NumberText},
    KeyInfo{kAttribute3, Form::NumberText},
    KeyInfo{kAttribute4, Form::NumberText},
    KeyInfo{kAttribute5, Form::NumberText},
    KeyInfo{kAttribute6, Form::Float},
    KeyInfo{kAttribute7, Form::NumberText},
    KeyInfo{kAttribute7_2, Form::NumberText},
    KeyInfo{kAttribute8, Form::NumberText},
    KeyInfo{kAttribute9, Form::NumberText},
    KeyInfo{kAttribute10, Form::NumberText},
    KeyInfo{kAttribute11, Form::NumberText},
    KeyInfo{kAttribute12, Form::NumberText},
    KeyInfo{kAttribute12_2, Form::NumberText},
    KeyInfo{kAttribute12_3, Form::NumberText},
    KeyInfo{kAttribute13, Form::NumberText},
    KeyInfo{kAttribute13_2, Form::NumberText},
    KeyInfo{kAttribute13_3, Form::NumberText},
    KeyInfo{kAttribute14, Form::NumberText},
    KeyInfo{kAttribute15, Form::NumberText},
    KeyInfo{kAttribute16, Form::Int},
    KeyInfo{kAttribute19, Form::NumberText},
    KeyInfo{kAttribute19_1, Form::Float},
    KeyInfo{kAttribute20, Form::NumberText},
    KeyInfo{kAttribute21, Form::Float},
    KeyInfo{kAttribute22, Form::NumberText},
    KeyInfo{kAttribute22_2, Form::NumberText},
    KeyInfo{kAttribute26, Form::Int},
    KeyInfo{kVillageHead, Form::Int},
    KeyInfo{kBank, Form::Int},
    KeyInfo{kBellTower, Form::Int},
    KeyInfo{kFarm, Form::Int},
    KeyInfo{kResearch, Form::Int},
    KeyInfo{kWarehouse, Form::Int},
    KeyInfo{kPlant, Form::Int},
    KeyInfo{kAltar, Form::Int},
    KeyInfo{kBarLevelNum, Form::Int},
    KeyInfo{kMissionControlArray, Form::RecordJson},
    KeyInfo{kSmithyLevelNum, Form::Int},
    KeyInfo{kEquiptArray, Form::RecordJson},
    KeyInfo{kMaxResourNumm, Form::NumberText},
    KeyInfo{kZhuanShengNum, Form::Int},
    KeyInfo{kZhuanShengOver, Form::Int},
    KeyInfo{kQianDaoNum, Form::Int},
    KeyInfo{kQianDaoTime, Form::ShortDateText},
    KeyInfo{kShop19, Form::Int},
    KeyInfo{kShop20, Form::Int},
    KeyInfo{kEverDayAward, Form::Presence},
    KeyInfo{kEverDayAwardTime, Form::ShortDateText},
    KeyInfo{kEverDayAwardPending, Form::Presence},
    KeyInfo{kFreeGiftTime, Form::Int},
    KeyInfo{kNewHand, Form::Int},
    KeyInfo{kShopHeroDamage, Form::NumberText},
    KeyInfo{kShopPartnerDamage, Form::NumberText},
    KeyInfo{kShopJuiceGain, Form::NumberText},
    KeyInfo{kShopRebirthGold, Form::NumberText},
    KeyInfo{kShopFruitHp, Form::NumberText},
    KeyInfo{kOfflineAwardPending, Form::NumberText},
    KeyInfo{kOfflineAwardMinutes, Form::NumberText},
    KeyInfo{kTeacher, Form::Int},
    KeyInfo{kTeacherOver, Form::Int},
    KeyInfo{kTeacherOver2, Form::Int},
    KeyInfo{kTeacherOver3, Form::Int},
    KeyInfo{kMusic, Form::Int},
    KeyInfo{kSoundEffect, Form::Int},
    KeyInfo{kPlayHeadImageNum, Form::Int},
    KeyInfo{kPlayName, Form::Text},
    KeyInfo{kPlayID, Form::Text},
    KeyInfo{kFrameRateCap, Form::Int},
    KeyInfo{kReducedMotion, Form::Int},
    KeyInfo{kTextSizeStep, Form::Int},
    KeyInfo{kPlayToken, Form::Text},
};

}  // namespace keys
