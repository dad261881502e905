/*
 * Computes the sheet in layers: values from the store keys first, then the terms returned by
 * registered sources, then the terms of running boosts. AttributeRead drives the pass through
 * ReadKeys, Apply and the Get/Put pair, which turn a field number into a static member. Sources
 * and boosts live in process-wide maps, so later rebuilds apply them again without the caller
 * repeating them. Starting a boost or ending a running one triggers a rebuild at once, while
 * registering a source waits for the next one. Six fields outlive a missing key and need extra
 * bookkeeping, so that repeated rebuilds give the same result.
 */
#include "core/attribute.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/keys.h"
#include "core/number_text.h"
#include "core/saved_value.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/prefs.h"

// Multipliers start at 1 and additive values at 0, so a reader that runs before the first rebuild
// gets neutral values. ResetToStartValues repeats these numbers, and the two lists must stay
// equal.
double Attribute::attribute1 = 1;
float Attribute::attribute2 = 0;
double Attribute::attribute3 = 0;
float Attribute::attribute4 = 1;
float Attribute::attribute5 = 1;
float Attribute::attribute6 = 1;
double Attribute::attribute7 = 1;
float Attribute::attribute8 = 0;
double Attribute::attribute9 = 0;
double Attribute::attribute10 = 0;
float Attribute::attribute11 = 1;
double Attribute::attribute12 = 1;
double Attribute::attribute13 = 1;
float Attribute::attribute14 = 1;
double Attribute::attribute15 = 1;
float Attribute::attribute19 = 1;
double Attribute::attribute20 = 1;
float Attribute::attribute21 = 0;
double Attribute::attribute22 = 1;
bool Attribute::attribute26 = false;

namespace {

// Each key is read by its rule in the saved-key table: absent, unreadable or out of range gives
// nullopt (reported once), so a factor no source wrote (an altar factor of 50) is never applied.
// A float-entry key takes only a float entry: another kind would read as a factor of 0.
std::optional<double> ReadDouble(const platform::Prefs& p, std::string_view key) {
    auto v = saved::ReadNumber(p, key);
    return v.usable() ? std::optional<double>(v.value) : std::nullopt;
}

std::optional<float> ReadFloatText(const platform::Prefs& p, std::string_view key) {
    auto v = ReadDouble(p, key);
    return v ? std::optional<float>(static_cast<float>(*v)) : std::nullopt;
}

// Built on first use, so registration works even during static initialization. The map's order is
// the order in which sources are applied.
std::map<std::string, Attribute::Source, std::less<>>& Sources() {
    static std::map<std::string, Attribute::Source, std::less<>> s;
    return s;
}

// The transparent comparator lets EndBoost and BoostRunning search by string_view without building
// a string.
std::map<std::string, std::vector<StatTerm>, std::less<>>& Boosts() {
    static std::map<std::string, std::vector<StatTerm>, std::less<>> b;
    return b;
}

// The fields that keep their value when their key is absent. A boost on one of them must not
// pile up over rebuilds, so the value without terms (the base) is kept beside the last result;
// a field nobody touched since the last rebuild starts again from its base, one written directly
// in between starts from what was written.
struct KeptField {
    int number;
    double base = 0;
    double lastResult = 0;
    // False until a rebuild has finished, when base and lastResult do not yet describe the field.
    bool known = false;
};
// Must list exactly the numbered fields that ReadKeys assigns only when their key is present. One
// left out would take its boost again at each rebuild: 5 with an Add of 10 would go to 15, then
// 25.
std::array<KeptField, 6>& Kept() {
    static std::array<KeptField, 6> k{{{2}, {3}, {8}, {9}, {10}, {21}}};
    return k;
}

// Float fields widen to double without loss. Numbers without a field, such as 16 to 18, give 0;
// attribute26 is a flag and is not reachable by number.
double Get(int n) {
    switch (n) {
        case 1: return Attribute::attribute1;
        case 2: return Attribute::attribute2;
        case 3: return Attribute::attribute3;
        case 4: return Attribute::attribute4;
        case 5: return Attribute::attribute5;
        case 6: return Attribute::attribute6;
        case 7: return Attribute::attribute7;
        case 8: return Attribute::attribute8;
        case 9: return Attribute::attribute9;
        case 10: return Attribute::attribute10;
        case 11: return Attribute::attribute11;
        case 12: return Attribute::attribute12;
        case 13: return Attribute::attribute13;
        case 14: return Attribute::attribute14;
        case 15: return Attribute::attribute15;
        case 19: return Attribute::attribute19;
        case 20: return Attribute::attribute20;
        case 21: return Attribute::attribute21;
        case 22: return Attribute::attribute22;
        default: return 0;
    }
}

// Float fields are rounded here, so Get may return a slightly different value from the one passed
// in.
void Put(int n, double v) {
    auto f = static_cast<float>(v);
    switch (n) {
        case 1: Attribute::attribute1 = v; break;
        case 2: Attribute::attribute2 = f; break;
        case 3: Attribute::attribute3 = v; break;
        case 4: Attribute::attribute4 = f; break;
        case 5: Attribute::attribute5 = f; break;
        case 6: Attribute::attribute6 = f; break;
        case 7: Attribute::attribute7 = v; break;
        case 8: Attribute::attribute8 = f; break;
        case 9: Attribute::attribute9 = v; break;
        case 10: Attribute::attribute10 = v; break;
        case 11: Attribute::attribute11 = f; break;
        case 12: Attribute::attribute12 = v; break;
        case 13: Attribute::attribute13 = v; break;
        case 14: Attribute::attribute14 = f; break;
        case 15: Attribute::attribute15 = v; break;
        case 19: Attribute::attribute19 = f; break;
        case 20: Attribute::attribute20 = v; break;
        case 21: Attribute::attribute21 = f; break;
        case 22: Attribute::attribute22 = v; break;
        default: platform::Log("Attribute: no field ", n, " to change; term skipped"); break;
    }
}

// Terms work on the current value, so order matters: from 10, Add 5 then Multiply 2 gives 30, the
// other way round 25. For an unknown number the result is dropped by Put with a log line.
void Apply(const StatTerm& t) {
    double v = Get(t.attribute);
    switch (t.op) {
        case StatTerm::Op::Multiply: v *= t.value; break;
        case StatTerm::Op::Add: v += t.value; break;
        case StatTerm::Op::AtMost: v = std::min(v, t.value); break;
        case StatTerm::Op::AtLeast: v = std::max(v, t.value); break;
    }
    Put(t.attribute, v);
}

void ReadKeys(const platform::Prefs& p);

}  // namespace

void Attribute::AttributeRead(const platform::Prefs& p) {
    // Undoes the previous rebuild's terms before the keys are read. With base 5 and a boost adding
    // 10, the field holds 15, matches lastResult and returns to 5; had it been set to 20
    // meanwhile, 20 would stay and become the new base.
    for (auto& k : Kept())
        if (k.known && Get(k.number) == k.lastResult) Put(k.number, k.base);
    ReadKeys(p);
    // Must come after the keys and before the first term, or the base would miss a stored value or
    // include a boost.
    for (auto& k : Kept()) k.base = Get(k.number);
    for (auto& [name, source] : Sources())
        for (const StatTerm& t : source(p)) Apply(t);
    for (auto& [id, terms] : Boosts())
        for (const StatTerm& t : terms) Apply(t);
    // Read back through Get rather than taken from the arithmetic, so that float rounding cannot
    // make an untouched field look changed.
    for (auto& k : Kept()) {
        k.lastResult = Get(k.number);
        k.known = true;
    }
}

// Does not rebuild: the terms take effect, or disappear, at the next AttributeRead.
void Attribute::SetSource(const std::string& name, Source source) {
    if (source)
        Sources()[name] = std::move(source);
    else
        Sources().erase(name);
}

// Terms under an id already running are replaced, not added, so the same boost does not stack with
// itself.
void Attribute::StartBoost(const std::string& id, std::vector<StatTerm> terms) {
    Boosts()[id] = std::move(terms);
    AttributeRead();
}

void Attribute::EndBoost(std::string_view id) {
    auto it = Boosts().find(id);
    // An unknown id returns without a rebuild.
    if (it == Boosts().end()) return;
    Boosts().erase(it);
    AttributeRead();
}

bool Attribute::BoostRunning(std::string_view id) {
    return Boosts().find(id) != Boosts().end();
}

// Ignores Add, AtMost and AtLeast terms. Factors of 2 and 3 give 6; a zero factor is left out so
// that it does not turn the product into 0.
double Attribute::BoostFactor(int attribute) {
    double f = 1;
    for (auto& [id, terms] : Boosts())
        for (const StatTerm& t : terms)
            if (t.attribute == attribute && t.op == StatTerm::Op::Multiply && t.value != 0) f *= t.value;
    return f;
}

namespace {

// Fields read with value_or start afresh on each call, so their extra factors cannot pile up: a
// key of 1.5 and a second factor of 1.2 give 1.8 every time. The others keep their value when the
// key is absent.
void ReadKeys(const platform::Prefs& p) {
    using namespace keys;
    using A = Attribute;
    // 1
    A::attribute1 = ReadDouble(p, kAttribute1).value_or(1);
    if (auto f = ReadDouble(p, kAttribute1_2)) A::attribute1 *= *f;
    // 2, 3
    if (auto v = ReadFloatText(p, kAttribute2)) A::attribute2 = *v;
    if (auto v = ReadDouble(p, kAttribute3)) A::attribute3 = *v;
    // 4
    A::attribute4 = ReadFloatText(p, kAttribute4).value_or(1.0f);
    A::attribute5 = ReadFloatText(p, kAttribute5).value_or(1.0f);
    A::attribute6 = ReadFloatText(p, kAttribute6).value_or(1.0f);
    // 5
    A::attribute7 = ReadDouble(p, kAttribute7).value_or(1);
    if (auto f = ReadDouble(p, kAttribute7_2)) A::attribute7 *= *f;
    // 6
    if (auto v = ReadFloatText(p, kAttribute8)) A::attribute8 = *v;
    if (auto v = ReadDouble(p, kAttribute9)) A::attribute9 = *v;
    // Goes through float before widening, so a stored 0.1 becomes about 0.1000000015.
    if (auto v = ReadFloatText(p, kAttribute10)) A::attribute10 = static_cast<double>(*v);
    // 7
    A::attribute11 = ReadFloatText(p, kAttribute11).value_or(1.0f);
    // 8
    A::attribute12 = ReadDouble(p, kAttribute12).value_or(1);
    if (auto f = ReadDouble(p, kAttribute12_2)) A::attribute12 *= *f;
    if (auto f = ReadDouble(p, kAttribute12_3)) A::attribute12 *= *f;
    // 9
    A::attribute13 = ReadDouble(p, kAttribute13).value_or(1);
    if (auto f = ReadDouble(p, kAttribute13_2)) A::attribute13 *= *f;
    if (auto f = ReadDouble(p, kAttribute13_3)) A::attribute13 *= *f;
    // 10
    A::attribute14 = ReadFloatText(p, kAttribute14).value_or(1.0f);
    A::attribute15 = ReadDouble(p, kAttribute15).value_or(1);
    // 11
    A::attribute19 = ReadFloatText(p, kAttribute19).value_or(1.0f);
    if (auto f = ReadFloatText(p, kAttribute19_1)) A::attribute19 *= *f;
    // 12
    A::attribute20 = ReadDouble(p, kAttribute20).value_or(1);
    // 13
    if (auto v = ReadFloatText(p, kAttribute21)) A::attribute21 = *v;
    // 14
    A::attribute22 = ReadDouble(p, kAttribute22).value_or(1);
    if (auto f = ReadDouble(p, kAttribute22_2)) A::attribute22 *= *f;
    // 15
    if (p.HasKey(kAttribute26) && p.GetInt(kAttribute26) >= 1) A::attribute26 = true;
}

}  // namespace

void Attribute::ResetToStartValues() {
    Sources().clear();
    Boosts().clear();
    // Without this, a field whose lastResult was 0, say a base of 5 capped to 0, would match the
    // fresh 0 and get its old base back.
    for (auto& k : Kept()) k.known = false;
    attribute1 = 1;
    attribute2 = 0;
    attribute3 = 0;
    attribute4 = 1;
    attribute5 = 1;
    attribute6 = 1;
    attribute7 = 1;
    attribute8 = 0;
    attribute9 = 0;
    attribute10 = 0;
    attribute11 = 1;
    attribute12 = 1;
    attribute13 = 1;
    attribute14 = 1;
    attribute15 = 1;
    attribute19 = 1;
    attribute20 = 1;
    attribute21 = 0;
    attribute22 = 1;
    // ReadKeys only ever sets this flag to true, so it has to be cleared here.
    attribute26 = false;
}
