#pragma once

// The five tuning tables (partners, skills, smithy equipment, shop items, tavern tasks), kept as
// JSON under assets/data/ and loaded by resource path. Each table is one object holding one
// array of records, the records' members named and ordered as the fields below. A table that
// does not fit its layout stops start-up with a message naming the file, the row and the field.

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class Resources;
}

namespace OrvaneData {

// Row counts the screens are built for: the partner panel's slots, the skill controllers, the
// smithy's equipment slots, the tavern's mission slots and the shop ids.
inline constexpr int kPartnerSlots = 20;
inline constexpr int kSkillSlots = 5;
inline constexpr int kSmithySlots = 14;
inline constexpr int kTavernSlots = 5;
inline constexpr int kFirstShopId = 1;
inline constexpr int kLastShopId = 20;

// Each record's fields are listed once, as FIELD(type, name): the list declares the members
// (zero or empty to start) and gives the reader the field of the same name; Fields visits them in
// file order. A table's row array is declared with its field name and the row count the game
// needs.
#define ORVANE_MEMBER(type, name) type name{};
#define ORVANE_VISIT(type, name) field(#name, row.name);
#define ORVANE_RECORD(FIELDS)                     \
    FIELDS(ORVANE_MEMBER)                         \
    static void Fields(auto& row, auto&& field) { \
        FIELDS(ORVANE_VISIT)                      \
    }
#define ORVANE_ROWS(Record, array, count)             \
    std::vector<Record> array;                        \
    static constexpr const char* kRowsField = #array; \
    static constexpr int kRowCount = count;           \
    std::vector<Record>& rows() {                     \
        return array;                                 \
    }

#define ORVANE_PARTNER_FIELDS(FIELD) \
    FIELD(int, partnerID)            \
    FIELD(std::string, partnerName)  \
    FIELD(std::string, partnerAsset) \
    FIELD(std::string, partnerIcon)  \
    FIELD(double, attackNum)         \
    FIELD(float, attackUpRate)       \
    FIELD(double, unlockCost)        \
    FIELD(float, upLevelCostRate)    \
    FIELD(float, coolDownTime)       \
    FIELD(float, creatDamageTime)
struct Partner {
    ORVANE_RECORD(ORVANE_PARTNER_FIELDS)
};
struct PartnerManager {
    ORVANE_ROWS(Partner, partnerArray, kPartnerSlots)
};

#define ORVANE_SKILL_FIELDS(FIELD)  \
    FIELD(int, id)                  \
    FIELD(std::string, name)        \
    FIELD(std::string, description) \
    FIELD(std::string, icon)        \
    FIELD(int, unlockStage)         \
    FIELD(int, effectNum)           \
    FIELD(int, basicValue)          \
    FIELD(float, effectRation)      \
    FIELD(float, unlockCost)        \
    FIELD(float, upLevelRotation)   \
    FIELD(float, duration)          \
    FIELD(float, coolDownTime)
struct Skill {
    ORVANE_RECORD(ORVANE_SKILL_FIELDS)
};
struct SkillManager {
    ORVANE_ROWS(Skill, skillArray, kSkillSlots)
};

#define ORVANE_SMITHY_FIELDS(FIELD) \
    FIELD(int, id)                  \
    FIELD(float, upgradeCost)       \
    FIELD(std::string, name)        \
    FIELD(std::string, iconStr)     \
    FIELD(std::string, instruction) \
    FIELD(int, bonusType)           \
    FIELD(float, bonusValue)        \
    FIELD(int, calculateType)       \
    FIELD(int, maxLevel)            \
    FIELD(float, cost)              \
    FIELD(float, costRate)
struct Smithy {
    ORVANE_RECORD(ORVANE_SMITHY_FIELDS)
};
struct SmithyManager {
    ORVANE_ROWS(Smithy, smithyArray, kSmithySlots)
};

#define ORVANE_SHOP_FIELDS(FIELD)   \
    FIELD(int, id)                  \
    FIELD(std::string, name)        \
    FIELD(std::string, icon)        \
    FIELD(std::string, instruction) \
    FIELD(int, shopType)            \
    FIELD(float, price)             \
    FIELD(int, buff)                \
    FIELD(int, item)                \
    FIELD(int, buffTime)            \
    FIELD(int, monthCard)           \
    FIELD(int, buyLimit)
struct Shop {
    ORVANE_RECORD(ORVANE_SHOP_FIELDS)
};
struct ShopManager {
    ORVANE_ROWS(Shop, shopArray, kLastShopId - kFirstShopId + 1)
};

#define ORVANE_TASK_FIELDS(FIELD)   \
    FIELD(int, taskID)              \
    FIELD(std::string, taskName)    \
    FIELD(std::string, taskIconStr) \
    FIELD(double, taskUnlockInt)    \
    FIELD(float, taskTime)          \
    FIELD(float, taskRewardNum)
struct Task {
    ORVANE_RECORD(ORVANE_TASK_FIELDS)
};
struct TaskManager {
    ORVANE_ROWS(Task, taskArray, kTavernSlots)
};

#undef ORVANE_PARTNER_FIELDS
#undef ORVANE_SKILL_FIELDS
#undef ORVANE_SMITHY_FIELDS
#undef ORVANE_SHOP_FIELDS
#undef ORVANE_TASK_FIELDS
#undef ORVANE_RECORD
#undef ORVANE_ROWS
#undef ORVANE_MEMBER
#undef ORVANE_VISIT

// A table file that is missing or does not fit its layout.
class DataTableError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The file a resource path names: "Partner" and "partner" are both "data/partner.json".
std::string TableFile(std::string_view resourcePath);

// Loads a table by resource path ("Partner", "Skill", "Smithy", "Shop", "Task", any letter case)
// from the running engine's resources (the assets folder when no engine runs). The result is
// shared: every caller of the same path gets the same table. Throws DataTableError.
template <typename Table>
std::shared_ptr<const Table> LoadTable(std::string_view resourcePath);
template <typename Table>
std::shared_ptr<const Table> LoadTable(platform::Resources& resources, std::string_view resourcePath);

// Reads and checks a table from JSON text; file names the table in messages.
template <typename Table>
Table ParseTable(std::string_view jsonText, std::string_view file);

// Loads and checks the five tables of the running engine's resources; the first broken one throws
// a DataTableError naming its file and row.
void LoadAllTables();

// Forgets loaded tables (tests that rewrite table files).
void ClearTableCache();

// Index of the first shop record with that id, or 0 when none has it (as the shop expects).
int ShopIndexOf(const ShopManager& table, int id);

}  // namespace OrvaneData
