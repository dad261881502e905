#pragma once

// Every key the game keeps in the preferences store. Code never spells a key inline: it takes
// the constant from here, or one of the helpers below for keys that are built from a name or a
// number, so a typo becomes a compile error instead of a lost save.

#include <array>
#include <climits>
#include <limits>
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
// The record's restore code for cloud save ("ID-XXXX-XXXX-XXXX"), as the settings panel shows it.
inline constexpr std::string_view kCloudCode = "cloudCode";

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

// Beyond this level every hero price and every boss's hit points are infinite, so no player can
// get there; a stored level above it is no level the game wrote.
inline constexpr int kHighestLevel = 20000;
inline constexpr double kNoLimit = std::numeric_limits<double>::infinity();
inline constexpr double kMostTimes = INT_MAX;

// The record members checked before a record is trusted: a record's level, and the lists of the
// tavern's missions and the smithy's pieces.
inline constexpr std::string_view kLevelMember = "lvNum";
inline constexpr std::string_view kMissionListMember = "missionControlArray";
inline constexpr std::string_view kEquipmentListMember = "smithyList";

// What a key may hold: its form and, for a number, its range (a whole number for Int). A record
// names the member that is checked: a list (list true), else a whole number in the range. The
// store's reads and the import of a save both check values by these, so they agree.
struct KeyInfo {
    std::string_view name;
    Form form;
    double lowest = -kNoLimit;
    double highest = kNoLimit;
    std::string_view member = {};
    bool list = false;
};

inline constexpr std::array kFixedKeys = {
    KeyInfo{kGoldNum, Form::NumberText, 0},
    KeyInfo{kResourceNum, Form::NumberText, 0},
    KeyInfo{kStoneNum, Form::NumberText, 0},
    KeyInfo{kLevelNum, Form::Int, 1, kHighestLevel},
    KeyInfo{kMaxLevelNum, Form::Int, 0, kHighestLevel},
    KeyInfo{kMaxFruit, Form::NumberText, 0},
    KeyInfo{kMaxGold, Form::NumberText, 0},
    KeyInfo{kBigImageNumStr, Form::Int, 0, 4},
    KeyInfo{kOutlineAwardTime, Form::DateTimeText},
    KeyInfo{kGameBeginTime, Form::DateTimeText},
    KeyInfo{kTotalGameTime, Form::NumberText, 0},
    KeyInfo{kLastSeenTime, Form::DateTimeText},
    KeyInfo{kHeroInfor, Form::RecordJson, 1, kHighestLevel, kLevelMember},
    KeyInfo{kHeroMaxDps, Form::NumberText, 0},
    KeyInfo{kHeroMaxLevel, Form::Int, 1, kHighestLevel},
    KeyInfo{kAttribute1, Form::NumberText, 0},
    KeyInfo{kAttribute1_2, Form::NumberText, 0},
    KeyInfo{kAttribute2, Form::NumberText, 0},
    KeyInfo{kAttribute3, Form::NumberText, 0},
    KeyInfo{kAttribute4, Form::NumberText, 0},
    KeyInfo{kAttribute5, Form::NumberText, 0},
    KeyInfo{kAttribute6, Form::Float, 0.05, 1},
    KeyInfo{kAttribute7, Form::NumberText, 0},
    KeyInfo{kAttribute7_2, Form::NumberText, 0},
    KeyInfo{kAttribute8, Form::NumberText, 0},
    KeyInfo{kAttribute9, Form::NumberText, 0},
    KeyInfo{kAttribute10, Form::NumberText, 0},
    KeyInfo{kAttribute11, Form::NumberText, 0},
    KeyInfo{kAttribute12, Form::NumberText, 0},
    KeyInfo{kAttribute12_2, Form::NumberText, 0},
    KeyInfo{kAttribute12_3, Form::NumberText, 0},
    KeyInfo{kAttribute13, Form::NumberText, 0},
    KeyInfo{kAttribute13_2, Form::NumberText, 0},
    KeyInfo{kAttribute13_3, Form::NumberText, 0},
    KeyInfo{kAttribute14, Form::NumberText, 0},
    KeyInfo{kAttribute15, Form::NumberText, 0},
    KeyInfo{kAttribute16, Form::Int, 1, kHighestLevel},
    KeyInfo{kAttribute19, Form::NumberText, 0},
    KeyInfo{kAttribute19_1, Form::Float, 0.5, 1},
    KeyInfo{kAttribute20, Form::NumberText, 0},
    KeyInfo{kAttribute21, Form::Float, 0, 1},
    KeyInfo{kAttribute22, Form::NumberText, 0},
    KeyInfo{kAttribute22_2, Form::NumberText, 0},
    KeyInfo{kAttribute26, Form::Int, 0, 1},
    KeyInfo{kVillageHead, Form::Int, 0, 100},
    KeyInfo{kBank, Form::Int, 0, 100},
    KeyInfo{kBellTower, Form::Int, 0, 100},
    KeyInfo{kFarm, Form::Int, 0, 100},
    KeyInfo{kResearch, Form::Int, 0, 100},
    KeyInfo{kWarehouse, Form::Int, 0, 100},
    KeyInfo{kPlant, Form::Int, 0, 100},
    KeyInfo{kAltar, Form::Int, 0, 10},
    KeyInfo{kBarLevelNum, Form::Int, 0, 5},  // one mission slot a level
    KeyInfo{kMissionControlArray, Form::RecordJson, 0, 0, kMissionListMember, true},
    KeyInfo{kSmithyLevelNum, Form::Int, 0, 14},  // one piece a level
    KeyInfo{kEquiptArray, Form::RecordJson, 0, 0, kEquipmentListMember, true},
    KeyInfo{kMaxResourNumm, Form::NumberText, 0},
    KeyInfo{kZhuanShengNum, Form::Int, 0, kMostTimes},
    KeyInfo{kZhuanShengOver, Form::Int, 0, 1},
    KeyInfo{kQianDaoNum, Form::Int, 0, 7},
    KeyInfo{kQianDaoTime, Form::ShortDateText},
    KeyInfo{kShop19, Form::Int, 0, kMostTimes},
    KeyInfo{kShop20, Form::Int, 0, 1},
    KeyInfo{kEverDayAward, Form::Presence},
    KeyInfo{kEverDayAwardTime, Form::ShortDateText},
    KeyInfo{kEverDayAwardPending, Form::Presence},
    KeyInfo{kFreeGiftTime, Form::Int, 0, kMostTimes},
    KeyInfo{kNewHand, Form::Int, 0, 1},
    KeyInfo{kShopHeroDamage, Form::NumberText, 0},
    KeyInfo{kShopPartnerDamage, Form::NumberText, 0},
    KeyInfo{kShopJuiceGain, Form::NumberText, 0},
    KeyInfo{kShopRebirthGold, Form::NumberText, 0},
    KeyInfo{kShopFruitHp, Form::NumberText, 0},
    KeyInfo{kOfflineAwardPending, Form::NumberText, 0},
    KeyInfo{kOfflineAwardMinutes, Form::NumberText, 0},
    KeyInfo{kTeacher, Form::Int, 0, 5},
    KeyInfo{kTeacherOver, Form::Int, 0, 1},
    KeyInfo{kTeacherOver2, Form::Int, 0, 1},
    KeyInfo{kTeacherOver3, Form::Int, 0, 1},
    KeyInfo{kMusic, Form::Int, 0, 1},
    KeyInfo{kSoundEffect, Form::Int, 0, 1},
    KeyInfo{kPlayHeadImageNum, Form::Int, 0, 19},
    KeyInfo{kPlayName, Form::Text},
    KeyInfo{kPlayID, Form::Text},
    KeyInfo{kFrameRateCap, Form::Int, 30, 60},
    KeyInfo{kReducedMotion, Form::Int, 0, 1},
    KeyInfo{kTextSizeStep, Form::Int, 0, 2},
    KeyInfo{kPlayToken, Form::Text},
    KeyInfo{kCloudCode, Form::Text},
};

// The keys built from a number: the rule's name is the prefix, followed by first..last.
struct NumberedKeys {
    KeyInfo rule;
    int first;
    int last;
};

inline constexpr std::array kNumberedKeys = {
    NumberedKeys{{kQianDaoPrefix, Form::Int, 0, kMostTimes}, 1, 5},
    NumberedKeys{{kLimiteChooseNumPrefix, Form::Int, 17, 20}, 17, 20},
    NumberedKeys{{kLimiteColdTimePrefix, Form::ShortDateText}, 17, 20},
    NumberedKeys{{kShowLimiteButtonTimePrefix, Form::DateTimeText}, 17, 20},
    NumberedKeys{{kBylPrefix, Form::Int, 0, 1}, 17, 20},
    NumberedKeys{{kOfferTakenPrefix, Form::Int, 0, 1}, 17, 18},
};

// The keys built from a name in the data tables (a shop key's rule name is its suffix).
inline constexpr KeyInfo kPartnerRecord{"", Form::RecordJson, 0, kHighestLevel, kLevelMember};
inline constexpr KeyInfo kSkillRecord{"", Form::RecordJson, 0, kHighestLevel, kLevelMember};
inline constexpr KeyInfo kSkillCoolDown{"", Form::Float, 0};
inline constexpr KeyInfo kShopCount{kCountSuffix, Form::Int, 0, kMostTimes};
inline constexpr KeyInfo kShopTime{kTimeSuffix, Form::Float, 0};
inline constexpr KeyInfo kShopTotalTime{kTotalTimeSuffix, Form::Float, 0};

}  // namespace keys
