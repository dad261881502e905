// The lessons on the battle screen: tap the fruit, take the elf's box, collect juice, raise the
// hero one level and then ten, the daily sign-in and a first partner.

#include <cmath>
#include <cstdlib>
#include <string>

#include "core/attribute.h"
#include "core/data_tables.h"
#include "core/keys.h"
#include "game/currency.h"
#include "game/switches.h"
#include "game/tappable.h"
#include "game/wallet.h"
#include "platform/engine.h"
#include "platform/prefs.h"
#include "platform/scene.h"
#include "platform/time.h"
#include "tutorial/new_hand_teacher.h"

namespace {

platform::Prefs& Store() {
    return platform::Engine::Current().prefs();
}

platform::Node* Elf() {
    auto* fly = platform::Engine::Current().scenes().FindBehaviour("FlyAngle");
    return fly ? &fly->node() : nullptr;
}

int LabelNumber(const platform::Node* n) {
    auto* t = n ? n->Get<platform::Text>() : nullptr;
    return t ? std::atoi(t->text.c_str()) : 0;
}

}  // namespace

// ---- stage 1 ----------------------------------------------------------------------------------

void NewHandTeacher::TeacherPanelTwo() {
    ElfSpeakerSetUp();
    teacherTwoButton->SetActive(true);
    SpeakTextChange(fairySpeakWord);
}

void NewHandTeacher::TeacherPanelTwoChange() {
    if (!isSpeaker) {
        ShowMask(0);
        talkObj->SetActive(false);
        teacherTwoButton->SetActive(false);
    }
    StartWatcher("teacherTwoFiveTest", teacherTwoFiveTest());
}

platform::Routine NewHandTeacher::teacherTwoFiveTest() {
    auto full = [this] {
        platform::Node* n = Find(bosshp);
        auto* img = n ? n->Get<platform::Image>() : nullptr;
        return img && img->fillAmount > 0.9f;
    };
    while (full()) co_await platform::Wait(1);
    TeacherPanelTwoFive();
}

void NewHandTeacher::TeacherPanelTwoFive() {
    platform::Node* elf = Elf();
    if (!elf) {
        // No elf in this scene: the box step passes and the juice is collected by tapping.
        ShowMask(0);
        StartWatcher("BossTest", BossTest());
        return;
    }
    elf->SetActive(true);
    Press("FlyAngle.SetWaitTime", "301");
    StartRoutine("FlyTest", FlyTest());
}

platform::Routine NewHandTeacher::FlyTest() {
    auto far = [this] {
        platform::Node* elf = Elf();
        return elf && (elf->position() - posVector).Length() > 0.5f;
    };
    while (far()) co_await platform::Wait(0.3);
    platform::Time::SetTimeScale(0);
    ShowMask(1);
    boxButton->SetActive(true);
}

void NewHandTeacher::TeacherTFChange() {
    StopRoutine("FlyTest");
    platform::Time::SetTimeScale(1);
    // The box leaves the elf as at a tap on it.
    if (!Press("FlyAngle.BoxFree"))
        if (auto* fly = dynamic_cast<game::Tappable*>(platform::Engine::Current().scenes().FindBehaviour("FlyAngle")))
            fly->Tapped();
    ShowMask(0);
    boxButton->SetActive(false);
    StartWatcher("BossTest", BossTest());
}

platform::Routine NewHandTeacher::BossTest() {
    co_await platform::Wait(1);
    while (game::Wallet::Balance(game::Currency::Juice) < 1100) co_await platform::Wait(0.3);
    Store().SetInt(keys::kTeacher, 2);
    co_await platform::Wait(3);
    TeacherPanelThree();
}

// ---- stage 2 ----------------------------------------------------------------------------------

void NewHandTeacher::TeacherPanelThree() {
    ElfSpeakerSetUp();
    SpeakTextChange(threeWord);
    threeButton->SetActive(true);
    SetScrolling(heroScrollRect, false);
}

void NewHandTeacher::ThreeButtonClick() {
    if (!isSpeaker) {
        talkObj->SetActive(false);
        ShowMask(2);
        threeButton->SetActive(false);
    }
    StartWatcher("ThreePanelTest", ThreePanelTest());
}

platform::Routine NewHandTeacher::ThreePanelTest() {
    while (AnchoredY(heroPanel, 0) < -20) co_await platform::Wait(0.3);
    // The lit buy button must buy: a player who spent the juice would be left under the mask.
    TopUpForHeroLevel();
    ShowMask(3);
    // ThreePanelTest2: the first purchase (the level label above 1, or any level bought).
    co_await platform::Wait(0.2);
    int seen = levelledSince_;
    while (LabelNumber(Find(herolv)) <= 1 && levelledSince_ == seen) co_await platform::Wait(0.1);
    MaskOff(3);
    talkObj->SetActive(true);
    SpeakTextChange(threeWord2);
    threeButton2->SetActive(true);
}

void NewHandTeacher::ThreeButton2() {
    if (isSpeaker) return;
    talkObj->SetActive(false);
    threeButton2->SetActive(false);
    ShowMask(4);
    StartWatcher("ThreePanelTest3", ThreePanelTest3());
}

platform::Routine NewHandTeacher::ThreePanelTest3() {
    // The x10 switch is the purchase size the hero panel's x10 control sets.
    while (game::Switches::upLevelNum != 10) co_await platform::Wait(0.3);
    TopUpForHeroLevel();
    ShowMask(3);
    heroMask->SetActive(false);
    // ThreePanelTest4: ten levels at a time.
    co_await platform::Wait(0.3);
    int seen = levelledSince_;
    while (LabelNumber(Find(herolv)) <= 3 && levelledSince_ == seen) co_await platform::Wait(0.3);
    {
        // Together: a quit in between would leave the shop's notice and offers off for good.
        auto& prefs = Store();
        platform::Prefs::Transaction tx(prefs);
        prefs.SetInt(keys::kTeacher, 3);
        prefs.SetInt(keys::kTeacherOver, 1);
        tx.Commit();
    }
    ShowMask(5);
    // ThreePanelTest5: the hero panel closed.
    while (AnchoredY(heroPanel, -1000) > -100) co_await platform::Wait(0.3);
    SetScrolling(heroScrollRect, true);
    StartWatcher("FourPanelTest", FourPanelTest());
}

// ---- stage 3 ----------------------------------------------------------------------------------

platform::Routine NewHandTeacher::FourPanelTest() {
    ShowMask(0);
    ShopRunning();
    shopMask->SetActive(false);
    heroMask->SetActive(false);
    while (Store().GetInt(keys::kLevelNum, 0) <= 2) co_await platform::Wait(2);
    // FourTeacherPanel
    Store().SetInt(keys::kTeacherOver2, 1);
    // The sign-in comes up over the fruit: the player's to claim, nothing is pointed at meanwhile.
    MasksOff();
    Press("GameManager.QianDaoRead", {}, "GameManager");
    StartWatcher("QianDaoTest", QianDaoTest());
}

platform::Routine NewHandTeacher::QianDaoTest() {
    co_await platform::Wait(0.5);
    while (Shown(qianDaoSys)) co_await platform::Wait(0.5);
    names[0]->SetActive(true);
    roleImages[0]->node().SetActive(true);
    roleImages[0]->sprite = fairySprite;
    talkObj->SetActive(true);
    SpeakTextChange(fourWord);
    teacherFourButton->SetActive(true);
}

void NewHandTeacher::FourButtonClick() {
    if (isSpeaker) return;
    talkObj->SetActive(false);
    ShowMask(6);
    StartWatcher("FriendPanelTest", FriendPanelTest());
    teacherFourButton->SetActive(false);
    SetScrolling(friendScrollRect, false);
}

platform::Routine NewHandTeacher::FriendPanelTest() {
    if (AnchoredY(heroPanel, -1000) > -20) {
        Press("GameManager.HeroFriendPanelDown", {}, "GameManager");
        co_await platform::Wait(2);
    }
    // Without a partner panel in the scene there is nothing to open: the lesson goes on.
    while (Find(friendPanel) && AnchoredY(friendPanel, 0) < -20) co_await platform::Wait(0.3);
    // The lit unlock button must unlock: the juice for the first partner, when it is still locked.
    if (Shown(friendUnlockButton)) {
        try {
            auto partners = OrvaneData::LoadTable<OrvaneData::PartnerManager>("Partner");
            if (!partners->partnerArray.empty()) {
                double price =
                    partners->partnerArray[0].unlockCost * static_cast<double>(Attribute::attribute11);
                TopUp(game::Currency::Juice, std::ceil(price * 1.01) + 1);
            }
        } catch (const std::exception&) {
        }
    }
    ShowMask(3);
    // FourPanelTest2: the first partner unlocked.
    while (Shown(friendUnlockButton)) co_await platform::Wait(0.3);
    SetScrolling(friendScrollRect, true);
    ShowMask(5);
    Store().SetInt(keys::kTeacher, 4);
    // The partner panel stands over the fruit the next lesson points at: its close is lit until
    // the player has closed it.
    while (AnchoredY(friendPanel, -1000) > -100) co_await platform::Wait(0.3);
    FiveTeacherBegin();
}
