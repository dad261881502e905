/*
 * Checks entries of the preference store against a rule for each key and turns them into numbers a
 * caller can use. RuleFor finds the rule among the fixed keys, the numbered families or the names
 * in the data tables. Unfit tests a value already in hand through Fits, while the Read functions
 * go through ReadBy, which fetches the entry, converts it with NumberOf and checks its range.
 * Nothing here writes to the store. The one lasting state is the set of keys already reported,
 * which ReportUnusable guards with a mutex.
 */
#include "core/saved_value.h"

#include <cmath>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "core/data_tables.h"
#include "core/number_text.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "platform/notice.h"

namespace saved {

namespace {

using keys::Form;
using keys::KeyInfo;

// The value as a double, whatever its kind; nullopt for text that is no number.
std::optional<double> AsNumber(const platform::PrefValue& v) {
    if (const int* i = std::get_if<int>(&v)) return *i;
    if (const float* f = std::get_if<float>(&v)) return *f;
    return Tools::TryParseDouble(std::get<std::string>(v));
}

std::optional<platform::PrefValue> Stored(const platform::Prefs& prefs, std::string_view key) {
    auto kind = prefs.KindOf(key);
    if (!kind) return std::nullopt;
    // The getter must match the stored kind, so that the variant tells NumberOf and Fits what was
    // really saved.
    switch (*kind) {
        case platform::PrefKind::Int:
            return prefs.GetInt(key);
        case platform::PrefKind::Float:
            return prefs.GetFloat(key);
        case platform::PrefKind::String:
            break;
    }
    return prefs.GetString(key);
}

bool InRange(double v, const KeyInfo& rule) {
    return v >= rule.lowest && v <= rule.highest;  // false for NaN
}

std::string Shown(double v) {
    // Whole limits lose their decimals, so 10.0 shows as "10" and 0.5 as "0.5". The 1e15 bound
    // also keeps infinities and huge values away from the cast to long long.
    if (v == std::trunc(v) && std::fabs(v) < 1e15) return std::to_string(static_cast<long long>(v));
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

std::string RangeText(const KeyInfo& rule) {
    // A highest value of kMostTimes or more counts as no upper limit and is left out of the text.
    // The leading space lets WhatItIs append the result directly, empty or not.
    if (rule.highest == keys::kNoLimit || rule.highest >= keys::kMostTimes)
        return rule.lowest == -keys::kNoLimit ? std::string() : " from " + Shown(rule.lowest) + " up";
    return " from " + Shown(rule.lowest) + " to " + Shown(rule.highest);
}

std::string WhatItIs(const KeyInfo& rule) {
    switch (rule.form) {
        case Form::Int:
            return "a whole number" + RangeText(rule);
        case Form::Float:
        case Form::NumberText:
            return "a number" + RangeText(rule);
        case Form::DateTimeText:
            return "a date and time";
        case Form::ShortDateText:
            return "a date";
        case Form::RecordJson:
            if (rule.member.empty()) return "a record";
            if (rule.list) return "a record with the list \"" + std::string(rule.member) + "\"";
            return "a record whose \"" + std::string(rule.member) + "\" is a whole number" + RangeText(rule);
        case Form::Text:
            return "text";
        case Form::Presence:
            break;
    }
    return "a value";
}

// The number a value holds by the rule's form: a float entry only for Float (another kind would be
// read as 0), any kind that converts exactly for the others.
std::optional<double> NumberOf(const KeyInfo& rule, const platform::PrefValue& v) {
    if (rule.form == Form::Float) {
        const float* f = std::get_if<float>(&v);
        return f ? std::optional<double>(*f) : std::nullopt;
    }
    auto n = AsNumber(v);
    // Text can parse to NaN or an infinity, as "1E+999" does; neither may reach a range check that
    // has no upper limit.
    if (!n || !std::isfinite(*n)) return std::nullopt;
    // The text "23" or the float 23.0 passes as a whole number; 2.5 is refused, not rounded.
    if (rule.form == Form::Int && *n != std::trunc(*n)) return std::nullopt;
    return n;
}

bool Fits(const KeyInfo& rule, const platform::PrefValue& v) {
    const std::string* text = std::get_if<std::string>(&v);
    switch (rule.form) {
        case Form::Int:
        case Form::Float:
        case Form::NumberText: {
            auto n = NumberOf(rule, v);
            return n && InRange(*n, rule);
        }
        case Form::DateTimeText:
            return text && platform::ParseDateTime(*text).has_value();
        case Form::ShortDateText:
            return text && platform::ParseDate(*text).has_value();
        case Form::Text:
            return text != nullptr;
        case Form::Presence:
            return true;
        case Form::RecordJson:
            break;
    }
    if (!text) return false;
    // With exceptions turned off, broken JSON gives a discarded value, which is not an object and
    // so fails the next check.
    const auto j = nlohmann::json::parse(*text, nullptr, false);
    if (!j.is_object()) return false;
    if (rule.member.empty()) return true;
    const auto it = j.find(std::string(rule.member));
    if (it == j.end()) return false;
    if (rule.list) return it->is_array();
    // is_number must come first, because get<double> throws on a string member. A member of 5.0
    // passes as a level, 5.5 does not.
    return it->is_number() && RecordLevel(rule, it->get<double>()).has_value();
}

// A data table for the names keys are built from; null when the tables cannot be read.
template <typename Table>
std::shared_ptr<const Table> NamesFrom(std::string_view path) {
    // A table that fails to load only removes its own keys from RuleFor, which goes on to the next
    // table. Those keys then have no rule, so Unfit accepts whatever they hold.
    try {
        return OrvaneData::LoadTable<Table>(path);
    } catch (const std::exception&) {
        return nullptr;
    }
}

}  // namespace

std::optional<KeyInfo> RuleFor(std::string_view key) {
    for (const auto& k : keys::kFixedKeys)
        if (k.name == key) return k;
    for (const auto& family : keys::kNumberedKeys) {
        const std::string_view prefix = family.rule.name;
        if (key.size() <= prefix.size() || key.substr(0, prefix.size()) != prefix) continue;
        // Comparing with to_string accepts just the plain spelling: after the prefix "3" can
        // match, "03" or "3x" cannot. The rule returned carries the prefix as its name, not the
        // whole key.
        for (int n = family.first; n <= family.last; ++n)
            if (key.substr(prefix.size()) == std::to_string(n)) return family.rule;
    }
    using namespace OrvaneData;
    if (auto partners = NamesFrom<PartnerManager>("partner"))
        for (const auto& row : partners->partnerArray)
            if (keys::PartnerKey(row.partnerName) == key) return keys::kPartnerRecord;
    // Looped by index because the cooldown key is built with the row's position as well as its
    // name.
    if (auto skills = NamesFrom<SkillManager>("Skill"))
        for (std::size_t i = 0; i < skills->skillArray.size(); ++i) {
            const auto& name = skills->skillArray[i].name;
            if (keys::SkillKey(name) == key) return keys::kSkillRecord;
            if (keys::SkillCoolDownKey(name, static_cast<int>(i)) == key) return keys::kSkillCoolDown;
        }
    if (auto shop = NamesFrom<ShopManager>("Shop"))
        for (const auto& row : shop->shopArray) {
            if (keys::ShopCountKey(row.name) == key) return keys::kShopCount;
            if (keys::ShopTimeKey(row.name) == key) return keys::kShopTime;
            if (keys::ShopTotalTimeKey(row.name) == key) return keys::kShopTotalTime;
        }
    return std::nullopt;
}

std::string Unfit(std::string_view key, const platform::PrefValue& value) {
    auto rule = RuleFor(key);
    // An empty result means acceptable; WhatItIs never returns an empty text, so the two answers
    // cannot be confused.
    if (!rule || Fits(*rule, value)) return {};
    return WhatItIs(*rule);
}

std::optional<int> WholeNumber(double v, int lowest, int highest) {
    // For 0 to 10, 7.0 gives 7, while 7.5, 11 and NaN give nullopt. The bounds are ints, so what
    // passes fits the cast.
    if (!(v >= lowest && v <= highest) || v != std::trunc(v)) return std::nullopt;
    return static_cast<int>(v);
}

std::optional<int> RecordLevel(const KeyInfo& rule, double v) {
    // The kMostTimes check bounds the cast even when the rule itself has no upper limit.
    if (!InRange(v, rule) || v != std::trunc(v) || std::fabs(v) > keys::kMostTimes) return std::nullopt;
    return static_cast<int>(v);
}

bool IsAmount(double v) {
    // Infinity would pass v >= 0, so finiteness is tested separately. Zero is a valid amount.
    return std::isfinite(v) && v >= 0;
}

void ReportUnusable(std::string_view key, std::string_view what) {
    static std::mutex mutex;
    static std::set<std::string, std::less<>> reported;
    {
        std::lock_guard lock(mutex);
        // Only the key is remembered, for as long as the program runs, so a later problem with the
        // same key is logged without a notice, even if its wording differs.
        if (!reported.emplace(key).second) {
            // The player is told once; the log says it at every read that skips the value.
            platform::Log("saved value \"", key, "\" skipped: not ", what);
            return;
        }
    }
    // Posted after the lock is released, so the mutex is not held while the notice is handled.
    platform::PostNotice("The saved value \"" + std::string(key) + "\" is not " + std::string(what) +
                         " the game can use; it is left as it is until your next change.");
}

namespace {

// Reads a key by a rule: absent, usable with its number, or reported and unusable.
Value<double> ReadBy(const platform::Prefs& prefs, std::string_view key, const KeyInfo& rule) {
    Value<double> out;
    auto v = Stored(prefs, key);
    if (!v) return out;
    auto n = NumberOf(rule, *v);
    if (!n || !InRange(*n, rule)) {
        // The value stays 0 here, as it does for an absent key, so callers must look at the state
        // or use Or.
        out.state = State::Unusable;
        ReportUnusable(key, WhatItIs(rule));
        return out;
    }
    out.state = State::Usable;
    out.value = *n;
    return out;
}

Value<int> AsWhole(const Value<double>& v) {
    // Needs a whole number within int range, which ReadBy ensures through Form::Int and the limits
    // its callers set.
    return {v.state, static_cast<int>(v.value)};
}

KeyInfo RuleOrAny(std::string_view key, Form form) {
    auto rule = RuleFor(key);
    return rule ? *rule : KeyInfo{key, form};
}

}  // namespace

Value<int> ReadWhole(const platform::Prefs& prefs, std::string_view key) {
    KeyInfo rule = RuleOrAny(key, Form::Int);
    // Forcing the form makes NumberOf demand a whole number whatever form the key's own rule has.
    rule.form = Form::Int;
    // Narrows the range before AsWhole casts to int; a rule without limits would otherwise let
    // numbers of any size through.
    rule.lowest = std::max(rule.lowest, -keys::kMostTimes - 1);
    rule.highest = std::min(rule.highest, keys::kMostTimes);
    return AsWhole(ReadBy(prefs, key, rule));
}

Value<double> ReadNumber(const platform::Prefs& prefs, std::string_view key) {
    // The rule's own form is kept here, so a key with a Float rule is usable only as a float
    // entry, while a key without a rule may hold any kind that converts.
    return ReadBy(prefs, key, RuleOrAny(key, Form::NumberText));
}

Value<int> ReadWhole(const platform::Prefs& prefs, std::string_view key, int lowest, int highest) {
    // RuleFor is not consulted: the caller's range decides, and the key serves for the lookup and
    // the report.
    return AsWhole(ReadBy(
        prefs, key, KeyInfo{key, Form::Int, static_cast<double>(lowest), static_cast<double>(highest)}));
}

Value<int> ReadLevel(const platform::Prefs& prefs, std::string_view key, int lowest) {
    return ReadWhole(prefs, key, lowest, kHighestLevel);
}

Value<double> ReadAmount(const platform::Prefs& prefs, std::string_view key) {
    // Only the lower limit is set; NumberOf already refuses infinities, so this accepts what
    // IsAmount does.
    return ReadBy(prefs, key, KeyInfo{key, Form::NumberText, 0});
}

}  // namespace saved
