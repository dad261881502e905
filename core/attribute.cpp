#include "core/attribute.h"

#include <optional>
#include <string>
#include <string_view>

#include "core/keys.h"
#include "core/number_text.h"
#include "platform/log.h"
#include "platform/prefs.h"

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

void LogSkipped(std::string_view key, const std::string& text) {
    platform::Log("Attribute: key \"" + std::string(key) + "\" holds \"" + text +
                  "\", which is not a number; skipped");
}

// Number-text keys: absent or unreadable gives nullopt.
std::optional<double> ReadDouble(const platform::Prefs& p, std::string_view key) {
    if (!p.HasKey(key)) return std::nullopt;
    const std::string text = p.GetString(key);
    auto v = Tools::TryParseDouble(text);
    if (!v) LogSkipped(key, text);
    return v;
}

std::optional<float> ReadFloatText(const platform::Prefs& p, std::string_view key) {
    if (!p.HasKey(key)) return std::nullopt;
    const std::string text = p.GetString(key);
    auto v = Tools::TryParseFloat(text);
    if (!v) LogSkipped(key, text);
    return v;
}

// The store's own float entries. One kept as another kind would read as 0 (a cooldown or
// mission-time factor of 0), so it is skipped like unreadable text.
std::optional<float> ReadFloatEntry(const platform::Prefs& p, std::string_view key) {
    const auto kind = p.KindOf(key);
    if (!kind) return std::nullopt;
    if (*kind != platform::PrefKind::Float) {
        platform::Log("Attribute: key \"" + std::string(key) + "\" is not a float entry; skipped");
        return std::nullopt;
    }
    return p.GetFloat(key);
}

}  // namespace

void Attribute::AttributeRead(const platform::Prefs& p) {
    using namespace keys;
    // 1
    attribute1 = ReadDouble(p, kAttribute1).value_or(1);
    if (auto f = ReadDouble(p, kAttribute1_2)) attribute1 *= *f;
    // 2, 3
    if (auto v = ReadFloatText(p, kAttribute2)) attribute2 = *v;
    if (auto v = ReadDouble(p, kAttribute3)) attribute3 = *v;
    // 4
    attribute4 = ReadFloatText(p, kAttribute4).value_or(1.0f);
    attribute5 = ReadFloatText(p, kAttribute5).value_or(1.0f);
    attribute6 = ReadFloatEntry(p, kAttribute6).value_or(1.0f);
    // 5
    attribute7 = ReadDouble(p, kAttribute7).value_or(1);
    if (auto f = ReadDouble(p, kAttribute7_2)) attribute7 *= *f;
    // 6
    if (auto v = ReadFloatText(p, kAttribute8)) attribute8 = *v;
    if (auto v = ReadDouble(p, kAttribute9)) attribute9 = *v;
    if (auto v = ReadFloatText(p, kAttribute10)) attribute10 = static_cast<double>(*v);
    // 7
    attribute11 = ReadFloatText(p, kAttribute11).value_or(1.0f);
    // 8
    attribute12 = ReadDouble(p, kAttribute12).value_or(1);
    if (auto f = ReadDouble(p, kAttribute12_2)) attribute12 *= *f;
    if (auto f = ReadDouble(p, kAttribute12_3)) attribute12 *= *f;
    // 9
    attribute13 = ReadDouble(p, kAttribute13).value_or(1);
    if (auto f = ReadDouble(p, kAttribute13_2)) attribute13 *= *f;
    if (auto f = ReadDouble(p, kAttribute13_3)) attribute13 *= *f;
    // 10
    attribute14 = ReadFloatText(p, kAttribute14).value_or(1.0f);
    attribute15 = ReadDouble(p, kAttribute15).value_or(1);
    // 11
    attribute19 = ReadFloatText(p, kAttribute19).value_or(1.0f);
    if (auto f = ReadFloatEntry(p, kAttribute19_1)) attribute19 *= *f;
    // 12
    attribute20 = ReadDouble(p, kAttribute20).value_or(1);
    // 13
    if (auto v = ReadFloatEntry(p, kAttribute21)) attribute21 = *v;
    // 14
    attribute22 = ReadDouble(p, kAttribute22).value_or(1);
    if (auto f = ReadDouble(p, kAttribute22_2)) attribute22 *= *f;
    // 15
    if (p.HasKey(kAttribute26) && p.GetInt(kAttribute26) >= 1) attribute26 = true;
}

void Attribute::ResetToStartValues() {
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
    attribute26 = false;
}
