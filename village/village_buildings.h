#pragma once

// The village over the battle: seven buildings and the altar, raised with gold, each level
// writing a permanent bonus of the stat sheet. These are the battle controller's village
// operations, kept in a behaviour of their own on the GameManager node; it also owns the gold
// and ore counters.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "platform/behaviour.h"
#include "platform/components.h"

// Where the sound listener sits: the village moves it far from the battle's sounds.
struct ListenerPosition {
    float x = 0, y = 0, z = 0;
    bool operator==(const ListenerPosition&) const = default;
};

class VillageMusic;

class VillageBuildings : public platform::Behaviour {
  public:
    void Bind(platform::RefTable& t) override;
    void Start() override;

    // ---- constant tables: rows 0..6, in the order of the building keys ----------------------
    static constexpr int kBuildings = 7;
    static constexpr int kAltarRow = 7;  // the altar's name and head pictures
    static constexpr int kMaxBuildingLevel = 100;
    static constexpr int kMaxAltarLevel = 10;
    static const std::array<std::string_view, kBuildings> buildingKeys;  // button name = level key
    static const std::array<std::string_view, kBuildings> bonusKeys;
    static constexpr std::array<std::string_view, kBuildings> descriptName = {
        "Warrior Attack*",          "Gain gold*",  "Off-line juice reward*", "Partner Attack*",
        "Juice reward of elf boxX", "Gain juice*", "restart Jump "};
    static constexpr std::array<float, kBuildings> addValue = {1.5f, 1.5f, 1.5f, 1.5f, 1.5f, 1.5f, 10};
    static constexpr std::array<int, kBuildings> buildCost = {5, 10, 20, 5, 10, 10, 20};
    static constexpr std::array<int, kMaxAltarLevel + 1> altarCost = {
        0, 10, 40, 164, 665, 2693, 10898, 44088, 178364, 721583, 2919206};
    static constexpr std::array<float, kMaxAltarLevel + 1> altarEffect = {100, 90, 80, 70, 60, 50,
                                                                          40,  30, 20, 15, 10};
    static constexpr ListenerPosition kListenerHome{0, 0, 0};
    static constexpr ListenerPosition kListenerAway{0, 0, -1000};

    // ---- references set in the scene file --------------------------------------------------
    platform::Node* villageObject = nullptr;      // the village screen
    platform::Image* villageButton = nullptr;     // the tab that opens it
    std::vector<std::string> villageSprites;      // 0 closed, 1 open
    std::vector<platform::Text*> resourceNumTexts;  // every gold label
    std::vector<platform::Text*> stoneNumTexts;     // every ore label
    platform::Node* upLevelPanel = nullptr;
    std::vector<platform::Text*> upLevelTexts;  // 0 price, 1 current level, 2 next level
    platform::Image* buildNameImage = nullptr;
    platform::Image* buildHead = nullptr;
    std::vector<std::string> buildNameImages;  // eight: the buildings, then the altar
    std::vector<std::string> buildHeads;
    // The level badge under each building and the altar (eight; optional).
    std::vector<platform::Text*> levelBadges;
    // The village's sounds: 0 the screen opens, 1 a building is chosen, 2 a level is raised.
    VillageMusic* villageMusic = nullptr;
    // The panel's raise button, grey with its price in red while the gold is short (optional),
    // and the ring that flashes over the building at a new level (optional).
    platform::Image* upButton = nullptr;
    platform::Animator* levelUpFx = nullptr;

    // ---- run-time state ----------------------------------------------------------------------
    std::string villageButtonName;  // the building whose panel is open (its level key), or "altar"
    int buildChooseNum = 0;         // that building's row
    ListenerPosition musciListen;   // the sound listener's local position

    // ---- handlers ----------------------------------------------------------------------------
    void VillageOpen();
    void VillageClose();
    void UpLevelPanelOpen(std::string_view buttonName);
    void AltarOpen();
    void UpLevelPanleClose();
    void BuildUpLevelButton();
    void ResourceNumRead();

    // The bonus text of a building at a level: the multiplier the level stores, or the plant's
    // restart stage.
    static std::string PercentIsHave(int level, int row);
    // "LV.", the level, a line break, the description and the bonus.
    static std::string LevelText(int level, int row);
    static std::string AltarText(int level);
    // The gold that raises a building of this row from level v (4^v x its cost, in double).
    static double BuildingPrice(int row, int level);
    // Writes a building's bonus key for its new level.
    static void BuildInforContorl(std::string_view key, int level);

  private:
    void BuildingUp();
    void AltarUp();
    void ShowBuildingLevels(int level);
    void ShowAltarLevels(int level);
    void RefreshBadges();
    void SetLabel(std::size_t i, std::string text);
    void AfterLevelUp();
    void PlaySound(int i);
    bool IsAltarOpen() const;
    // The raise button's look for a price: its own, or greyed while the gold does not cover it.
    void ShowAffordable(double price);
    std::string upSprite_;       // the raise button's own sprite
    platform::Color priceColor_;  // and its price's colour
    double shownPrice_ = -1;     // the price the button shows (none at the top level)
};

// Plays the village's sound clips (a building tapped, a level raised, the screen opened) at the
// village's position.
class VillageMusic : public platform::Behaviour {
  public:
    void Bind(platform::RefTable& t) override;
    std::vector<std::string> villageMusics;
    void MusicPlay(int i);
};
