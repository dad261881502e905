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

struct Partner {
    int partnerID = 0;
    std::string partnerName;
    std::string partnerAsset;
    std::string partnerIcon;
    double attackNum = 0;
    float attackUpRate = 0;
    double unlockCost = 0;
    float upLevelCostRate = 0;
    float coolDownTime = 0;
    float creatDamageTime = 0;
};
struct PartnerManager {
    std::vector<Partner> partnerArray;
};

struct Skill {
    int id = 0;
    std::string name;
    std::string description;
    std::string icon;
    int unlockStage = 0;
    int effectNum = 0;
    int basicValue = 0;
    float effectRation = 0;
    float unlockCost = 0;
    float upLevelRotation = 0;
    float duration = 0;
    float coolDownTime = 0;
};
struct SkillManager {
    std::vector<Skill> skillArray;
};

struct Smithy {
    int id = 0;
    float upgradeCost = 0;
    std::string name;
    std::string iconStr;
    std::string instruction;
    int bonusType = 0;
    float bonusValue = 0;
    int calculateType = 0;
    int maxLevel = 0;
    float cost = 0;
    float costRate = 0;
};
struct SmithyManager {
    std::vector<Smithy> smithyArray;
};

struct Shop {
    int id = 0;
    std::string name;
    std::string icon;
    std::string instruction;
    int shopType = 0;
    float price = 0;
    int buff = 0;
    int item = 0;
    int buffTime = 0;
    int monthCard = 0;
    int buyLimit = 0;
};
struct ShopManager {
    std::vector<Shop> shopArray;
};

struct Task {
    int taskID = 0;
    std::string taskName;
    std::string taskIconStr;
    double taskUnlockInt = 0;
    float taskTime = 0;
    float taskRewardNum = 0;
};
struct TaskManager {
    std::vector<Task> taskArray;
};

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
