#include "online/game_range.h"

#include <memory>

#include "core/keys.h"
#include "online/json_util.h"
#include "online/pomelo_manager.h"
#include "online/record_bodies.h"
#include "online/user_entry_request.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/resources.h"
#include "platform/time.h"
#include "wire/wire.h"

void GameRange::Bind(platform::RefTable& t) {
    t.Ref("gameRangePanel", gameRangePanel);
    t.Refs("rangePanel", rangePanel);
    t.Ref("heroImage", heroImage);
    t.Refs("heroTexts", heroTexts);
    t.Optional("heroNote", heroNote_);
}

namespace {
// A connection that has not come up this long after opening counts as unreachable.
constexpr double kConnectGrace = 1.0;
}  // namespace

bool GameRange::ServerReachable() const {
    // One failed request outweighs a finished handshake until the panel is opened again.
    if (failed_->load()) return false;
    auto client = PomeloManager::Instance().PClient();
    if (client && client->HandshakeDone()) return true;
    // With no handshake yet, a panel opened at 10.0 s still counts the server as reachable until
    // just before 11.0 s.
    return platform::Time::realtimeSinceStartup() - openedAt_ < kConnectGrace;
}

void GameRange::RefreshNotes() {
    bool reachable = ServerReachable();
    bool first = true;
    for (std::size_t i = 0; i < emptyNotes_.size() && i < playNames.size(); ++i) {
        if (!emptyNotes_[i] || !playNames[i]) continue;
        const char* why = "";
        if (playNames[i]->text.empty()) {
            // Only once the list has come do we know the row has no one to show; without the
            // server the first empty row says so.
            if (topAnswered_) {
                why = kNoPlayer;
            } else if (!reachable && first) {
                why = kUnreachable;
            }
            first = false;
        }
        // Written even when there is nothing to say, which clears an earlier note once the row has
        // a name.
        emptyNotes_[i]->text = why;
    }
    if (heroNote_) {
        const char* why = "";
        // Too few labels, a null label and an empty text all count as a blank own row.
        bool blank = heroTexts.size() < 2 || !heroTexts[1] || heroTexts[1]->text.empty();
        if (blank) {
            // A player without a saved id is told so even when the server is unreachable as well.
            if (!platform::Engine::Current().prefs().HasKey(keys::kPlayID)) {
                why = kNoRecord;
            } else if (!reachable) {
                why = kUnreachable;
            }
        }
        heroNote_->text = why;
    }
}

void GameRange::Update() {
    // The connection grace can run out without any reply arriving, so the notes are worked out
    // again on each update.
    if (gameRangePanel && gameRangePanel->activeInHierarchy()) RefreshNotes();
}

std::string GameRange::HeadSprite(const std::string& number) {
    std::string path = "伙伴头像/" + number;
    // CurrentOrNull lets this run without an engine; there is then simply no picture.
    auto* e = platform::Engine::CurrentOrNull();
    if (!e || number.empty() || !e->resources().HasSprite(path)) return "";
    return path;
}

void GameRange::SetHead(platform::Image* image, const std::string& number) {
    if (!image) return;
    image->sprite = HeadSprite(number);
    image->color = image->sprite.empty() ? platform::Color::Clear() : platform::Color::White();
}

void GameRange::RangePanelOpen() {
    RangePanelRead();
    openedAt_ = platform::Time::realtimeSinceStartup();
    // Lowered before ShowRank sends anything: done afterwards, it could wipe out a failure the
    // network thread had just reported.
    failed_->store(false);
    ShowRank();
    if (gameRangePanel) gameRangePanel->SetActive(true);
    RefreshNotes();
}

void GameRange::RangePanelClose() {
    if (gameRangePanel) gameRangePanel->SetActive(false);
}

void GameRange::RangePanelRead() {
    // The widgets are collected once and reused by later openings.
    if (!playImages.empty()) return;
    for (platform::Node* row : rangePanel) {
        if (!row) continue;
        platform::Node* head = row->Find("headImage");
        platform::Node* name = row->Find("playName");
        platform::Node* level = row->Find("levelBg/levelName");
        // A missing child is stored as null rather than left out, so one index means the same row
        // in all four lists.
        playImages.push_back(head ? head->Get<platform::Image>() : nullptr);
        playNames.push_back(name ? name->Get<platform::Text>() : nullptr);
        levelNums.push_back(level ? level->Get<platform::Text>() : nullptr);
        platform::Node* note = row->Find("emptyNote");
        emptyNotes_.push_back(note ? note->Get<platform::Text>() : nullptr);
    }
}

void GameRange::ServersRenew() {
    SendUpdateAll(RecordBodies::SecondsSinceStart(),
                  [](const RequestData& data) { platform::Log(data.Msg()); });
}

void GameRange::ShowRank() {
    ServersRenew();
    auto& prefs = platform::Engine::Current().prefs();
    // The handlers run on the main thread; the handle tells them whether this panel still exists.
    platform::NodeHandle self = nodeHandle();
    // A player who named the hero while the server could not be reached has no record: it is
    // made now, and the own rank asked again once its id is saved.
    const std::string name = prefs.GetString(keys::kPlayName);
    if (!prefs.HasKey(keys::kPlayID) && !name.empty()) {
        SendInsert(name, [self] {
            if (platform::Node* n = self.Get())
                if (auto* range = n->GetBehaviour<GameRange>(); range && range->gameRangePanel &&
                                                               range->gameRangePanel->activeSelf())
                    range->ShowRank();
        });
    }
    // The callbacks are set before each request starts: one that fails at once (the connection
    // already given up) reads its OnFail on the network thread straight away.
    auto own = UserEntryRequest::Create();
    own->OnSuccess = [self](const RequestData& data) {
        if (platform::Node* n = self.Get())
            if (auto* range = n->GetBehaviour<GameRange>()) range->ShowOwnRank(data);
    };
    // No reply (network thread): only a flag, which the panel reads on the main thread.
    own->OnFail = [failed = failed_] { failed->store(true); };
    own->GetOneCustom({{wire::kId, prefs.GetString(keys::kPlayID)}});
    auto top = UserEntryRequest::Create();
    top->OnSuccess = [self](const RequestData& data) {
        if (platform::Node* n = self.Get())
            if (auto* range = n->GetBehaviour<GameRange>()) range->ShowTop(data);
    };
    top->OnFail = [failed = failed_] { failed->store(true); };
    top->GetTop({{wire::kLimit, wire::kGameTopLimit}});
}

void GameRange::ShowOwnRank(const RequestData& data) {
    // Parsing runs with exceptions off: invalid text gives a discarded value, which the object
    // check below turns away.
    auto result = nlohmann::json::parse(data.Result().dump(), nullptr, false);
    platform::Log(data.Result().dump());
    if (!result.is_object()) return;
    SetHead(heroImage, JsonUtil::GetString(result, wire::kRowImgIndex, ""));
    // The order has to match heroTexts in the scene; RefreshNotes also relies on index 1 to tell
    // whether the own row is blank.
    const char* fields[] = {wire::kRowRownum, wire::kRowBraveId, wire::kRowHistroyLevel};
    for (std::size_t i = 0; i < 3 && i < heroTexts.size(); ++i)
        if (heroTexts[i]) heroTexts[i]->text = JsonUtil::GetString(result, fields[i], "");
}

void GameRange::ShowTop(const RequestData& data) {
    auto rows = nlohmann::json::parse(data.Result().dump(), nullptr, false);
    if (!rows.is_array()) return;
    // An empty array is an answer too: rows without a name may then say that there is no player
    // yet.
    topAnswered_ = true;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& row = rows[i];
        platform::Log(row.dump());
        // Rows beyond the panel are logged but not shown: with ten rows bound, index 10 stops
        // here.
        if (i >= playImages.size()) continue;
        SetHead(playImages[i], JsonUtil::GetString(row, wire::kRowImgIndex, ""));
        if (i < playNames.size() && playNames[i])
            playNames[i]->text = JsonUtil::GetString(row, wire::kRowBraveId, "");
        if (i < levelNums.size() && levelNums[i])
            levelNums[i]->text = JsonUtil::GetString(row, wire::kRowHistroyLevel, "");
    }
}
