/*
 * Turns the fields of a JSON request body into checked values, and works out how fast a record's
 * level may rise. The readers look a field up with Field, test its type, then its length or range,
 * and throw Invalid at the first fault, so a caller gets a whole result or none. Inserts and
 * updates share ReadPatchField and with it the same rules. The level functions keep no state:
 * LevelRiseAllowed is to be asked first, and SpendLevelBudget then gives the new time to store.
 */
#include "server/checks.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "pomelo/codec.h"

namespace server {

using Json = nlohmann::json;

namespace {

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so "é", the bytes C3 A9,
// counts once. This holds only for valid UTF-8, which is why NameValue validates before it counts.
std::size_t Utf8Chars(const std::string& s) {
    std::size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xc0) != 0x80) ++n;
    return n;
}

std::string NameValue(const Json& v, const char* key) {
    if (!v.is_string()) throw Invalid(std::string(key) + " must be a string");
    auto s = v.get<std::string>();
    if (!pomelo::IsValidUtf8(s)) throw Invalid(std::string(key) + " is not UTF-8");
    std::size_t chars = Utf8Chars(s);
    if (chars == 0 || chars > wire::kMaxNameChars) throw Invalid(std::string(key) + " has a bad length");
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7f) throw Invalid(std::string(key) + " has control characters");
    return s;
}

// Balances and times travel as number text: a finite, non-negative decimal.
std::string NumberText(const Json& v, const char* key) {
    if (!v.is_string()) throw Invalid(std::string(key) + " must be a string");
    auto s = v.get<std::string>();
    if (s.empty() || s.size() > wire::kMaxNumberText) throw Invalid(std::string(key) + " has a bad length");
    // strtod alone would also take leading spaces, "inf", "nan" and hex such as "0x10", so the
    // characters are filtered first.
    for (char c : s)
        if (!((c >= '0' && c <= '9') || c == '.' || c == 'E' || c == 'e' || c == '+' || c == '-'))
            throw Invalid(std::string(key) + " is not a number");
    char* end = nullptr;
    double d = std::strtod(s.c_str(), &end);
    // The end test refuses text that is only partly a number, such as "1e" or "1-2"; "1e999"
    // becomes infinity and fails isfinite.
    if (end != s.c_str() + s.size() || !std::isfinite(d) || d < 0)
        throw Invalid(std::string(key) + " is not a number");
    return s;
}

std::int64_t IntValue(const Json& v, const char* key, std::int64_t lo, std::int64_t hi) {
    if (!v.is_number_integer()) throw Invalid(std::string(key) + " must be an integer");
    std::int64_t n;
    if (v.is_number_unsigned()) {
        auto u = v.get<std::uint64_t>();
        // Compared while still unsigned, because a value above INT64_MAX would turn negative in
        // the cast below. This needs `hi` to be non-negative.
        if (u > static_cast<std::uint64_t>(hi)) throw Invalid(std::string(key) + " is out of range");
        n = static_cast<std::int64_t>(u);
    } else {
        n = v.get<std::int64_t>();
    }
    if (n < lo || n > hi) throw Invalid(std::string(key) + " is out of range");
    return n;
}

bool Is(const char* a, const char* b) {
    return std::strcmp(a, b) == 0;
}

void ReadPatchField(const Json& body, const char* key, RecordPatch& p) {
    const Json* v = Field(body, key);
    // An absent field leaves the patch as it was; an explicit null counts as present and fails its
    // type check.
    if (!v) return;
    if (Is(key, wire::kBraveId))
        p.braveId = NameValue(*v, key);
    else if (Is(key, wire::kResourceANum))
        p.resourceANum = NumberText(*v, key);
    else if (Is(key, wire::kResourceBNum))
        p.resourceBNum = NumberText(*v, key);
    else if (Is(key, wire::kDamage))
        p.damage = NumberText(*v, key);
    else if (Is(key, wire::kHistroyLevelTime))
        p.histroyLevelTime = NumberText(*v, key);
    else if (Is(key, wire::kGrade))
        p.grade = IntValue(*v, key, 0, wire::kMaxLevel);
    else if (Is(key, wire::kHistroyLevel))
        p.histroyLevel = IntValue(*v, key, 0, wire::kMaxLevel);
    else if (Is(key, wire::kImgIndex))
        p.imgIndex = IntValue(*v, key, 0, wire::kMaxImgIndex);
}

}  // namespace

// The pointer leads into `body` and is good only while that lives unchanged. A body that is not an
// object gives null, like a missing key.
const Json* Field(const Json& body, const char* key) {
    auto it = body.find(key);
    return it == body.end() ? nullptr : &*it;
}

std::int64_t IdField(const Json& body) {
    const Json* v = Field(body, wire::kId);
    if (!v) throw Invalid("id is missing");
    if (v->is_number_integer()) return IntValue(*v, wire::kId, 1, INT64_MAX);
    if (!v->is_string()) throw Invalid("id must be a string");
    auto s = v->get<std::string>();
    // Eighteen digits stay below 2^63, so the sum built below cannot overflow.
    if (s.empty() || s.size() > 18) throw Invalid("no such record");
    std::int64_t n = 0;
    for (char c : s) {
        if (c < '0' || c > '9') throw Invalid("no such record");
        n = n * 10 + (c - '0');
    }
    if (n <= 0) throw Invalid("no such record");
    return n;
}

std::string UsernameField(const Json& body) {
    const Json* name = Field(body, wire::kUsername);
    if (!name || !name->is_string()) throw Invalid("username must be a string");
    auto username = name->get<std::string>();
    if (username.empty() || username.size() > wire::kMaxUsernameBytes || !pomelo::IsValidUtf8(username))
        throw Invalid("bad username");
    return username;
}

int LimitField(const Json& body) {
    const Json* v = Field(body, wire::kLimit);
    return v ? static_cast<int>(IntValue(*v, wire::kLimit, 1, wire::kMaxTopLimit)) : wire::kDefaultTopLimit;
}

PlayerRecord NewRecord(const Json& body) {
    PlayerRecord r;
    const Json* name = Field(body, wire::kBraveId);
    if (!name) throw Invalid("braveId is missing");
    r.braveId = NameValue(*name, wire::kBraveId);
    RecordPatch p;
    for (const char* k : wire::kInsertFields) ReadPatchField(body, k, p);
    p.ApplyTo(r);
    return r;
}

const wire::UpdateRoute* FindUpdateRoute(const std::string& route) {
    for (const auto& u : wire::kUpdateRoutes)
        if (route == u.route) return &u;
    return nullptr;
}

RecordPatch UpdatePatch(const Json& body, const wire::UpdateRoute& route) {
    RecordPatch p;
    // A route's field list may hold null slots, which are skipped. Body fields outside the list
    // are ignored.
    for (const char* f : route.fields)
        if (f) ReadPatchField(body, f, p);
    if (p.Empty()) throw Invalid("nothing to update");
    return p;
}

namespace {

// The budget in milliseconds of filling, which keeps the fractions of a level between updates.
std::int64_t BudgetMs(std::int64_t riseFromMs, std::int64_t nowMs) {
    constexpr std::int64_t cap = kLevelBudgetCap * kMillisPerLevel;
    // A clock that stepped back before the budget's time leaves it empty.
    if (nowMs <= riseFromMs) return 0;
    return nowMs - riseFromMs >= cap ? cap : nowMs - riseFromMs;
}

}  // namespace

std::int64_t LevelBudget(std::int64_t riseFromMs, std::int64_t nowMs) {
    return BudgetMs(riseFromMs, nowMs) / kMillisPerLevel;
}

// Compares milliseconds, not whole levels: going from 10 to 13 needs 3,000 ms, so a budget of
// 2,999 refuses it.
bool LevelRiseAllowed(std::int64_t from, std::int64_t to, std::int64_t riseFromMs, std::int64_t nowMs) {
    if (to <= from) return true;
    // Levels are at most 10^9, so this cannot overflow.
    return (to - from) * kMillisPerLevel <= BudgetMs(riseFromMs, nowMs);
}

std::int64_t SpendLevelBudget(std::int64_t from, std::int64_t to, std::int64_t riseFromMs,
                              std::int64_t nowMs) {
    if (to <= from) return riseFromMs;
    // Counting back from now drops any time beyond the cap. With riseFromMs 1,000,000 and now
    // 1,010,000 the budget is 10,000 ms; a rise of 3 gives 1,003,000, which leaves 7,000 ms.
    return nowMs - BudgetMs(riseFromMs, nowMs) + (to - from) * kMillisPerLevel;
}

std::int64_t NewLevelBudget(std::int64_t level, std::int64_t nowMs) {
    // Level 50 gives a time 150,000 ms ago, so 150 levels remain; level 200 gives now, an empty
    // budget.
    return nowMs - (kLevelRiseAllowance - level) * kMillisPerLevel;
}

}  // namespace server
