// The village lessons (gold and ore, to level 5, the village, the shop, rebirth as free gold, the
// tavern and a mission, the smithy and an item) and the rebirth lesson at hero level 501.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "core/data_tables.h"
#include "core/keys.h"
#include "game/currency.h"
#include "game/wallet.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/scene.h"
#include "tutorial/dialog_text.h"
#include "tutorial/new_hand_teacher.h"

namespace {

platform::Prefs& Store() {
    return platform::Engine::Current().prefs();
}

// "LV." and a level of 2 or more: the first equipment item has been raised.
bool RaisedItem(const std::string& text) {
    if (text.rfind("LV.", 0) != 0) return false;
    return std::atoi(text.c_str() + 3) >= 2;
}

}  // namespace

// ---- village entry ------------------------------------------------------------------------------

void NewHandTeacher::FiveTeacherBegin() {
    TopUp(game::Currency::Gold, 15);
    TopUp(game::Currency::Ore, 6);
    Press("GameManager.ResourceNumRead", {}, "GameManager");
    ShowMask(0);
    friendMask->SetActive(false);
    heroMask->SetActive(false);
    StartWatcher("FivePanelTest", FivePanelTest());
}

platform::Routine NewHandTeacher::FivePanelTest() {
    while (Store().GetInt(keys::kLevelNum, 0) < 5) co_await platform::Wait(2);
    EnterVillage();
}

void NewHandTeacher::EnterVillage() {
    Press("GameManager.HeroFriendPanelDown", {}, "GameManager");
    for (const std::string& path : shopPanel)
        if (platform::Node* n = Find(path)) n->SetActive(false);
    ShopRunning();
    ElfSpeakerSetUp();
    SpeakTextChange(villageSpeakWord[0]);
    villageNextButtons[0]->SetActive(true);
}

void NewHandTeacher::VillageNextButtonClick0() {
    if (isSpeaker) return;
    talkObj->SetActive(false);
    ShowMask(10);
    villageNextButtons[0]->SetActive(false);
    SetScrolling(villageScroll, false);
    StartWatcher("VillageTest", VillageTest());
}

platform::Routine NewHandTeacher::VillageTest() {
    co_await platform::Wait(0.3);
    // Without a village screen in the scene its lines are told on the battle screen.
    while (Find(villagePanel) && !Shown(villagePanel)) co_await platform::Wait(0.1);
    FiveTeacherTwo();
}

void NewHandTeacher::FiveTeacherTwo() {
    ShowMask(11);
    talkObj->SetActive(true);
    SpeakTextChange(villageSpeakWord[1]);
    StartRoutine(ShowLater(villageNextButtons[1], 3));
}

platform::Routine NewHandTeacher::ShowLater(platform::Node* n, double seconds) {
    co_await platform::Wait(seconds);
    n->SetActive(true);
}

void NewHandTeacher::VillageNextButtonClick1() {
    if (isSpeaker) return;
    auto* button = villageNextButtons[1]->Get<platform::Button>();
    if (button && !button->interactable) return;
    // The fruit lies under the open village: nothing is pointed at while the line is read.
    MasksOff();
    SpeakTextChange(villageSpeakWord[2]);
    if (button) button->interactable = false;
    StartRoutine("VillageHintLater", VillageHintLater());
}

platform::Routine NewHandTeacher::VillageHintLater() {
    co_await platform::Wait(3);
    villageNextButtons[1]->SetActive(false);
    ShowMask(12);
    villageNextButtons[2]->SetActive(true);
    // The lit Shop tab leads on as Next does: the shop opened, its close (lit, as it covers the
    // tab) brings the next line. Next waits while the shop is open, so no line comes under it.
    const std::string shop = shopPanel.empty() ? std::string() : shopPanel[0];
    bool opened = false;
    while (true) {
        co_await platform::Wait(0.1);
        bool open = Shown(shop);
        opened = opened || open;
        villageNextButtons[2]->SetActive(!open);
        if (opened && !open) break;
    }
    FreeGoldLine();
}

void NewHandTeacher::VillageNextButtonClick2() {
    auto* button = villageNextButtons[2]->Get<platform::Button>();
    if (button && !button->interactable) return;
    StopRoutine("VillageHintLater");
    FreeGoldLine();
}

void NewHandTeacher::FreeGoldLine() {
    talkObj->SetActive(true);
    SpeakTextChange(villageSpeakWord[3]);
    if (auto* button = villageNextButtons[2]->Get<platform::Button>()) button->interactable = false;
    StartWatcher("HeroPanelShow", HeroPanelShow());
}

platform::Routine NewHandTeacher::WaitLine(double extra) {
    while (isSpeaker) co_await platform::Wait(0.3);
    if (extra > 0) co_await platform::Wait(extra);
}

platform::Routine NewHandTeacher::WaitDialogClosed() {
    while (talkObj->activeSelf()) co_await platform::Wait(0.3);
    // Its close button goes with it, so it never stands over the next control.
    talkObjCloseButton->SetActive(false);
}

platform::Routine NewHandTeacher::WaitShown(std::string path, bool shown) {
    // A screen that is not in the scene is taken as done: no step waits for what cannot come.
    while (Find(path) && Shown(path) != shown) co_await platform::Wait(0.3);
}

platform::Routine NewHandTeacher::Guide(std::function<bool()> done, std::function<int()> mask) {
    // The step's goal is looked at, not the presses on the way: a control pressed before the
    // line's OK, a screen closed and opened again, or a restart after part of it, all go on.
    while (!done()) {
        SetMask(mask());
        co_await platform::Wait(0.1);
    }
}

platform::Routine NewHandTeacher::PanelsDown() {
    // The lesson lowers the hero and partner panels itself and lights nothing while they slide.
    MasksOff();
    Press("GameManager.HeroFriendPanelDown", {}, "GameManager");
    // Down is where they stop: a panel halfway still covers the battle screen's foot.
    float hero = AnchoredY(heroPanel, -1000), partner = AnchoredY(friendPanel, -1000);
    for (int i = 0; i < 30; ++i) {
        co_await platform::Wait(0.1);
        float h = AnchoredY(heroPanel, -1000), f = AnchoredY(friendPanel, -1000);
        bool still = h == hero && f == partner;
        hero = h;
        partner = f;
        if (still && h <= -100 && f <= -100) break;
    }
}

platform::Routine NewHandTeacher::HeroPanelShow() {
    while (isSpeaker) co_await platform::Wait(0.5);
    co_await platform::Wait(1);
    talkObjCloseButton->SetActive(true);
    auto open = [this] { return AnchoredY(heroPanel, 0) >= -20; };
    co_await Guide([&] { return open() && !talkObj->activeSelf(); }, [&] { return open() ? -1 : 2; });
    talkObjCloseButton->SetActive(false);
    villageNextButtons[2]->SetActive(false);
    if (platform::Node* list = Find(skillConten)) list->rect().anchoredPosition = {0, 450};
    // The rebirth entry stands on the battle screen, under the village and the hero panel.
    if (Shown(villagePanel)) Press("GameManager.VillageClose", {}, "GameManager");
    co_await PanelsDown();
    ShowMask(8);
    villageNextButtons[3]->SetActive(true);
}

void NewHandTeacher::VillageNextButtonClick3() {
    if (!villageNextButtons[3]->activeSelf()) return;
    Press("GameManager.HeroFriendPanelDown", {}, "GameManager");
    MasksOff();
    talkObj->SetActive(true);
    SpeakTextChange(villageSpeakWord[4]);
    villageNextButtons[3]->SetActive(false);
    StartWatcher("BarTeaCherOpen", BarTeaCherOpen());
}

platform::Routine NewHandTeacher::BarTeaCherOpen() {
    talkObjCloseButton->SetActive(true);
    co_await WaitDialogClosed();
    // A restart after the tavern part: the smithy raised says it is behind the player.
    if (Find(smithyPanel) && Store().GetInt(keys::kSmithyLevelNum, 0) >= 1) {
        if (Shown(villagePanel)) Press("GameManager.VillageClose", {}, "GameManager");
    } else {
        co_await TavernLesson();
    }
    co_await SmithyLesson();
}

platform::Routine NewHandTeacher::TavernLesson() {
    auto dialogClosed = [this] { return !talkObj->activeSelf(); };
    auto barOpen = [this] { return !Find(barPanel) || Shown(barPanel); };
    auto inBar = [&](int mask) { return barOpen() ? mask : 13; };
    auto raised = [this] { return !Find(barPanel) || Store().GetInt(keys::kBarLevelNum, 0) >= 1; };

    // The tavern raised.
    talkObj->SetActive(true);
    SpeakTextChange(villageSpeakWord[5]);
    co_await WaitLine(1);
    // The tavern and the smithy stand on the battle screen: the village closes to show them.
    if (Shown(villagePanel)) Press("GameManager.VillageClose", {}, "GameManager");
    talkObjCloseButton->SetActive(true);
    bool barPaid = false;
    co_await Guide([&] { return raised() && barOpen() && dialogClosed(); },
                   [&] {
                       if (raised()) return inBar(-1);
                       // Gold spent in the village meanwhile: the lit raise must still pay.
                       if (barOpen() && !barPaid) barPaid = TopUpToPrice(game::Currency::Gold, barPrice);
                       return inBar(14);
                   });
    talkObjCloseButton->SetActive(false);

    // A partner sent on the first task. Already out (a restart), or none that can go: on.
    if (!MissionStarted() && PartnerFree() >= 0) {
        talkObj->SetActive(true);
        SpeakTextChange(villageSpeakWord[6]);
        co_await WaitLine(1);
        talkObjCloseButton->SetActive(true);
        co_await Guide([&] { return (MissionStarted() || PartnerFree() < 0) && dialogClosed(); },
                       [&] {
                           if (MissionStarted()) return -1;
                           if (!Shown(friendChoosePanel)) return inBar(15);
                           // The row of a partner who can go, not one already away.
                           SetMaskTarget(16, friendChoosePanel + "/dialog/friend" +
                                                 std::to_string(std::max(PartnerFree(), 0)));
                           return 16;
                       });
        talkObjCloseButton->SetActive(false);
    }

    // Sped up or waited for, then its ore collected.
    if (MissionStarted()) {
        talkObj->SetActive(true);
        SpeakTextChange(villageSpeakWord[7]);
        co_await WaitLine(0);
        talkObjCloseButton->SetActive(true);
        // Mask 17 lights the speed-up while the task runs and Collect once it is done.
        co_await Guide([&] { return !MissionStarted() && dialogClosed(); },
                       [&] { return MissionStarted() ? inBar(17) : -1; });
        talkObjCloseButton->SetActive(false);
        talkObj->SetActive(true);
        SpeakTextChange(villageSpeakWord[8]);
        co_await WaitLine(1);
    }

    // Out of the tavern.
    talkObjCloseButton->SetActive(true);
    co_await Guide([&] { return !Shown(barPanel) && dialogClosed(); },
                   [&] { return Shown(barPanel) ? 18 : -1; });
    talkObjCloseButton->SetActive(false);
}

platform::Routine NewHandTeacher::SmithyLesson() {
    // The smithy raised and its first item with it.
    TopUp(game::Currency::Gold, 10);
    Press("GameManager.ResourceNumRead", {}, "GameManager");
    auto smithyOpen = [this] { return !Find(smithyPanel) || Shown(smithyPanel); };
    auto smithyRaised = [this] {
        return !Find(smithyPanel) || Store().GetInt(keys::kSmithyLevelNum, 0) >= 1;
    };
    auto raised2 = [this] {
        platform::Node* n = Find(equiptText);
        auto* t = n ? n->Get<platform::Text>() : nullptr;
        return !t || RaisedItem(t->text);
    };
    bool smithyPaid = false, itemPaid = false;
    co_await Guide(raised2, [&] {
        if (!smithyOpen()) return 19;
        if (!smithyRaised()) {
            if (!smithyPaid) smithyPaid = TopUpToPrice(game::Currency::Gold, smithyPrice);
            return 20;
        }
        // The first item's price as its button shows it: the ore to pay it is topped up once.
        if (!itemPaid) itemPaid = TopUpToPrice(game::Currency::Ore, equipPrice);
        return 21;
    });
    {
        auto& prefs = Store();
        platform::Prefs::Transaction tx(prefs);
        prefs.SetInt(keys::kTeacherOver3, 1);
        prefs.SetInt(keys::kTeacher, 5);
        tx.Commit();
    }
    SetScrolling(villageScroll, true);
    MasksOff();
    talkObj->SetActive(true);
    SpeakTextChange(villageSpeakWord[9]);
    co_await WaitLine(0);
    talkObjCloseButton->SetActive(true);
    co_await WaitDialogClosed();
    ShowMask(10);
    co_await WaitShown(villagePanel, false);
    Press("ShopControl.FreeGiftTest");
    TeaCherOver2();
}

bool NewHandTeacher::TopUpToPrice(game::Currency c, const std::string& label) {
    platform::Node* n = Find(label);
    auto* t = n && n->activeInHierarchy() ? n->Get<platform::Text>() : nullptr;
    if (!t) return false;
    // The label rounds the price; a little over it always pays.
    double shown = std::atof(t->text.c_str());
    if (shown > 0) TopUp(c, std::ceil(shown * 1.01) + 1);
    return true;
}

bool NewHandTeacher::MissionStarted() const {
    // The tavern's saved list: a task on the first slot, running or done and not yet collected.
    auto doc = nlohmann::json::parse(Store().GetString(keys::kMissionControlArray, "{}"), nullptr, false);
    if (!doc.is_object() || !doc.contains("missionControlArray") || !doc["missionControlArray"].is_array())
        return false;
    for (const auto& m : doc["missionControlArray"])
        if (m.is_object() && m.value("missionNum", -1) == 0 && m.value("inMission", false)) return true;
    return false;
}

int NewHandTeacher::PartnerFree() const {
    // An unlocked partner ("isBorn" in its record) that is on no task, by its place in the table.
    std::vector<int> away;
    auto doc = nlohmann::json::parse(Store().GetString(keys::kMissionControlArray, "{}"), nullptr, false);
    if (doc.is_object() && doc.contains("missionControlArray") && doc["missionControlArray"].is_array())
        for (const auto& m : doc["missionControlArray"])
            if (m.is_object() && m.value("inMission", false)) away.push_back(m.value("friendNum", -1));
    try {
        auto partners = OrvaneData::LoadTable<OrvaneData::PartnerManager>("Partner");
        for (std::size_t i = 0; i < partners->partnerArray.size(); ++i) {
            const std::string key = keys::PartnerKey(partners->partnerArray[i].partnerName);
            if (!Store().HasKey(key)) continue;
            auto rec = nlohmann::json::parse(Store().GetString(key), nullptr, false);
            if (!rec.is_object() || !rec.value("isBorn", false) || rec.value("inMisson", false)) continue;
            if (std::find(away.begin(), away.end(), static_cast<int>(i)) != away.end()) continue;
            return static_cast<int>(i);
        }
    } catch (const std::exception&) {
    }
    return -1;
}

// ---- rebirth lesson -----------------------------------------------------------------------------

void NewHandTeacher::ZhuanShengTest() {
    // Once a run: a hero levelled past 500 again while the lesson runs starts no second one.
    if (!runs || rebirthLessonStarted_ || Store().HasKey(keys::kZhuanShengOver)) return;
    rebirthLessonStarted_ = true;
    StartRoutine("ZhuanShengTest1", ZhuanShengTest1());
}

platform::Routine NewHandTeacher::ZhuanShengTest1() {
    // The title and an open village come first.
    while (cover->activeSelf() || Shown(villagePanel)) co_await platform::Wait(0.5);
    ZhuanSHengNext();
}

void NewHandTeacher::ZhuanSHengNext() {
    newHandMaskPanel->SetActive(true);
    ElfSpeakerSetUp();
    SpeakTextChange(tutorial::PutName(zhuanShenWOrd, Store().GetString(keys::kPlayName, "")));
    zhuanShenbutton->SetActive(true);
}

void NewHandTeacher::ZhuanshengButtonClick() {
    if (isSpeaker) return;
    talkObj->SetActive(false);
    ShowMask(2);
    StartWatcher("ZhuanshengIeu", ZhuanshengIeu());
}

platform::Routine NewHandTeacher::ZhuanshengIeu() {
    while (AnchoredY(heroPanel, 0) < -20) co_await platform::Wait(0.3);
    zhuanShenbutton->SetActive(false);
    // The rebirth entry sits on the battle screen here: the panels go down to let it be pressed,
    // and nothing on the raised panel (its x10, its buy button) is lit on the way.
    MasksOff();
    co_await platform::Wait(0.3);
    if (platform::Node* list = Find(skillConten)) list->rect().anchoredPosition = {0, 450};
    co_await PanelsDown();
    ShowMask(8);
    // Without a rebirth panel in the scene the lesson has nothing to open.
    while (Find(zhuanShengPanel) && !Shown(zhuanShengPanel)) co_await platform::Wait(1);
    Store().SetInt(keys::kZhuanShengOver, 1);
    node().SetActive(false);
}
