#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/data_tables.h"
#include "platform/behaviour.h"
#include "platform/components.h"
#include "platform/routine.h"

namespace platform {
struct HandlerCall;
}

// The shop panel and everything it grants (sixteen items, the buff and equipment icons, the
// "need more" notice), with the timed gifts: limited offers 17..20, the 30-day card's daily award,
// the off-line award, the free gift and the new-hand gift.
class ShopControl : public platform::Behaviour {
  public:
    // Editor-set references.
    std::vector<platform::Node*> shopArray;  // item slots; each has "shopbg" with the item's labels
    std::map<std::string, std::string> shopSprites;  // item id -> icon sprite
    platform::Node* shopPanel = nullptr;
    std::vector<platform::Node*> equipments;  // 0..3 items 1..4 owned; 4 hidden once item 4 is owned
    std::vector<platform::Node*> buffs;       // 0..4 items 12..16, 5 the free gift; "timeText", "mask"
    platform::Node* buySuccess = nullptr;
    platform::Animator* rewardFx = nullptr;  // the ring that flashes at a grant (optional)
    platform::Node* needMore = nullptr;

    std::vector<platform::Node*> limiteButtons;  // offers 17..20
    platform::Node* limiteControlButton = nullptr;
    platform::Node* limiteControlButton2 = nullptr;
    platform::Node* limiteButtonPanel = nullptr;
    platform::Node* limiteAward = nullptr;  // "bg" with "limiteInstruct", "price" and the icon child
    platform::Image* limiteIcon = nullptr;
    platform::Image* limiteNameImage = nullptr;
    std::vector<std::string> limitSprites;
    std::vector<std::string> limitNameSprites;
    platform::Node* everdayAward = nullptr;  // "awardText"
    platform::Node* outLineAward = nullptr;  // "bg/num"
    platform::Node* newHandAward = nullptr;
    platform::Node* newHandButton = nullptr;
    platform::Node* freeGiftButton = nullptr;
    platform::Node* videoNotice = nullptr;  // "no video ready" notice, with "text"

    // Run-time state.
    std::shared_ptr<const OrvaneData::ShopManager> shopManager;
    double addgoldnum = 0;
    double addresourcenum = 0;
    double addstonenum = 0;
    bool isOut = false;
    bool isMove = true;
    int limiteChooseNum = 0;
    std::string iconName = "icon";
    double outLineNum = 0;

    void Bind(platform::RefTable& t) override;
    void Awake() override;
    void Start() override;
    void Update() override;

    // Shop.
    void OpenShop();
    // Grants item id (the reward dispatch and the new-hand gift call it); false when nothing was
    // granted (unknown id, limit reached, the card still running).
    bool ShopBuy(int id);
    void NumGet();
    int ShopFindNum(int id) const;
    int shopArrayFind(int id) const;
    void BuyLimitTest(int id);
    void RemainTimeTest();
    void EquitMentsTest();
    // The short "need more" notice for a missing currency: 0 juice, 1 gold, 2 ore.
    void NeedMore(int i);
    // Hides the panel named by the binding's argument (a path), else the pressed control's parent.
    void ClosePanel(const platform::HandlerCall& call);
    // Tells the player that no rewarded video is ready yet.
    void VideoNotReady();

    // Timed gifts.
    // Raises limited offer id (17..20).
    void LimiteTimeGiftClick(int id);
    void LimiteAwardTest();
    void LimiteAwardOpen(int id);
    // Grants the offer shown in the offer panel; false when none is open or it may not be taken.
    bool LimiteAwardClick(int id);
    void LimiteButtonPanelControl();
    void EverDayAward();
    void EveryDayConfirm();
    // Measures the time away at scene start, before new fruits move the saved time, and keeps
    // the award saved until it is collected.
    void MeasureOffline();
    void OutLineAwardTest();
    // Collects the pending off-line award (i = 2 doubled).
    void OutlineClick(int i);
    void FreeGiftTest();
    void FreeGiftGet();
    void NewHandGiftTest();
    void NewHandOpen();
    // Takes the new-hand gift; false when it was taken before.
    bool NewHandClick(int id);

    // The record of an id, or nullptr.
    const OrvaneData::Shop* Record(int id) const;
    // "hh：mm" of whole minutes.
    static std::string TimeText(int minutes);
    // The item's saved-key prefix (its record's name).
    std::string ItemName(int id) const;
    // What the off-line award panel says about the time away.
    static std::string AwayText(double minutes);

    // Stat-sheet sources and boost ids of the shop.
    static constexpr std::string_view kStatSource = "shop";
    static constexpr std::string_view kCardBoost = "shop16";
    // The lowest fruit hit-point factor offer 19 reaches (five takes).
    static constexpr double kFruitHpFloor = 0.5;

  private:
    bool Grant(int id);
    void CommonTail(int id, bool granted);
    // The ring over the screen that answers a purchase or a reward taken.
    void Celebrate();
    void ShowBuff(int index, float remaining, float total);
    // Lays the running buffs out without gaps.
    void CloseRanks();
    std::vector<platform::Vec2> buffSlots_;  // the buff row's places, first to last
    void ApplyBuff(int id, bool on);
    platform::Routine TimeDown(int id);
    platform::Routine NeedMoreColse();
    platform::Routine HideLater(platform::NodeHandle node, double seconds);
    platform::Routine LimiteButtonSlide();
    platform::Routine FreeTimeDown();
    void AddPack(double juice, double gold, double ore);
    std::string Description(const OrvaneData::Shop& record, bool offer) const;
    void ShowEverDayPanel();

    bool started_ = false;
};
