#pragma once

// The tavern: unlocked partners go on timed missions that pay ore; the tavern's level, raised
// with gold, opens the mission slots one by one. Running missions are one saved JSON list.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/data_tables.h"
#include "platform/behaviour.h"
#include "platform/components.h"
#include "platform/prefs.h"

// One running mission, saved in this member order.
struct MissionControl {
    int missionNum = 0;
    bool inMission = false;
    std::string missionBeginTime;
    int friendNum = 0;
    float missionNeedTime = 0;
};

struct MissionControlArray {
    std::vector<MissionControl> missionControlArray;

    std::string ToJson() const;
    // Unreadable text or entries are dropped (with a log line): no mission, rather than a stop.
    static MissionControlArray FromJson(const std::string& text);
};

class BarControl : public platform::Behaviour {
  public:
    void Bind(platform::RefTable& t) override;
    void Awake() override;
    void Start() override;
    void Update() override;

    // Button handlers.
    void BarOpen();
    void BarClose();
    void BarUplevel();
    void MissionBegin(int slot);
    void ChooseFriendToMission(int row);
    void ChooseClose();
    void MissonComplete(int slot);
    // The quick-complete button of a slot: asks for the rewarded video of reward 22.
    void MissionQuicklyComplete(int slot);
    // Reward 22, after its video: the mission chosen for quick completion is done.
    void QuiacklyComplete();

    // "hh:mm:ss" of a number of seconds, each part with at least two digits.
    static std::string TimeText(double seconds);

    // Editor-set.
    platform::Node* barObject = nullptr;
    std::vector<platform::Text*> barInforTexts;  // 0 level, 1 gold balance, 2 next level's price
    std::vector<platform::Node*> missions;
    platform::Node* friendChoosePanel = nullptr;
    std::vector<platform::Node*> friendInfors;
    std::string beginButtonSprite;
    std::vector<std::string> quicklyComleteSprites;  // 0 idle, 1 mission running

    // Run-time.
    std::shared_ptr<const OrvaneData::PartnerManager> partnerManager;
    std::shared_ptr<const OrvaneData::TaskManager> taskManager;
    MissionControlArray missionConrolArray;
    int chooseMissonNum = 0;
    int quicklynum = 0;
    float refashTime = 0;
    std::vector<platform::Text*> timeText;
    std::vector<platform::Image*> timeImage;
    std::vector<platform::Node*> completButtons;
    std::vector<platform::Image*> quicklyCompleteButtons;

  private:
    int SlotCount() const;
    int BarLevel() const;
    const OrvaneData::Task& TaskOf(int slot) const {
        return taskManager->taskArray[static_cast<std::size_t>(slot)];
    }
    MissionControl* RunningAt(int slot);
    bool PartnerBusy(int partner) const;
    double NeededSeconds(const MissionControl& m) const;
    double ElapsedSeconds(const MissionControl& m) const;
    bool Finished(const MissionControl& m) const;
    void RefreshMissions();
    void ShowLevel(int level);
    void ShowSlotIdle(int slot);
    void ShowSlotRunning(const MissionControl& m);
    void SaveList(platform::Prefs& prefs) const;
    platform::Node* SlotChild(int slot, const char* path) const;

    // The mission whose video was asked for: its reward finishes that one only.
    std::optional<MissionControl> quickAsked_;
};
