/*
 * Turns a route name and a JSON body into one reply text. HandleLater takes the work whose answer
 * may come later: writes, log-in, cloud saves, and record reads when the store answers those
 * later. When it returns false, HandleText answers at once, as Handle shows. Field checks throw
 * Invalid, whose message becomes a failure reply. An insert passes its rate limits, then
 * MakeRecord gives the client a token and the store only its hash; updates and owner reads hash
 * the token they are sent for the store to compare. Callbacks capture the service, so the
 * destructor drains them before its members go.
 */
#include "server/game_service.h"

#include <sys/random.h>

#include <cstdio>
#include <exception>
#include <future>
#include <stdexcept>

#include "server/cached_store.h"
#include "server/checks.h"
#include "server/cloud_service.h"
#include "server/metrics.h"
#include "wire/wire.h"

namespace server {

using Json = nlohmann::json;

// Codes follow the order of kRequestRoutes, starting at 1, and kOnLeave comes after the last: with
// three request routes, they would get 1 to 3 and it would get 4. Adding or moving a route in that
// list shifts the codes behind it.
pomelo::RouteDictionary GameRoutes() {
    pomelo::RouteDictionary dict;
    std::uint16_t code = 1;
    for (const char* r : wire::kRequestRoutes) dict.Add(r, code++);
    dict.Add(wire::kOnLeave, code++);
    return dict;
}

std::string ToHex(const Digest& d) {
    static const char* hex = "0123456789abcdef";
    std::string out;
    // Each byte gives two digits, high half first: 0x3c gives '3' then 'c', and 0x05 keeps its
    // leading zero, so the text is always twice as long as the digest.
    for (auto b : d) {
        out.push_back(hex[b >> 4]);
        out.push_back(hex[b & 15]);
    }
    return out;
}

std::string NewToken() {
    Digest bytes{};
    std::size_t got = 0;
    // getrandom may fill fewer bytes than asked for, so the loop goes on from where it stopped. An
    // error throws, since the rest of the array would still be zeros.
    while (got < bytes.size()) {
        ssize_t n = getrandom(bytes.data() + got, bytes.size() - got, 0);
        if (n <= 0) throw std::runtime_error("no secure random source");
        got += static_cast<std::size_t>(n);
    }
    return ToHex(bytes);
}

// The refill is worked out on each call from the time since the last one, so no timer is needed.
// With a burst of 5 and 5 a minute, five calls at once succeed, the sixth fails, and one more
// token has grown after 12 seconds.
bool RateLimiter::Take(const std::string& key) {
    auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(mutex_);
    // Buckets that have filled up again say nothing a new one would not: dropped now and then, so
    // many addresses cannot grow the table for good.
    if (buckets_.size() > 4096) {
        for (auto it = buckets_.begin(); it != buckets_.end();) {
            double full = it->second.tokens + std::chrono::duration<double>(now - it->second.at).count() * perSecond_;
            // erase returns the element after the removed one, so the loop never steps on from an
            // iterator that is no longer valid.
            it = full >= burst_ ? buckets_.erase(it) : std::next(it);
        }
    }
    // A new key starts with a full bucket; for a known key try_emplace leaves the old bucket as it
    // is.
    auto [it, added] = buckets_.try_emplace(key, Bucket{burst_, now});
    auto& b = it->second;
    b.tokens = std::min(burst_, b.tokens + std::chrono::duration<double>(now - b.at).count() * perSecond_);
    // The time moves on even when the call is then refused: the refill up to now is already in the
    // tokens and would otherwise be counted twice.
    b.at = now;
    if (b.tokens < 1) return false;
    b.tokens -= 1;
    return true;
}

// A key seen again after this starts with a full bucket, so forgetting one still in use would hand
// it a fresh burst.
void RateLimiter::Forget(const std::string& key) {
    std::lock_guard lock(mutex_);
    buckets_.erase(key);
}

// Members are built in the order the class declares them, so ownStore_ and ownNames_ must stay
// declared before the references bound to what they hold. Each limit is passed as both burst and
// rate, so a whole minute's share can be used at once.
GameService::GameService(Storage& storage, InsertLimits limits)
    : ownStore_(std::make_unique<CachedStore>(storage)),
      ownNames_(std::make_unique<LocalNames>()),
      store_(*ownStore_),
      names_(*ownNames_),
      perAddress_(limits.perAddressPerMinute, limits.perAddressPerMinute),
      perConnection_(limits.perConnectionPerMinute, limits.perConnectionPerMinute) {}

// The store and the names belong to the caller and must outlive the service, since the destructor
// still flushes the store.
GameService::GameService(RecordStore& store, NameRegistry& names, InsertLimits limits,
                         std::unique_ptr<SharedLimit> addressLimit)
    : store_(store),
      names_(names),
      perAddress_(limits.perAddressPerMinute, limits.perAddressPerMinute),
      perConnection_(limits.perConnectionPerMinute, limits.perConnectionPerMinute),
      addressLimit_(std::move(addressLimit)) {}

// The order matters: cloud saves were given this same store, and waiting inserts can still call
// MakeRecord, so the store is flushed last. Its callbacks use refusals_ through `this`, which
// therefore has to be alive until that flush is over.
GameService::~GameService() {
    cloud_.reset();
    // Inserts still waiting for the shared limit go to the store first.
    addressLimit_.reset();
    store_.Flush();
}

void GameService::Flush() {
    if (cloud_) cloud_->Flush();
    store_.Flush();
}

// HandleLater reads cloud_ without a lock, so it must not be set while requests are being handled.
void GameService::EnableCloudSaves(std::unique_ptr<SaveStore> saves) {
    cloud_ = std::make_unique<CloudSaveService>(store_, std::move(saves));
}

// nlohmann turns a list of pairs that each begin with a string into an object, so this makes one
// object with three keys, not an array of arrays.
Json GameService::Ok(Json result) {
    return {{wire::kCode, wire::kCodeOk}, {wire::kMsg, "ok"}, {wire::kResult, std::move(result)}};
}

Json GameService::Fail(std::string msg) {
    return {{wire::kCode, wire::kCodeFail}, {wire::kMsg, std::move(msg)}};
}

namespace {

std::string Text(const Json& j) {
    // With the replace handler, bytes that are not valid UTF-8 come out as U+FFFD. The default
    // handler would throw while a reply is being made, even inside a catch block.
    return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Only Refused brings its own text. Failed, and a value outside the listed ones, end in "server
// error" below the switch.
std::string UpdateReply(const UpdateResult& r) {
    switch (r.outcome) {
        case Outcome::Ok: {
            // The busiest reply, the same every time.
            static const std::string ok = Text(GameService::Ok(Json::object()));
            return ok;
        }
        case Outcome::BadToken:
            return Text(GameService::Fail("bad token"));
        case Outcome::Refused:
            return Text(GameService::Fail(r.refusal));
        case Outcome::TooFast:
            return Text(GameService::Fail("level rises too fast"));
        case Outcome::Failed:
            break;
    }
    return Text(GameService::Fail("server error"));
}

Json RowJson(const PublicRow& r, bool withRank) {
    Json j = {{wire::kRowBraveId, r.braveId},
              {wire::kRowHistroyLevel, r.histroyLevel},
              {wire::kRowImgIndex, r.imgIndex}};
    if (withRank) j[wire::kRowRownum] = r.rownum;
    return j;
}

// The id goes out as text, the same form MakeRecord answers with. A number past 2^53 would be
// rounded by readers that keep JSON numbers as doubles.
Json OwnRecordJson(const PlayerRecord& r) {
    return {{wire::kRowId, std::to_string(r.id)},
            {wire::kRowBraveId, r.braveId},
            {wire::kRowResourceANum, r.resourceANum},
            {wire::kRowResourceBNum, r.resourceBNum},
            {wire::kRowDamage, r.damage},
            {wire::kRowGrade, r.grade},
            {wire::kRowHistroyLevel, r.histroyLevel},
            {wire::kRowHistroyLevelTime, r.histroyLevelTime},
            {wire::kRowImgIndex, r.imgIndex}};
}

void AppendEscaped(std::string& out, const std::string& s) {
    out.push_back('"');
    // Unsigned matters: where char is signed, a byte such as 0xC3 would be negative and be taken
    // for a control character.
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

// The key is written as it is, so it must be a constant that needs no escaping.
void AppendKey(std::string& out, const char* key) {
    out.push_back('"');
    out += key;
    out += "\":";
}

// Writes the same keys as RowJson does with a rank; a field added to one has to be added to the
// other.
void AppendRow(std::string& out, const PublicRow& r) {
    out.push_back('{');
    AppendKey(out, wire::kRowBraveId);
    AppendEscaped(out, r.braveId);
    out.push_back(',');
    AppendKey(out, wire::kRowHistroyLevel);
    out += std::to_string(r.histroyLevel);
    out.push_back(',');
    AppendKey(out, wire::kRowImgIndex);
    out += std::to_string(r.imgIndex);
    out.push_back(',');
    AppendKey(out, wire::kRowRownum);
    out += std::to_string(r.rownum);
    out.push_back('}');
}

// The token a body carries, as its hash; nothing when it cannot be a token.
std::optional<Digest> TokenHashField(const Json& body) {
    // A token of the wrong type or length gives nothing; 64 is the length of the text NewToken
    // makes. The digits are not checked, because other text of that length simply gets a hash that
    // should match no record.
    const Json* token = Field(body, wire::kToken);
    if (!token || !token->is_string() || token->get_ref<const std::string&>().size() != 64) return std::nullopt;
    return Sha256(token->get_ref<const std::string&>());
}

// HandleLater dereferences FindUpdateRoute for a write that is not an insert, which works because
// this test lets through only routes that it finds.
bool IsWrite(const std::string& route) {
    return route == wire::kInsert || FindUpdateRoute(route);
}

// The reads a store may answer later.
bool IsRecordRead(const std::string& route) {
    return route == wire::kGetTop || route == wire::kGetOneCustom || route == wire::kGetOne;
}

std::string TopText(const std::vector<PublicRow>& rows) {
    // Count tells success by exactly this beginning, so the code has to stay first. No rows give
    // an empty list, not a failure.
    std::string out = "{\"code\":200,\"msg\":\"ok\",\"result\":[";
    // An estimate to avoid repeated growth: 100 rows reserve 8064 bytes, and a longer text still
    // fits by growing.
    out.reserve(64 + rows.size() * 80);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i > 0) out.push_back(',');
        AppendRow(out, rows[i]);
    }
    out += "]}";
    return out;
}

}  // namespace

namespace {

// Counts an answer by its code and time; every reply starts with the code.
void Count(RouteMetrics& m, std::chrono::steady_clock::time_point start, const std::string& reply) {
    m.seconds.Observe(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    // Only the beginning is compared, so a long list need not be parsed. For replies built as
    // trees it works because nlohmann's default object keeps its keys sorted, with "code" before
    // "msg" and "result".
    static const std::string ok = "{\"code\":200";
    (reply.compare(0, ok.size(), ok) == 0 ? m.ok : m.failed).Add();
}

}  // namespace

// The hooks capture `this`, so the service must outlive the transport that calls them.
pomelo::ServerHandlers GameService::Handlers() {
    pomelo::ServerHandlers h;
    h.onRequestLater = [this](pomelo::Session& s, const std::string& route, const Json& body, Reply reply) {
        auto& m = Metrics().ForRoute(route);
        auto start = std::chrono::steady_clock::now();
        // Wrapping the reply puts the counting at the moment of the answer, so the time includes
        // the wait for a commit. When HandleLater declines a route, the text hook below does the
        // counting.
        return HandleLater(s, route, body, [&m, start, reply = std::move(reply)](std::string text) {
            Count(m, start, text);
            reply(std::move(text));
        });
    };
    h.onRequestText = [this](pomelo::Session& s, const std::string& route, const Json& body) {
        auto start = std::chrono::steady_clock::now();
        auto text = HandleText(s, route, body);
        Count(Metrics().ForRoute(route), start, text);
        return text;
    };
    h.onClose = [this](pomelo::Session& s) { OnClose(s); };
    return h;
}

// The callback refers to a promise on this stack, which holds because get() waits until it has
// been set. On the thread that has to deliver the answer, that wait would never end.
Json GameService::Handle(pomelo::Session& session, const std::string& route, const Json& body) {
    std::promise<std::string> answered;
    auto text = answered.get_future();
    if (!HandleLater(session, route, body, [&answered](std::string t) { answered.set_value(std::move(t)); }))
        return Json::parse(HandleText(session, route, body));
    return Json::parse(text.get());
}

bool GameService::HandleLater(pomelo::Session& session, const std::string& route, const Json& body,
                              Reply reply) {
    // A store that answers reads at once leaves these routes to HandleText.
    if (store_.ReadsLater() && IsRecordRead(route)) {
        ReadLater(route, body, reply);
        return true;
    }
    if (cloud_ && cloud_->Handle(session, route, body, reply)) return true;
    if (!IsWrite(route) && route != wire::kConnectorEnter) return false;
    // The helpers get `reply` by reference, so as long as they have not moved it, the catch blocks
    // can answer through it. A body such as [1, 2] is refused here before anything reaches the
    // store.
    try {
        if (!body.is_object()) throw Invalid("body must be an object");
        if (route == wire::kConnectorEnter)
            Enter(session, body, reply);
        else if (route == wire::kInsert)
            Insert(session, body, reply);
        else
            Update(session, body, *FindUpdateRoute(route), reply);
    } catch (const Invalid& e) {
        reply(Text(Fail(e.what())));
    } catch (const std::exception&) {
        reply(Text(Fail("server error")));
    }
    return true;
}

std::string GameService::HandleText(pomelo::Session&, const std::string& route, const Json& body) {
    // A top request whose body is not an object skips this branch and gets its refusal from the
    // check below.
    if (route == wire::kGetTop && body.is_object()) {
        int limit;
        try {
            limit = LimitField(body);
        } catch (const Invalid& e) {
            return Text(Fail(e.what()));
        }
        // Copied out under the store's lock and written after it.
        thread_local std::vector<PublicRow> rows;
        // The vector keeps its capacity between requests on the same thread. It still holds the
        // previous list when Top gets it, so Top has to replace the rows, not add to them.
        try {
            store_.Top(limit, rows);
        } catch (const std::exception&) {
            return Text(Fail("server error"));
        }
        return TopText(rows);
    }
    try {
        if (!body.is_object()) throw Invalid("body must be an object");
        return Text(Read(route, body));
    } catch (const Invalid& e) {
        return Text(Fail(e.what()));
    } catch (const std::exception&) {
        return Text(Fail("server error"));
    }
}

Json GameService::Read(const std::string& route, const Json& body) {
    // The port stands beside the code, not inside a result, and is 0 until SetConnectorPort is
    // called.
    if (route == wire::kGateEntry) return {{wire::kCode, wire::kCodeOk}, {"port", connectorPort_.load()}};
    if (route == wire::kGetServerTime) return Ok(NowMs());
    if (route == wire::kGetOne) return GetOne(body, false);
    if (route == wire::kGetOneCustom) return GetOne(body, true);
    if (route == wire::kGetTop) {
        std::vector<PublicRow> rows;
        store_.Top(LimitField(body), rows);
        Json out = Json::array();
        for (auto& r : rows) out.push_back(RowJson(r, true));
        return Ok(std::move(out));
    }
    return Fail("unknown route");
}

// Gives the same answers as HandleText for a store that answers later, so a change to either text
// or choice belongs in both.
void GameService::ReadLater(const std::string& route, const Json& body, Reply& reply) {
    try {
        if (!body.is_object()) throw Invalid("body must be an object");
        RecordStore::Read read;
        read.top = route == wire::kGetTop;
        if (read.top)
            read.limit = LimitField(body);
        else
            read.id = IdField(body);
        bool withRank = route == wire::kGetOneCustom;
        // The whole record only for its holder, as GetOne answers it.
        bool own = route == wire::kGetOne && Field(body, wire::kToken);
        if (own) {
            read.tokenHash = TokenHashField(body);
            // A token that is present but unusable ends here instead of falling back to the public
            // row.
            if (!read.tokenHash) return reply(Text(Fail("bad token")));
        }
        // `reply` moves into the callback only after the checks that throw Invalid, so the catch
        // below can still use it. The flags are copied because `read` is local to this call.
        store_.ReadLater(
            read, [reply = std::move(reply), top = read.top, withRank, own](RecordStore::ReadResult r) {
                if (!r.ok) return reply(Text(Fail("server error")));
                if (top) return reply(TopText(r.rows));
                // An empty `own` gives "bad token" whatever the cause, so the answer does not tell
                // an unknown id from a wrong token.
                if (own) return reply(r.own ? Text(Ok(OwnRecordJson(*r.own))) : Text(Fail("bad token")));
                if (r.rows.empty()) return reply(Text(Fail("no such record")));
                reply(Text(Ok(RowJson(r.rows[0], withRank))));
            });
    } catch (const Invalid& e) {
        reply(Text(Fail(e.what())));
    }
}

void GameService::Enter(pomelo::Session& session, const Json& body, Reply& reply) {
    auto username = UsernameField(body);
    // The callback keeps its own copy of the name, as it may run after this call has returned.
    names_.Enter(session, username, [reply = std::move(reply), username](Entered entered) {
        if (entered == Entered::Taken) return reply(Text(Fail("name in use")));
        if (entered == Entered::Failed) return reply(Text(Fail("server error")));
        reply(Text(Ok({{wire::kUsername, username}})));
    });
}

// The key must be the same id text that Insert uses. The address's bucket stays, so reconnecting
// brings no new share of that limit.
void GameService::OnClose(pomelo::Session& session) {
    names_.Leave(session);
    perConnection_.Forget(std::to_string(session.Id()));
}

// The body and the level are checked before the limits, so a refused body costs no token. The
// connection is asked before the address: at the default limits, six inserts at once from one
// connection take five tokens from the address, not six.
void GameService::Insert(pomelo::Session& session, const Json& body, Reply& reply) {
    auto record = NewRecord(body);
    const auto& address = session.RemoteAddress();
    // A new player has only what the budget a new record starts with covers.
    if (record.histroyLevel > kLevelRiseAllowance) {
        // The text is a function that refers to locals of this call, so it is valid only until
        // Note returns.
        refusals_.Note("new records starting too high", address, [&] {
            return "refused a new record starting at level " + std::to_string(record.histroyLevel) +
                   " (from " + address + ")";
        });
        Metrics().insertsRefused.Add();
        return reply(Text(Fail("level rises too fast")));
    }
    auto tooMany = [this](const std::string& from, Reply& r) {
        refusals_.Note("new records", from, [&] { return "too many new records from " + from; });
        Metrics().insertsRefused.Add();
        r(Text(Fail("too many new records")));
    };
    // Both buckets are asked, so one busy connection cannot spend its whole address's share.
    if (!perConnection_.Take(std::to_string(session.Id()))) return tooMany(address, reply);
    if (addressLimit_) {
        // The session may be gone when the answer comes, so the callback owns the record, the
        // reply and a copy of the address. It is mutable because the record is moved out and the
        // reply is passed on as a non-const reference.
        addressLimit_->Take(address, [this, tooMany, address, record = std::move(record),
                                      reply = std::move(reply)](std::optional<bool> took) mutable {
            // Without the shared limit, this process's own.
            if (!took) took = perAddress_.Take(address);
            if (!*took) return tooMany(address, reply);
            // The try in HandleLater does not cover a callback that runs later, so a failure here,
            // such as NewToken throwing, is answered on the spot.
            try {
                MakeRecord(std::move(record), reply);
            } catch (const std::exception&) {
                reply(Text(Fail("server error")));
            }
        });
        return;
    }
    if (!perAddress_.Take(address)) return tooMany(address, reply);
    MakeRecord(std::move(record), reply);
}

void GameService::MakeRecord(PlayerRecord record, Reply& reply) {
    std::string token = NewToken();
    StoredRecord stored;
    stored.record = std::move(record);
    // The hash is taken over the hex text, not the raw bytes, because TokenHashField hashes the
    // text a client sends. If the two differed, no token would match.
    stored.tokenHash = Sha256(token);
    // The client gets the token only together with an id. The store never receives the token
    // itself, so a lost one cannot be looked up again.
    store_.Insert(std::move(stored), [reply = std::move(reply), token](std::optional<std::int64_t> id) {
        if (!id) return reply(Text(Fail("server error")));
        reply(Text(Ok({{wire::kId, std::to_string(*id)}, {wire::kToken, token}})));
    });
}

void GameService::Update(pomelo::Session& session, const Json& body, const wire::UpdateRoute& route,
                         Reply& reply) {
    UpdateRequest request;
    request.id = IdField(body);
    auto tokenHash = TokenHashField(body);
    if (!tokenHash) return reply(Text(Fail("bad token")));
    request.tokenHash = *tokenHash;
    // A bad token is the answer before anything about the body, so the body tells nothing to
    // someone without the token: the store checks the token first.
    try {
        request.patch = UpdatePatch(body, route);
    } catch (const Invalid& e) {
        request.refusal = e.what();
    }
    // The id and address are copied because the answer arrives after the request has been handed
    // over, and perhaps after the session has closed.
    auto answer = [this, id = request.id, address = session.RemoteAddress(),
                   reply = std::move(reply)](UpdateResult r) {
        if (r.outcome == Outcome::TooFast) {
            Metrics().levelRisesRefused.Add();
            refusals_.Note("level rises", address, [&] {
                return "refused record " + std::to_string(id) + " rising from level " +
                       std::to_string(r.from) + " to " + std::to_string(r.to) + " with a budget of " +
                       std::to_string(r.budget) + " levels (from " + address + ")";
            });
        }
        reply(UpdateReply(r));
    };
    store_.Update(std::move(request), std::move(answer));
}

// When a rank is asked for, a token in the body is ignored and the public row is answered.
Json GameService::GetOne(const Json& body, bool withRank) {
    auto id = IdField(body);
    // The whole record only for its holder; anyone else sees what the leaderboard shows.
    if (!withRank && Field(body, wire::kToken)) {
        auto tokenHash = TokenHashField(body);
        auto own = tokenHash ? store_.Own(id, *tokenHash) : std::nullopt;
        if (!own) return Fail("bad token");
        return Ok(OwnRecordJson(*own));
    }
    auto r = store_.Ranked(id);
    if (!r) return Fail("no such record");
    return Ok(RowJson(*r, withRank));
}

// Skips the level check and the limits that Insert applies. The caller picks the token, and
// TokenHashField will later accept it from a client only if it has 64 characters.
std::int64_t GameService::AddRecord(const PlayerRecord& record, const std::string& token) {
    std::promise<std::optional<std::int64_t>> made;
    auto id = made.get_future();
    StoredRecord s;
    s.record = record;
    s.tokenHash = Sha256(token);
    // The reference to the local promise holds because get() below waits for the store's answer;
    // the thread that delivers that answer must not call this.
    store_.Insert(std::move(s), [&made](std::optional<std::int64_t> v) { made.set_value(v); });
    auto v = id.get();
    if (!v) throw std::runtime_error("cannot add the record");
    return *v;
}

}  // namespace server
