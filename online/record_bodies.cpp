/*
 * Builds the JSON bodies for the player's record from the stored preferences and hands them to
 * server requests. A creation comes first: its reply carries an id and token, which go into the
 * store and are read back for later bodies. Full updates are held back until that id exists. One
 * process-wide flag, cleared by the creation's callbacks, keeps creations from overlapping.
 */
#include "online/record_bodies.h"

#include <atomic>

#include "core/keys.h"
#include "core/number_text.h"
#include "online/json_util.h"
#include "online/user_entry_request.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/time.h"
#include "wire/wire.h"

namespace {

using Json = nlohmann::json;

// Balances go out as the stored text, damage as number text, grade and highest level as integers.
void AddCommon(const platform::Prefs& prefs, Json& body) {
    body[wire::kResourceANum] = prefs.GetString(keys::kGoldNum, "0");
    body[wire::kResourceBNum] = prefs.GetString(keys::kResourceNum, "0");
    // A missing or broken hero record sends a zero hero rather than nothing.
    auto hero = Json::parse(prefs.GetString(keys::kHeroInfor, "{}"), nullptr, false);
    // With exceptions off, parse returns a discarded value for broken text; the empty object lets
    // the getters below fall back to 0.
    if (hero.is_discarded()) hero = Json::object();
    body[wire::kDamage] = Tools::NumberText(JsonUtil::GetDouble(hero, "damageNum", 0));
    body[wire::kGrade] = JsonUtil::GetInt32(hero, "lvNum", 0);
    body[wire::kHistroyLevel] = prefs.GetInt(keys::kMaxLevelNum, 0);
}

}  // namespace

Json RecordBodies::Insert(const platform::Prefs& prefs, const std::string& braveId,
                          const std::string& histroyLevelTime) {
    Json body = {{wire::kBraveId, braveId}};
    AddCommon(prefs, body);
    body[wire::kHistroyLevelTime] = histroyLevelTime;
    // Set only at creation; UpdateAll leaves the picture out, so an update cannot undo a choice
    // sent by SendImgIndex.
    body[wire::kImgIndex] = wire::kNewRecordImgIndex;
    return body;
}

std::optional<Json> RecordBodies::UpdateAll(const platform::Prefs& prefs,
                                            const std::string& histroyLevelTime) {
    if (!prefs.HasKey(keys::kPlayID)) return std::nullopt;
    Json body = {{wire::kId, prefs.GetString(keys::kPlayID)}, {wire::kToken, prefs.GetString(keys::kPlayToken)}};
    AddCommon(prefs, body);
    body[wire::kHistroyLevelTime] = histroyLevelTime;
    return body;
}

Json RecordBodies::ImgIndex(const platform::Prefs& prefs, int imgIndex) {
    return {{wire::kImgIndex, imgIndex},
            {wire::kId, prefs.GetString(keys::kPlayID)},
            {wire::kToken, prefs.GetString(keys::kPlayToken)}};
}

bool RecordBodies::SaveInsertReply(platform::Prefs& prefs, const RequestData& data) {
    auto result = Json::parse(data.Result().dump(), nullptr, false);
    std::string id = JsonUtil::GetString(result, wire::kId, "");
    // Stop before any write: UpdateAll only checks that the key exists, so storing an empty id
    // would switch updates on.
    if (id.empty()) {
        platform::Log("insert reply without id: ", data.Result().dump());
        return false;
    }
    prefs.SetString(keys::kPlayID, id);
    prefs.SetString(keys::kPlayToken, JsonUtil::GetString(result, wire::kToken, ""));
    return true;
}

std::string RecordBodies::SecondsSinceStart() {
    return Tools::NumberText(static_cast<float>(platform::Time::realtimeSinceStartup()));
}

namespace {
// One creation at a time: a second one before the first has answered would make two records.
std::atomic<bool> insertInFlight{false};
}  // namespace

bool SendInsert(const std::string& braveId, std::function<void()> onSaved) {
    // Sets the flag and reads its old value in one step: the first caller gets false and goes on,
    // a second gets true and leaves.
    if (insertInFlight.exchange(true)) return false;
    auto& prefs = platform::Engine::Current().prefs();
    auto request = UserEntryRequest::Create();
    // Must be set before Insert, since a failure may call it at once on the network thread; a
    // missed reset would block later creations.
    request->OnFail = [] { insertInFlight = false; };
    request->Insert(RecordBodies::Insert(prefs, braveId, RecordBodies::SecondsSinceStart()));
    request->OnSuccess = [onSaved = std::move(onSaved)](const RequestData& data) {
        insertInFlight = false;
        auto* e = platform::Engine::CurrentOrNull();
        // onSaved must wait for a stored id: the leaderboard's callback runs ShowRank, which
        // starts another creation while there is none.
        if (e && RecordBodies::SaveInsertReply(e->prefs(), data) && onSaved) onSaved();
    };
    request->OnError = [](const RequestData& data) {
        insertInFlight = false;
        platform::Log("insert refused: ", data.Msg());
    };
    return true;
}

bool SendUpdateAll(const std::string& histroyLevelTime, std::function<void(const RequestData&)> onSuccess) {
    auto& prefs = platform::Engine::Current().prefs();
    auto body = RecordBodies::UpdateAll(prefs, histroyLevelTime);
    // Without an id no request is made, and onSuccess is never called.
    if (!body) return false;
    auto request = UserEntryRequest::Create();
    request->UAll(*body);
    request->OnSuccess = std::move(onSuccess);
    return true;
}

void SendImgIndex(int imgIndex) {
    auto& prefs = platform::Engine::Current().prefs();
    auto request = UserEntryRequest::Create();
    request->UImgIndex(RecordBodies::ImgIndex(prefs, imgIndex));
    request->OnSuccess = [](const RequestData& data) { platform::Log(data.Msg()); };
}
