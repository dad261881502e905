/*
 * Runs the tavern: gold raises its level, each level opens one more mission slot, and a partner
 * sent on a slot's timed task brings back ore. The mission list in memory is the shared state, and
 * it is saved whenever a mission begins, is sped up or is collected. Start must run first, as it
 * loads the tables and lines up each slot's widgets by slot number. MissionBegin then notes the
 * slot for ChooseFriendToMission, RefreshMissions redraws times from the clock, and MissonComplete
 * pays. A speed-up is split between MissionQuicklyComplete, which asks, and QuiacklyComplete,
 * which the reward hook calls.
 */
#include "village/bar_control.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "core/attribute.h"
#include "core/keys.h"
#include "core/saved_value.h"
#include "game/game_clock.h"
#include "game/reward_hooks.h"
#include "game/signals.h"
#include "game/wallet.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/time.h"
#include "village/progress_common.h"

using platform::Engine;

namespace {

// The hook in Awake is registered under this id, and the scene child "quicklyComplet/22" carries
// the same number in its name, so the two must change together.
constexpr int kQuickRewardId = 22;
constexpr int kGoldOffer = 18;
// Elapsed time is clamped to this, far beyond any mission.
constexpr double kLongestWait = 1e12;
// What a quick completion leaves a mission needing; no task is that short.
constexpr float kQuickNeedTime = 1;
const char* const kMaxText = "MAX！";

// The number is the partner's place in the partner table, so the pictures must be numbered in
// table order: the fourth partner uses "伙伴头像/3".
std::string Portrait(int partner) {
    return "伙伴头像/" + std::to_string(partner);
}

// Accepts null, so the result of a child lookup can be passed straight in.
void Show(platform::Node* n, bool on) {
    if (n) n->SetActive(on);
}

// The partner's saved record (written by the partners' controller), as JSON; null when absent
// or unreadable.
nlohmann::ordered_json PartnerRecord(const platform::Prefs& prefs, const std::string& key) {
    if (!prefs.HasKey(key)) return nullptr;
    // With exceptions off, a parse error gives a discarded value, which the object test below
    // turns into null. The ordered type keeps the record's fields in their saved order when it is
    // written back.
    auto j = nlohmann::ordered_json::parse(prefs.GetString(key), nullptr, false);
    if (!j.is_object()) return nullptr;
    return j;
}

// A missing field, or one that is not a boolean, counts as false.
bool Flag(const nlohmann::ordered_json& rec, const char* field) {
    auto it = rec.find(field);
    return it != rec.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

// The member names must match those FromJson reads. The village lessons also parse this text for
// missionNum, inMission and friendNum.
std::string MissionControlArray::ToJson() const {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& m : missionControlArray) {
        nlohmann::ordered_json j;
        j["missionNum"] = m.missionNum;
        j["inMission"] = m.inMission;
        j["missionBeginTime"] = m.missionBeginTime;
        j["friendNum"] = m.friendNum;
        j["missionNeedTime"] = m.missionNeedTime;
        list.push_back(std::move(j));
    }
    nlohmann::ordered_json doc;
    doc[keys::kMissionListMember] = std::move(list);
    return doc.dump();
}

// A document of the wrong shape gives an empty list, while a bad entry costs only itself: of three
// missions where the second lacks friendNum, two are kept.
MissionControlArray MissionControlArray::FromJson(const std::string& text) {
    MissionControlArray out;
    auto doc = nlohmann::json::parse(text, nullptr, false);
    if (!doc.is_object() || !doc.contains(keys::kMissionListMember) ||
        !doc[keys::kMissionListMember].is_array()) {
        platform::Log("tavern: the saved missions are unreadable; none kept");
        return out;
    }
    for (const auto& j : doc[keys::kMissionListMember]) {
        try {
            MissionControl m;
            m.missionNum = j.at("missionNum").get<int>();
            m.inMission = j.at("inMission").get<bool>();
            m.missionBeginTime = j.at("missionBeginTime").get<std::string>();
            m.friendNum = j.at("friendNum").get<int>();
            m.missionNeedTime = j.at("missionNeedTime").get<float>();
            // Added only after every field has been read, so a half-filled mission never enters
            // the list.
            out.missionControlArray.push_back(std::move(m));
        } catch (const nlohmann::json::exception&) {
            platform::Log("tavern: an unreadable saved mission dropped");
        }
    }
    return out;
}

void BarControl::Bind(platform::RefTable& t) {
    t.Ref("barObject", barObject);
    t.Refs("barInforTexts", barInforTexts);
    t.Refs("missions", missions);
    t.Ref("friendChoosePanel", friendChoosePanel);
    t.Refs("friendInfors", friendInfors);
    t.Field("beginButtonSprite", beginButtonSprite);
    // Sprite 0 is for an idle or finished slot, sprite 1 for a running one. The list is padded to
    // two, so both indexes stay valid when the field is absent or short.
    if (const auto* s = t.RawField("quicklyComleteSprites"); s && s->is_array())
        for (const auto& v : *s) quicklyComleteSprites.push_back(v.get<std::string>());
    while (quicklyComleteSprites.size() < 2) quicklyComleteSprites.emplace_back();
}

void BarControl::Awake() {
    // The gold label follows the balance, whoever changes it.
    game::signals().balanceChanged.Connect(node(), [this](game::Currency c, double balance) {
        if (c == game::Currency::Gold) progress::SetText(barInforTexts, 1, progress::BigText(balance));
    });
    // The hook holds a handle, not this object, and looks the node up when the reward arrives; if
    // the node is gone by then, nothing happens.
    platform::NodeHandle self = node().handle();
    game::RewardHooks::Register(kQuickRewardId, [self] {
        if (platform::Node* n = self.Get())
            if (auto* bar = n->GetBehaviour<BarControl>()) bar->QuiacklyComplete();
    });
}

void BarControl::Start() {
    partnerManager = OrvaneData::LoadTable<OrvaneData::PartnerManager>("Partner");
    taskManager = OrvaneData::LoadTable<OrvaneData::TaskManager>("Task");
    // Each list gets one entry per slot, null where the child is missing, so that an index into
    // any of them is the slot number. Skipping a missing child would shift the slots after it.
    for (platform::Node* slot : missions) {
        platform::Node* time = slot->Find("sliderbg/missionTimeText");
        platform::Node* fill = slot->Find("sliderbg/missiongSlider");
        platform::Node* quick = slot->Find("quicklyComplet");
        timeText.push_back(time ? time->Get<platform::Text>() : nullptr);
        timeImage.push_back(fill ? fill->Get<platform::Image>() : nullptr);
        completButtons.push_back(slot->Find("completButton"));
        quicklyCompleteButtons.push_back(quick ? quick->Get<platform::Image>() : nullptr);
    }
    // Missions run on the clock while the game is closed; the list is read at once so the
    // timer (and the village lessons watching it) see them before the tavern first opens.
    auto& prefs = Engine::Current().prefs();
    if (prefs.HasKey(keys::kMissionControlArray))
        missionConrolArray = MissionControlArray::FromJson(prefs.GetString(keys::kMissionControlArray));
}

void BarControl::Update() {
    // The counter only paces the redraw. Mission times come from the clock, so the fraction
    // dropped at the reset makes no mission run late.
    refashTime += platform::Time::deltaTime();
    if (refashTime < 1) return;
    refashTime = 0;
    RefreshMissions();
}

// The smaller of the scene's slots and the table's tasks, so a number below it is valid for both.
// Before the task table is loaded it is 0, and loops over the slots do nothing.
int BarControl::SlotCount() const {
    if (!taskManager) return 0;
    return static_cast<int>(std::min(missions.size(), taskManager->taskArray.size()));
}

// The level is also the number of open slots: level 2 opens slots 0 and 1. An absent value counts
// as 0, and a saved 9 with six slots reads as 6.
int BarControl::BarLevel() const {
    return std::min(saved::ReadWhole(Engine::Current().prefs(), keys::kBarLevelNum).Or(0), SlotCount());
}

platform::Node* BarControl::SlotChild(int slot, const char* path) const {
    if (slot < 0 || slot >= static_cast<int>(missions.size())) return nullptr;
    return missions[static_cast<std::size_t>(slot)]->Find(path);
}

// A mission that is done but not collected still counts as running, so its slot stays taken. The
// pointer leads into the list, and adding or erasing a mission makes it invalid.
MissionControl* BarControl::RunningAt(int slot) {
    for (auto& m : missionConrolArray.missionControlArray)
        if (m.missionNum == slot && m.inMission) return &m;
    return nullptr;
}

bool BarControl::PartnerBusy(int partner) const {
    // The list, not only the partner's record: a rebirth deletes the record of a partner that is
    // still away, and unlocking it again must not send it out twice.
    for (const auto& m : missionConrolArray.missionControlArray)
        if (m.inMission && m.friendNum == partner) return true;
    return false;
}

// The factor is applied at each reading, not when the mission begins, so a change to it also
// affects missions under way: 600 saved with a factor of 0.5 needs 300 seconds.
double BarControl::NeededSeconds(const MissionControl& m) const {
    return static_cast<double>(m.missionNeedTime) * static_cast<double>(Attribute::attribute19);
}

double BarControl::ElapsedSeconds(const MissionControl& m) const {
    // Whole seconds, as the begin time is saved: a mission just begun shows its full time.
    return std::floor(game::GameClock::SecondsSince(m.missionBeginTime, kLongestWait));
}

// The first test looks at the saved need before the factor, so a sped-up mission is done whatever
// the factor is. Otherwise a need of 600 seconds is still running at 599 and done at 600.
bool BarControl::Finished(const MissionControl& m) const {
    // The video's reward does not wait for a clock moved back to come right.
    return m.missionNeedTime <= kQuickNeedTime || ElapsedSeconds(m) >= NeededSeconds(m);
}

std::string BarControl::TimeText(double t) {
    // Written this way round, the test also turns a NaN into 0, which t <= 0 would let through.
    if (!(t > 0)) t = 0;
    // 3725 seconds gives h = 1, m = floor(62.08 - 60) = 2 and s = 3725 - 120 - 3600 = 5, shown as
    // "01:02:05". Hours are not wrapped into days.
    const double h = std::floor(t / 3600);
    const double m = std::floor(t / 60 - h * 60);
    const double s = std::floor(t - m * 60 - h * 3600);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02.0f:%02.0f:%02.0f", h, m, s);
    return buf;
}

void BarControl::RefreshMissions() {
    for (const auto& m : missionConrolArray.missionControlArray) {
        const int k = m.missionNum;
        // The slot number comes from the save and may lie outside this scene's slots; the widget
        // lists below are indexed without another check.
        if (!m.inMission || k < 0 || k >= SlotCount()) continue;
        const auto i = static_cast<std::size_t>(k);
        const double needed = NeededSeconds(m);
        const double elapsed = ElapsedSeconds(m);
        const bool done = Finished(m);
        // A clock moved back makes a finished mission run again: Collect goes until it is done.
        Show(completButtons[i], done);
        // Only a running mission is worth a video.
        if (quicklyCompleteButtons[i]) quicklyCompleteButtons[i]->sprite = quicklyComleteSprites[done ? 0 : 1];
        if (done) {
            progress::SetText(timeText[i], "00:00");
            if (timeImage[i]) timeImage[i]->fillAmount = 0;
        } else {
            progress::SetText(timeText[i], TimeText(needed - elapsed));
            // The bar shows the share of time left: 150 of 600 seconds gone gives 0.75, beside the
            // text "00:07:30".
            if (timeImage[i]) timeImage[i]->fillAmount = static_cast<float>((needed - elapsed) / needed);
        }
    }
}

// The level doubles as the index of the next slot to open: at level 2, slots 0 and 1 lose their
// mask and the label shows the price of task 2. At the top there is no such task, so the
// comparison also keeps TaskOf in range.
void BarControl::ShowLevel(int level) {
    progress::SetText(barInforTexts, 0, "LV." + std::to_string(level));
    for (int k = 0; k < static_cast<int>(missions.size()); ++k) Show(SlotChild(k, "mask"), k >= level);
    // At the top level the price label says so; the gold balance stays where it is.
    progress::SetText(barInforTexts, 2,
                      level < SlotCount() ? progress::BigText(TaskOf(level).taskUnlockInt) : kMaxText);
}

// The slot must be below SlotCount, as the lists are indexed unchecked. The time is the task's own
// multiplied by the same factor as in NeededSeconds, so it matches what a mission begun now would
// need.
void BarControl::ShowSlotIdle(int slot) {
    const auto i = static_cast<std::size_t>(slot);
    if (platform::Node* b = SlotChild(slot, "beginMissinButton"))
        if (auto* img = b->Get<platform::Image>()) img->sprite = beginButtonSprite;
    if (quicklyCompleteButtons[i]) quicklyCompleteButtons[i]->sprite = quicklyComleteSprites[0];
    if (timeImage[i]) timeImage[i]->fillAmount = 1;
    Show(completButtons[i], false);
    progress::SetText(timeText[i], TimeText(static_cast<double>(TaskOf(slot).taskTime) *
                                            static_cast<double>(Attribute::attribute19)));
}

// Sets only the portrait and the speed-up sprite. Time, bar and Collect come from RefreshMissions,
// which callers run afterwards.
void BarControl::ShowSlotRunning(const MissionControl& m) {
    const auto i = static_cast<std::size_t>(m.missionNum);
    if (platform::Node* b = SlotChild(m.missionNum, "beginMissinButton"))
        if (auto* img = b->Get<platform::Image>()) img->sprite = Portrait(m.friendNum);
    if (quicklyCompleteButtons[i]) quicklyCompleteButtons[i]->sprite = quicklyComleteSprites[1];
}

void BarControl::SaveList(platform::Prefs& prefs) const {
    prefs.SetString(keys::kMissionControlArray, missionConrolArray.ToJson());
}

void BarControl::BarOpen() {
    auto& prefs = Engine::Current().prefs();
    barObject->SetActive(true);
    if (prefs.HasKey(keys::kResourceNum))
        progress::SetText(barInforTexts, 1, progress::BigText(game::Wallet::Balance(game::Currency::Gold)));
    ShowLevel(BarLevel());
    for (int k = 0; k < SlotCount(); ++k) {
        const auto& task = TaskOf(k);
        if (platform::Node* n = SlotChild(k, "missionNameText"))
            progress::SetText(n->Get<platform::Text>(), task.taskName);
        // MissonComplete pays the same product, but with attribute22 as it stands at collection.
        if (platform::Node* n = SlotChild(k, "getAwardText"))
            progress::SetText(
                n->Get<platform::Text>(),
                progress::BigText(Attribute::attribute22 * static_cast<double>(task.taskRewardNum)));
        // Every slot is first drawn idle, then the running ones are drawn over it and their times
        // filled in. In another order the idle look would wipe out a running mission.
        ShowSlotIdle(k);
    }
    if (prefs.HasKey(keys::kMissionControlArray))
        missionConrolArray = MissionControlArray::FromJson(prefs.GetString(keys::kMissionControlArray));
    for (const auto& m : missionConrolArray.missionControlArray)
        if (m.inMission && m.missionNum >= 0 && m.missionNum < SlotCount()) ShowSlotRunning(m);
    RefreshMissions();
}

// The partner list closes along with the tavern. Missions are not touched and go on by the clock.
void BarControl::BarClose() {
    Show(friendChoosePanel, false);
    barObject->SetActive(false);
}

void BarControl::BarUplevel() {
    auto& prefs = Engine::Current().prefs();
    const int slots = SlotCount();
    if (prefs.HasKey(keys::kResourceNum)) {
        const int level = BarLevel();
        if (level < slots) {
            const double price = TaskOf(level).taskUnlockInt;
            bool paid = false;
            {
                // The payment and the new level are one commit, so neither can be saved without
                // the other.
                platform::Prefs::Transaction tx(prefs);
                paid = game::Wallet::Pay(game::Currency::Gold, price);
                if (paid) prefs.SetInt(keys::kBarLevelNum, level + 1);
                tx.Commit();
            }
            if (paid) {
                progress::SetText(barInforTexts, 1,
                                  progress::BigText(game::Wallet::Balance(game::Currency::Gold)));
                ShowLevel(level + 1);
            } else {
                // Too little gold leaves the level as it was; the gold offer is raised and the
                // shortage reported.
                ShowLevel(level);
                game::signals().offerRequested.Emit(kGoldOffer);
                game::Wallet::ReportShort(game::Currency::Gold);
            }
        }
    }
    if (BarLevel() >= slots) progress::SetText(barInforTexts, 2, kMaxText);
}

// Opens the partner list for an unlocked, free slot. Nothing is started or saved until
// ChooseFriendToMission is called with a row.
void BarControl::MissionBegin(int slot) {
    if (slot < 0 || slot >= BarLevel() || RunningAt(slot)) return;
    auto& prefs = Engine::Current().prefs();
    Show(friendChoosePanel, true);
    chooseMissonNum = slot;
    const auto& partners = partnerManager->partnerArray;
    // The scene may have fewer rows than the table has partners, or more; only pairs that exist on
    // both sides are filled.
    const std::size_t rows = std::min(partners.size(), friendInfors.size());
    for (std::size_t i = 0; i < rows; ++i) {
        platform::Node* row = friendInfors[i];
        if (platform::Node* n = row->Find("friendName"))
            progress::SetText(n->Get<platform::Text>(), partners[i].partnerName);
        if (platform::Node* n = row->Find("friendImage"))
            if (auto* img = n->Get<platform::Image>()) img->sprite = Portrait(static_cast<int>(i));
        auto rec = PartnerRecord(prefs, keys::PartnerKey(partners[i].partnerName));
        const bool unlocked = rec.is_object() && Flag(rec, "isBorn");
        Show(row->Find("mask"), !unlocked);
        // Either the record's flag or the mission list is enough to mark a partner as away. A
        // locked one shows only its mask.
        Show(row->Find("inMisson"), unlocked && (Flag(rec, "inMisson") || PartnerBusy(static_cast<int>(i))));
    }
}

void BarControl::ChooseClose() {
    Show(friendChoosePanel, false);
}

void BarControl::ChooseFriendToMission(int row) {
    platform::Log(std::to_string(row) + "选择伙伴");
    const auto& partners = partnerManager->partnerArray;
    const int slot = chooseMissonNum;
    if (row < 0 || row >= static_cast<int>(partners.size())) return;
    // The slot is checked again here, since this call relies on the number left by MissionBegin
    // and not on the list being open.
    if (slot < 0 || slot >= BarLevel() || RunningAt(slot)) return;
    auto& prefs = Engine::Current().prefs();
    const std::string key = keys::PartnerKey(partners[static_cast<std::size_t>(row)].partnerName);
    auto rec = PartnerRecord(prefs, key);
    // The row's mask and away mark are only display; this test is what refuses a locked or busy
    // partner.
    if (!rec.is_object() || !Flag(rec, "isBorn") || Flag(rec, "inMisson") || PartnerBusy(row)) return;

    MissionControl m;
    m.missionNum = slot;
    m.inMission = true;
    m.missionBeginTime = game::GameClock::NowText();
    m.friendNum = row;
    // The task's plain time is saved, without the factor; NeededSeconds applies it, and
    // multiplying here too would count it twice.
    m.missionNeedTime = TaskOf(slot).taskTime;
    rec["inMisson"] = true;
    missionConrolArray.missionControlArray.push_back(m);
    {
        // The partner's flag and the mission it is on are one commit.
        platform::Prefs::Transaction tx(prefs);
        prefs.SetString(key, rec.dump());
        SaveList(prefs);
        tx.Commit();
    }
    Show(friendChoosePanel, false);
    ShowSlotRunning(m);
    RefreshMissions();
}

void BarControl::MissonComplete(int slot) {
    MissionControl* m = RunningAt(slot);
    if (!m || slot >= SlotCount() || !Finished(*m)) return;
    auto& prefs = Engine::Current().prefs();
    const auto& task = TaskOf(slot);
    // Taken before the erase below, after which m no longer points at this mission.
    const int partner = m->friendNum;
    // The pointer's distance from the start of the list is its index. The mission leaves the list
    // before the save, so a second press finds nothing running and pays nothing.
    missionConrolArray.missionControlArray.erase(missionConrolArray.missionControlArray.begin() +
                                                 (m - missionConrolArray.missionControlArray.data()));
    {
        // The ore, the partner's return and the list are one commit.
        platform::Prefs::Transaction tx(prefs);
        game::Wallet::Add(game::Currency::Ore,
                          Attribute::attribute22 * static_cast<double>(task.taskRewardNum));
        // The partner number comes from the save; if it is not in the table, the ore is still paid
        // and only the record update is skipped.
        if (partner >= 0 && partner < static_cast<int>(partnerManager->partnerArray.size())) {
            // A rebirth may have deleted the record: the partner is then simply locked.
            const std::string key =
                keys::PartnerKey(partnerManager->partnerArray[static_cast<std::size_t>(partner)].partnerName);
            auto rec = PartnerRecord(prefs, key);
            if (rec.is_object()) {
                rec["inMisson"] = false;
                prefs.SetString(key, rec.dump());
            }
        }
        SaveList(prefs);
        tx.Commit();
    }
    ShowSlotIdle(slot);
}

void BarControl::MissionQuicklyComplete(int slot) {
    // Only a mission still running is worth a video.
    MissionControl* m = RunningAt(slot);
    if (!m || Finished(*m)) return;
    quicklynum = slot;
    // A copy, because the list can be changed or read again before the reward arrives, which would
    // leave a pointer dangling.
    quickAsked_ = *m;
    platform::Node* source = SlotChild(slot, "quicklyComplet/22");
    if (!source) source = SlotChild(slot, "quicklyComplet");
    // The reward control is the object named by the reward id.
    if (!progress::CallHandler("ADAndMoney.BuyRequest", source))
        platform::Log("tavern: no reward dispatch to ask for reward 22");
}

void BarControl::QuiacklyComplete() {
    if (!quickAsked_) return;
    const MissionControl asked = *quickAsked_;
    // Cleared before the checks below, so one request is answered at most once, even when its
    // mission has gone.
    quickAsked_.reset();
    MissionControl* m = RunningAt(asked.missionNum);
    // The reward belongs to the mission it was asked for, not to one started since.
    if (!m || m->missionBeginTime != asked.missionBeginTime || m->friendNum != asked.friendNum) return;
    // The mission now counts as finished but stays in the list; its ore is still paid through
    // MissonComplete. The save keeps the speed-up across a restart.
    m->missionNeedTime = kQuickNeedTime;
    SaveList(Engine::Current().prefs());
    const auto i = static_cast<std::size_t>(asked.missionNum);
    if (i < quicklyCompleteButtons.size() && quicklyCompleteButtons[i])
        quicklyCompleteButtons[i]->sprite = quicklyComleteSprites[1];
    RefreshMissions();
}
