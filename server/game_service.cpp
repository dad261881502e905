#include "server/game_service.h"

#include <sys/random.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>

namespace server {

using Json = nlohmann::json;

namespace {

const char* const kUserRoutes[] = {
    "user.userHandler.getServerTime",
    "user.userHandler.getOne",
    "user.userHandler.getOneCustom",
    "user.userHandler.getTop",
    "user.userHandler.insert",
    "user.userHandler.updateResourceANum",
    "user.userHandler.updateResourceBNum",
    "user.userHandler.updateDamage",
    "user.userHandler.updateGrade",
    "user.userHandler.updateHistroyLevel",
    "user.userHandler.updateHistroyLevelTime",
    "user.userHandler.updateImgIndex",
    "user.userHandler.updateNewBraveId",
    "user.userHandler.updateAll",
};

// A reason a body was refused; turned into a code-500 reply.
struct Invalid : std::runtime_error {
    using std::runtime_error::runtime_error;
};

const Json* Field(const Json& body, const char* key) {
    auto it = body.find(key);
    return it == body.end() ? nullptr : &*it;
}

std::size_t Utf8Chars(const std::string& s) {
    std::size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xc0) != 0x80) ++n;
    return n;
}

std::string NameField(const Json& v, const char* key) {
    if (!v.is_string()) throw Invalid(std::string(key) + " must be a string");
    auto s = v.get<std::string>();
    if (!pomelo::IsValidUtf8(s)) throw Invalid(std::string(key) + " is not UTF-8");
    std::size_t chars = Utf8Chars(s);
    if (chars == 0 || chars > kMaxNameChars) throw Invalid(std::string(key) + " has a bad length");
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7f) throw Invalid(std::string(key) + " has control characters");
    return s;
}

// Balances and times travel as number text: a finite, non-negative decimal.
std::string NumberText(const Json& v, const char* key) {
    if (!v.is_string()) throw Invalid(std::string(key) + " must be a string");
    auto s = v.get<std::string>();
    if (s.empty() || s.size() > kMaxNumberText) throw Invalid(std::string(key) + " has a bad length");
    for (char c : s)
        if (!((c >= '0' && c <= '9') || c == '.' || c == 'E' || c == 'e' || c == '+' || c == '-'))
            throw Invalid(std::string(key) + " is not a number");
    char* end = nullptr;
    double d = std::strtod(s.c_str(), &end);
    if (end != s.c_str() + s.size() || !std::isfinite(d) || d < 0)
        throw Invalid(std::string(key) + " is not a number");
    return s;
}

std::int64_t IntField(const Json& v, const char* key, std::int64_t lo, std::int64_t hi) {
    if (!v.is_number_integer()) throw Invalid(std::string(key) + " must be an integer");
    std::int64_t n;
    if (v.is_number_unsigned()) {
        auto u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(hi)) throw Invalid(std::string(key) + " is out of range");
        n = static_cast<std::int64_t>(u);
    } else {
        n = v.get<std::int64_t>();
    }
    if (n < lo || n > hi) throw Invalid(std::string(key) + " is out of range");
    return n;
}

// Ids go out as text; a client may send the text or the number.
std::int64_t IdField(const Json& body) {
    const Json* v = Field(body, "id");
    if (!v) throw Invalid("id is missing");
    if (v->is_number_integer()) return IntField(*v, "id", 1, INT64_MAX);
    if (!v->is_string()) throw Invalid("id must be a string");
    auto s = v->get<std::string>();
    if (s.empty() || s.size() > 18) throw Invalid("no such record");
    std::int64_t n = 0;
    for (char c : s) {
        if (c < '0' || c > '9') throw Invalid("no such record");
        n = n * 10 + (c - '0');
    }
    if (n <= 0) throw Invalid("no such record");
    return n;
}

void ReadPatchField(const Json& body, const char* key, RecordPatch& p) {
    const Json* v = Field(body, key);
    if (!v) return;
    std::string k = key;
    if (k == "braveId")
        p.braveId = NameField(*v, key);
    else if (k == "resourceANum")
        p.resourceANum = NumberText(*v, key);
    else if (k == "resourceBNum")
        p.resourceBNum = NumberText(*v, key);
    else if (k == "damage")
        p.damage = NumberText(*v, key);
    else if (k == "histroyLevelTime")
        p.histroyLevelTime = NumberText(*v, key);
    else if (k == "grade")
        p.grade = IntField(*v, key, 0, kMaxLevel);
    else if (k == "histroyLevel")
        p.histroyLevel = IntField(*v, key, 0, kMaxLevel);
    else if (k == "imgIndex")
        p.imgIndex = IntField(*v, key, 0, kMaxImgIndex);
}

struct UpdateRoute {
    const char* route;
    std::vector<const char*> fields;
};

const std::vector<UpdateRoute>& UpdateRoutes() {
    static const std::vector<UpdateRoute> routes = {
        {"user.userHandler.updateResourceANum", {"resourceANum"}},
        {"user.userHandler.updateResourceBNum", {"resourceBNum"}},
        {"user.userHandler.updateDamage", {"damage"}},
        {"user.userHandler.updateGrade", {"grade"}},
        {"user.userHandler.updateHistroyLevel", {"histroyLevel"}},
        {"user.userHandler.updateHistroyLevelTime", {"histroyLevelTime"}},
        {"user.userHandler.updateImgIndex", {"imgIndex"}},
        {"user.userHandler.updateNewBraveId", {"braveId"}},
        {"user.userHandler.updateAll",
         {"resourceANum", "resourceBNum", "damage", "grade", "histroyLevel", "histroyLevelTime"}},
    };
    return routes;
}

}  // namespace

pomelo::RouteDictionary GameRoutes() {
    pomelo::RouteDictionary dict;
    std::uint16_t code = 1;
    dict.Add("connector.entryHandler.enter", code++);
    dict.Add("gate.gateHandler.queryEntry", code++);
    for (const char* r : kUserRoutes) dict.Add(r, code++);
    dict.Add("onLeave", code++);
    return dict;
}

std::string ToHex(const Digest& d) {
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (auto b : d) {
        out.push_back(hex[b >> 4]);
        out.push_back(hex[b & 15]);
    }
    return out;
}

std::string NewToken() {
    Digest bytes{};
    std::size_t got = 0;
    while (got < bytes.size()) {
        ssize_t n = getrandom(bytes.data() + got, bytes.size() - got, 0);
        if (n <= 0) throw std::runtime_error("no secure random source");
        got += static_cast<std::size_t>(n);
    }
    return ToHex(bytes);
}

GameService::GameService(Storage& storage) : storage_(storage), cache_(storage.LoadAll()) {
    writer_ = std::thread([this] { WriterLoop(); });
}

GameService::~GameService() {
    {
        std::lock_guard lock(writeMutex_);
        stop_ = true;
    }
    writeWake_.notify_all();
    writer_.join();
}

void GameService::MarkDirty(RecordChange change) {
    bool wake;
    {
        std::lock_guard lock(writeMutex_);
        // The writer only sleeps on an empty set, so only the first mark needs to wake it.
        wake = dirty_.empty();
        KeepLatest(dirty_, std::move(change));
    }
    if (wake) writeWake_.notify_one();
}

void GameService::Flush() {
    std::unique_lock lock(writeMutex_);
    writeDone_.wait(lock, [&] { return dirty_.empty() && newcomers_.empty() && !writing_; });
}

void GameService::WriteNewcomers(std::vector<Newcomer>& newcomers) {
    std::vector<std::int64_t> ids;
    try {
        storage_.Batch([&] {
            for (auto& n : newcomers) ids.push_back(storage_.InsertStored(n.stored));
        });
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quillast-server: cannot insert records: %s\n", e.what());
        for (auto& n : newcomers) n.reply(Fail("server error").dump());
        return;
    }
    for (std::size_t i = 0; i < newcomers.size(); ++i) {
        auto& n = newcomers[i];
        n.stored.record.id = ids[i];
        cache_.Add(n.stored);
        n.reply(Ok({{"id", std::to_string(ids[i])}, {"token", n.token}}).dump());
    }
}

void GameService::WriterLoop() {
    std::unordered_map<std::int64_t, RecordChange> batch;
    std::vector<Newcomer> newcomers;
    std::unique_lock lock(writeMutex_);
    while (true) {
        writeWake_.wait(lock, [&] { return stop_ || !dirty_.empty() || !newcomers_.empty(); });
        if (dirty_.empty() && newcomers_.empty() && stop_) return;
        // Gather a few milliseconds of changes into one transaction; someone waiting for a new
        // record cuts that short.
        if (!stop_ && newcomers_.empty())
            writeWake_.wait_for(lock, std::chrono::milliseconds(5),
                                [&] { return stop_ || !newcomers_.empty(); });
        newcomers.swap(newcomers_);
        batch.swap(dirty_);
        writing_ = true;
        lock.unlock();
        if (!newcomers.empty()) WriteNewcomers(newcomers);
        newcomers.clear();
        bool ok = true;
        try {
            if (!batch.empty())
                storage_.Batch([&] {
                    for (auto& [id, change] : batch) storage_.Save(change.stored);
                });
        } catch (const std::exception& e) {
            // Keep the records and try again shortly; the server answers on from memory.
            std::fprintf(stderr, "quillast-server: cannot write records: %s\n", e.what());
            ok = false;
        }
        // Emptied here, not under the lock; the table keeps its buckets for the next swap.
        if (ok) batch.clear();
        lock.lock();
        writing_ = false;
        if (!ok) {
            // Changes made meanwhile are newer than the ones that failed.
            for (auto& [id, change] : batch) KeepLatest(dirty_, std::move(change));
            batch.clear();
            if (stop_) return;
            writeWake_.wait_for(lock, std::chrono::milliseconds(200), [&] { return stop_; });
        }
        writeDone_.notify_all();
    }
}

std::int64_t GameService::AddRecord(const PlayerRecord& record, const std::string& token) {
    StoredRecord s{record, Sha256(token), cache_.NextSeq()};
    s.record.id = storage_.InsertStored(s);
    cache_.Add(s);
    return s.record.id;
}

Json GameService::Ok(Json result) {
    return {{"code", kCodeOk}, {"msg", "ok"}, {"result", std::move(result)}};
}

Json GameService::Fail(std::string msg) {
    return {{"code", kCodeFail}, {"msg", std::move(msg)}};
}

pomelo::ServerHandlers GameService::Handlers() {
    pomelo::ServerHandlers h;
    h.onRequestLater = [this](pomelo::Session& s, const std::string& route, const Json& body,
                              std::function<void(std::string)> reply) {
        return HandleLater(s, route, body, std::move(reply));
    };
    h.onRequestText = [this](pomelo::Session& s, const std::string& route, const Json& body) {
        return HandleText(s, route, body);
    };
    h.onClose = [this](pomelo::Session& s) { OnClose(s); };
    return h;
}

Json GameService::Handle(pomelo::Session& session, const std::string& route, const Json& body) {
    try {
        if (!body.is_object()) throw Invalid("body must be an object");
        if (route == "connector.entryHandler.enter") return Enter(session, body);
        if (route == "gate.gateHandler.queryEntry")
            return {{"code", kCodeOk}, {"port", connectorPort_.load()}};
        if (route == "user.userHandler.getServerTime") {
            auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
            return Ok(ms);
        }
        if (route == "user.userHandler.insert") return Insert(body);
        if (route == "user.userHandler.getOne") return GetOne(body, false);
        if (route == "user.userHandler.getOneCustom") return GetOne(body, true);
        if (route == "user.userHandler.getTop") return GetTop(body);
        for (auto& u : UpdateRoutes())
            if (route == u.route) return Update(body, route);
        return Fail("unknown route");
    } catch (const Invalid& e) {
        return Fail(e.what());
    } catch (const std::exception&) {
        return Fail("server error");
    }
}

namespace {

void AppendEscaped(std::string& out, const std::string& s) {
    out.push_back('"');
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(static_cast<char>(c));
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    out.push_back('"');
}

void AppendRow(std::string& out, const PlayerRecord& r, std::int64_t rownum) {
    out += "{\"id\":\"";
    out += std::to_string(r.id);
    out += "\",\"brave_id\":";
    AppendEscaped(out, r.braveId);
    out += ",\"resource_a_num\":";
    AppendEscaped(out, r.resourceANum);
    out += ",\"resource_b_num\":";
    AppendEscaped(out, r.resourceBNum);
    out += ",\"damage\":";
    AppendEscaped(out, r.damage);
    out += ",\"grade\":";
    out += std::to_string(r.grade);
    out += ",\"histroy_level\":";
    out += std::to_string(r.histroyLevel);
    out += ",\"histroy_level_time\":";
    AppendEscaped(out, r.histroyLevelTime);
    out += ",\"img_index\":";
    out += std::to_string(r.imgIndex);
    out += ",\"rownum\":";
    out += std::to_string(rownum);
    out += '}';
}

}  // namespace

std::string GameService::HandleText(pomelo::Session& session, const std::string& route, const Json& body) {
    if (route == "user.userHandler.getTop" && body.is_object()) {
        auto it = body.find("limit");
        int limit = 10;
        if (it != body.end()) {
            if (!it->is_number_integer() || it->get<std::int64_t>() < 1 ||
                it->get<std::int64_t>() > kMaxTopLimit)
                return Handle(session, route, body).dump();
            limit = it->get<int>();
        }
        // Copied out under the lock and written after it, so writers wait on a copy, not on text.
        thread_local std::vector<PlayerRecord> rows;
        cache_.CopyTop(limit, rows);
        std::string out = "{\"code\":200,\"msg\":\"ok\",\"result\":[";
        out.reserve(64 + rows.size() * 220);
        std::int64_t n = 0;
        for (auto& r : rows) {
            if (n > 0) out.push_back(',');
            AppendRow(out, r, ++n);
        }
        out += "]}";
        return out;
    }
    return Handle(session, route, body).dump(-1, ' ', false, Json::error_handler_t::replace);
}

Json GameService::Enter(pomelo::Session& session, const Json& body) {
    const Json* name = Field(body, "username");
    if (!name || !name->is_string()) throw Invalid("username must be a string");
    auto username = name->get<std::string>();
    if (username.empty() || username.size() > 64 || !pomelo::IsValidUtf8(username))
        throw Invalid("bad username");
    std::shared_ptr<pomelo::Session> previous;
    {
        std::lock_guard lock(sessionsMutex_);
        auto& slot = byUser_[username];
        previous = slot.lock();
        if (previous && previous.get() != &session && previous->RemoteAddress() != session.RemoteAddress()) {
            // The name proves nothing, so a stranger elsewhere may not push its holder off.
            return Fail("name in use");
        }
        slot = session.weak_from_this();
    }
    session.SetUid(username);
    // One session per user name: the same player coming back replaces the stale one.
    if (previous && previous.get() != &session) previous->Kick("logged in elsewhere");
    return Ok({{"username", username}});
}

void GameService::OnClose(pomelo::Session& session) {
    auto uid = session.Uid();
    if (uid.empty()) return;
    {
        std::lock_guard lock(sessionsMutex_);
        auto it = byUser_.find(uid);
        if (it != byUser_.end()) {
            auto s = it->second.lock();
            if (!s || s.get() == &session) byUser_.erase(it);
        }
    }
    // Tell the others who are logged in that this player left.
    if (!server_) return;
    for (auto& s : server_->Sessions())
        if (s.get() != &session && !s->Uid().empty()) s->Push("onLeave", {{"user", uid}});
}

PlayerRecord GameService::NewRecord(const Json& body) {
    PlayerRecord r;
    const Json* name = Field(body, "braveId");
    if (!name) throw Invalid("braveId is missing");
    r.braveId = NameField(*name, "braveId");
    RecordPatch p;
    for (const char* k :
         {"resourceANum", "resourceBNum", "damage", "grade", "histroyLevel", "histroyLevelTime", "imgIndex"})
        ReadPatchField(body, k, p);
    p.ApplyTo(r);
    return r;
}

Json GameService::Insert(const Json& body) {
    auto r = NewRecord(body);
    std::string token = NewToken();
    auto id = AddRecord(r, token);
    return Ok({{"id", std::to_string(id)}, {"token", token}});
}

bool GameService::HandleLater(pomelo::Session&, const std::string& route, const Json& body,
                              std::function<void(std::string)> reply) {
    if (route != "user.userHandler.insert" || !body.is_object()) return false;
    Newcomer n;
    try {
        n.stored.record = NewRecord(body);
        n.token = NewToken();
    } catch (const std::exception&) {
        return false;
    }
    n.stored.tokenHash = Sha256(n.token);
    n.stored.reachedSeq = cache_.NextSeq();
    n.reply = std::move(reply);
    {
        std::lock_guard lock(writeMutex_);
        newcomers_.push_back(std::move(n));
    }
    writeWake_.notify_one();
    return true;
}

Json GameService::RecordJson(const PlayerRecord& r) {
    return {{"id", std::to_string(r.id)},
            {"brave_id", r.braveId},
            {"resource_a_num", r.resourceANum},
            {"resource_b_num", r.resourceBNum},
            {"damage", r.damage},
            {"grade", r.grade},
            {"histroy_level", r.histroyLevel},
            {"histroy_level_time", r.histroyLevelTime},
            {"img_index", r.imgIndex}};
}

Json GameService::GetOne(const Json& body, bool withRank) {
    auto id = IdField(body);
    auto r = cache_.GetWithRank(id);
    if (!r) return Fail("no such record");
    Json j = RecordJson(r->first);
    if (withRank) j["rownum"] = r->second;
    return Ok(std::move(j));
}

Json GameService::GetTop(const Json& body) {
    const Json* v = Field(body, "limit");
    int limit = v ? static_cast<int>(IntField(*v, "limit", 1, kMaxTopLimit)) : 10;
    Json rows = Json::array();
    std::int64_t n = 1;
    for (auto& r : cache_.Top(limit)) {
        Json j = RecordJson(r);
        j["rownum"] = n++;
        rows.push_back(std::move(j));
    }
    return Ok(std::move(rows));
}

Json GameService::Update(const Json& body, const std::string& route) {
    auto id = IdField(body);
    const Json* token = Field(body, "token");
    if (!token || !token->is_string() || token->get_ref<const std::string&>().size() != 64)
        return Fail("bad token");
    Digest presented = Sha256(token->get_ref<const std::string&>());
    RecordPatch p;
    std::exception_ptr refused;
    try {
        for (auto& u : UpdateRoutes()) {
            if (route != u.route) continue;
            for (const char* f : u.fields) ReadPatchField(body, f, p);
        }
        if (p.Empty()) throw Invalid("nothing to update");
    } catch (const Invalid&) {
        refused = std::current_exception();
    }
    if (refused) {
        // A bad token is the answer before anything about the body, so the body tells nothing
        // to someone without the token.
        auto stored = cache_.TokenHash(id);
        if (!stored || !SameDigest(*stored, presented)) return Fail("bad token");
        std::rethrow_exception(refused);
    }
    // Unknown id and wrong token answer alike, so ids cannot be probed.
    auto change = cache_.ApplyWithToken(id, presented, p);
    if (!change) return Fail("bad token");
    MarkDirty(std::move(*change));
    return Ok(Json::object());
}

}  // namespace server
