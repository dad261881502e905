#pragma once

// The smithy: its own level, raised with gold, unlocks the fourteen pieces of equipment one by
// one at level 1; ore raises a piece further. Each piece writes one stat key with its bonus.

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/data_tables.h"
#include "core/keys.h"
#include "platform/behaviour.h"
#include "platform/components.h"
#include "platform/prefs.h"

// One piece of equipment, saved in this member order.
struct SmithyInfor {
    std::string name;
    int lv = 0;
    double bonusValue = 0;
    std::string equipDescript;
    double needGold = 0;
};

struct SmithyArray {
    std::vector<SmithyInfor> smithyList;

    std::string ToJson() const;
    // Unreadable text gives an empty list (with a log line); the smithy pads it from the table.
    static SmithyArray FromJson(const std::string& text);
};

class SmithyControl : public platform::Behaviour {
  public:
    void Bind(platform::RefTable& t) override;
    void Awake() override;
    void Start() override;

    // Button handlers.
    void SmithyOpen();
    void SmithyPanleUpLevel();
    void equipmentUpLevel(int slot);
    void SmithyPanelClose();

    // The bonus of a table row at a level, rounded to two places with halves to even.
    static double CaculateTypeCount(const OrvaneData::Smithy& row, int level);
    // The ore price of a row's level.
    static double NeedGold(const OrvaneData::Smithy& row, int level);

    // The stat key each slot writes.
    static constexpr std::array<std::string_view, OrvaneData::kSmithySlots> kSlotKeys = {
        keys::kAttribute1_2, keys::kAttribute7_2, keys::kAttribute2,  keys::kAttribute8,
        keys::kAttribute3,   keys::kAttribute9,   keys::kAttribute10, keys::kAttribute12_2,
        keys::kAttribute13,  keys::kAttribute19,  keys::kAttribute4,  keys::kAttribute11,
        keys::kAttribute5,   keys::kAttribute14};

    // Editor-set.
    platform::Node* smithyPanel = nullptr;
    std::vector<platform::Text*> smithText;  // 0 gold, 1 ore, 2 smithy level, 3 next level's price
    std::vector<platform::Node*> equipments;
    std::vector<std::string> equitmentSprits;

    // Run-time.
    std::shared_ptr<const OrvaneData::SmithyManager> smithyManager;
    SmithyArray smithyArray;

  private:
    int Rows() const;
    int SmithyLevel() const;
    SmithyInfor FreshRecord(int slot) const;
    void LoadList();
    void Recompute(int slot);
    // The piece's step of a level-up (free at level 0, ore after); shortages and the top level
    // change nothing. The list and the keys are written either way.
    void UpLevelPiece(int slot);
    void WriteKeys(platform::Prefs& prefs) const;
    void ShowPiece(int slot);
    void ShowBalances();
    platform::Node* SlotChild(int slot, const char* path) const;
};
