// The village lessons (gold and ore, to level 5, the village, the shop, rebirth as free gold, the
// tavern and a mission, the smithy and an item) and the rebirth lesson at hero level 501.

#include <cmath>
#include <cstdlib>
#include <string>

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

// The lessons give gold and ore once and top up to what the next step costs: the player keeps
// what they had, and a restart of the stage grants nothing twice.
void TopUp(game::Currency c, double amount) {
    double have = game::Wallet::Balance(c);
    if (have < amount) game::Wallet::Add(c, amount - have);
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
    ShowMask(0);
    SpeakTextChange(villageSpeakWord[2]);
    if (button) button->interactable = false;
    StartRoutine("VillageHintLater", VillageHintLater());
}

platform::Routine NewHandTeacher::VillageHintLater() {
    co_await platform::Wait(3);
    villageNextButtons[1]->SetActive(false);
    ShowMask(12);
    villageNextButtons[2]->SetActive(true);
}

void NewHandTeacher::VillageNextButtonClick2() {
    auto* button = villageNextButtons[2]->Get<platform::Button>();
    if (button && !button->interactable) return;
    talkObj->SetActive(true);
    SpeakTextChange(villageSpeakWord[3]);
    if (button) button->interactable = false;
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

platform::Routine NewHandTeacher::HeroPanelShow() {
    while (isSpeaker) co_await platform::Wait(0.5);
    co_await platform::Wait(1);
    ShowMask(2);
    talkObjCloseButton->SetActive(true);
    co_await WaitDialogClosed();
    villageNextButtons[2]->SetActive(false);
    bool down = true;
    while (down) {
        down = AnchoredY(heroPanel, 0) < -20;
        co_await platform::Wait(0.3);
    }
    if (platform::Node* list = Find(skillConten)) list->rect().anchoredPosition = {0, 450};
    Press("GameManager.HeroFriendPanelDown", {}, "GameManager");
    ShowMask(8);
    villageNextButtons[3]->SetActive(true);
}

void NewHandTeacher::VillageNextButtonClick3() {
    if (!villageNextButtons[3]->activeSelf()) return;
    Press("GameManager.HeroFriendPanelDown", {}, "GameManager");
    talkObj->SetActive(true);
    SpeakTextChange(villageSpeakWord[4]);
    villageNextButtons[3]->SetActive(false);
    StartWatcher("BarTeaCherOpen", BarTeaCherOpen());
}

platform::Routine NewHandTeacher::BarTeaCherOpen() {
    talkObjCloseButton->SetActive(true);
    co_await WaitDialogClosed();
    talkObj->SetActive(true);
    SpeakTextChange(villageSpeakWord[5]);
    co_await WaitLine(1);
    // The tavern and the smithy stand on the battle screen: the village closes to show them.
    if (Shown(villagePanel)) Press("GameManager.VillageClose", {}, "GameManager");
    ShowMask(13);
    talkObjCloseButton->SetActive(true);
    co_await WaitDialogClosed();
    co_await WaitShown(barPanel, true);
    ShowMask(14);
    co_await WaitShown(missonMask, false);
    // With no partner to send (the partner lesson had no partner screen) the mission is left out.
    bool sent = false;
    bool partner = PartnerAvailable();
    if (partner) {
        talkObj->SetActive(true);
        SpeakTextChange(villageSpeakWord[6]);
        co_await WaitLine(1);
        ShowMask(15);
        talkObjCloseButton->SetActive(true);
        co_await WaitDialogClosed();
    }
    while (partner) {
        co_await WaitShown(friendChoosePanel, true);
        ShowMask(16);
        co_await WaitShown(friendChoosePanel, false);
        sent = MissionRunning();
        // A choice closed without a mission asks again while a partner can go; with no partner
        // to send the mission part is left out rather than waited for.
        if (sent || !Find(friendChoosePanel) || !PartnerAvailable()) break;
        ShowMask(15);
    }
    if (sent) {
        talkObj->SetActive(true);
        SpeakTextChange(villageSpeakWord[7]);
        co_await WaitLine(0);
        ShowMask(17);
        talkObjCloseButton->SetActive(true);
        co_await WaitDialogClosed();
        if (Find(missonCompleteButton)) {
            while (!Shown(missonCompleteButton)) co_await platform::Wait(0.2);
            co_await platform::Wait(2);
        }
        auto filling = [this] {
            platform::Node* n = Find(missionSlider);
            auto* img = n ? n->Get<platform::Image>() : nullptr;
            return img && img->fillAmount < 0.8f;
        };
        // The tavern's bar shows the time left and is empty once the mission is done.
        while (filling() && !Shown(missonCompleteButton)) co_await platform::Wait(0.2);
        talkObj->SetActive(true);
        SpeakTextChange(villageSpeakWord[8]);
        co_await WaitLine(1);
    }
    ShowMask(18);
    talkObjCloseButton->SetActive(true);
    co_await WaitDialogClosed();
    co_await WaitShown(barPanel, false);
    TopUp(game::Currency::Gold, 10);
    Press("GameManager.ResourceNumRead", {}, "GameManager");
    ShowMask(19);
    co_await WaitShown(smithyPanel, true);
    ShowMask(20);
    co_await WaitShown(smithyMask, false);
    // The first item's price as its button shows it: the ore to pay it is topped up once.
    if (platform::Node* n = Find(equipPrice))
        if (auto* t = n->Get<platform::Text>()) {
            // The label rounds the price; a little over it always pays.
            double shown = std::atof(t->text.c_str());
            if (shown > 0) TopUp(game::Currency::Ore, std::ceil(shown * 1.01) + 1);
        }
    ShowMask(21);
    auto raised = [this] {
        platform::Node* n = Find(equiptText);
        auto* t = n ? n->Get<platform::Text>() : nullptr;
        if (!t) return true;
        return RaisedItem(t->text);
    };
    while (!raised()) co_await platform::Wait(0.3);
    {
        auto& prefs = Store();
        platform::Prefs::Transaction tx(prefs);
        prefs.SetInt(keys::kTeacherOver3, 1);
        prefs.SetInt(keys::kTeacher, 5);
        tx.Commit();
    }
    SetScrolling(villageScroll, true);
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

bool NewHandTeacher::MissionRunning() const {
    platform::Node* n = Find(missionSlider);
    auto* img = n ? n->Get<platform::Image>() : nullptr;
    return Shown(missonCompleteButton) || (img && img->fillAmount > 0);
}

bool NewHandTeacher::PartnerAvailable() const {
    // A partner's record is saved under its name once it is unlocked.
    try {
        auto partners = OrvaneData::LoadTable<OrvaneData::PartnerManager>("Partner");
        for (const auto& p : partners->partnerArray)
            if (Store().HasKey(p.partnerName)) return true;
    } catch (const std::exception&) {
    }
    return false;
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
    ShowMask(7);
    co_await platform::Wait(0.3);
    if (platform::Node* list = Find(skillConten)) list->rect().anchoredPosition = {0, 450};
    // The rebirth entry sits on the battle screen here: the panels go down to let it be pressed.
    Press("GameManager.HeroFriendPanelDown", {}, "GameManager");
    ShowMask(8);
    // Without a rebirth panel in the scene the lesson has nothing to open.
    while (Find(zhuanShengPanel) && !Shown(zhuanShengPanel)) co_await platform::Wait(1);
    Store().SetInt(keys::kZhuanShengOver, 1);
    node().SetActive(false);
}
