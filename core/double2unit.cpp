#include "core/double2unit.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <regex>

#include <nlohmann/json.hpp>

#include "core/number_text.h"
#include "platform/log.h"
#include "platform/resources.h"

namespace Tools {

const std::string& UnitTable::Get(std::string_view key) const {
    static const std::string empty;
    auto it = index_.find(key);
    return it == index_.end() ? empty : entries_[it->second].second;
}

void UnitTable::Add(std::string key, std::string value) {
    if (Contains(key)) return;
    index_.emplace(key, entries_.size());
    entries_.emplace_back(std::move(key), std::move(value));
}

void UnitTable::Clear() {
    entries_.clear();
    index_.clear();
}

namespace {

std::string JsonText(const nlohmann::json& v) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_number_integer() || v.is_number_unsigned()) return std::to_string(v.get<long long>());
    if (v.is_number_float()) {
        const double d = v.get<double>();
        return NumberText(d);
    }
    return v.dump();
}

}  // namespace

void LoadUnitTable(UnitTable& table, std::string_view jsonText, std::string_view source) {
    const std::string name(source);
    nlohmann::json doc;
    try {
        doc = nlohmann::json::parse(jsonText);
    } catch (const nlohmann::json::exception& e) {  // syntax, and numbers beyond a double
        throw UnitTableError(name + ": not valid JSON (" + e.what() + ")");
    }
    if (!doc.is_array()) throw UnitTableError(name + ": the unit table must be a JSON array");
    UnitTable merged = table;
    for (std::size_t row = 0; row < doc.size(); ++row) {
        const auto& e = doc[row];
        if (!e.is_object() || !e.contains("ID") || !e.contains("Display")) {
            throw UnitTableError(name + ": row " + std::to_string(row) + " needs \"ID\" and \"Display\"");
        }
        merged.Add(JsonText(e["ID"]), JsonText(e["Display"]));
    }
    // The converter looks up every index from 1 to the count - 1; a hole would show a number
    // without its unit, so such a table is refused while the game starts.
    long long highest = static_cast<long long>(merged.Count()) - 1;
    for (const auto& [key, value] : merged.Entries()) {
        long long k = -1;
        auto r = std::from_chars(key.data(), key.data() + key.size(), k);
        if (r.ec != std::errc() || r.ptr != key.data() + key.size() || k < 0) {
            throw UnitTableError(name + ": ID \"" + key + "\" is not a unit index");
        }
        highest = std::max(highest, k);
    }
    for (long long k = 1; k <= highest; ++k) {
        if (!merged.Contains(std::to_string(k))) {
            throw UnitTableError(name + ": unit index " + std::to_string(k) + " is missing");
        }
    }
    table = std::move(merged);
}

namespace {

void LoadFrom(UnitTable& table, platform::Resources& resources) {
    auto text = resources.LoadText("Unit");
    if (!text) {
        // No resource: the table keeps what it has, and numbers show without units.
        resources.ReportMissing("unit table (numbers show without units)", "Unit.json");
        return;
    }
    auto file = resources.TextPath("Unit");
    LoadUnitTable(table, *text, file ? file->string() : std::string("Unit"));
}

// The number that a unit index stands for, shown with two decimals: "12.35" for 12345678 at k 2.
std::string TwoDecimals(const Decimal& d, int shift) {
    return d.RoundSignificant(15).Shifted(shift).Fixed(2);
}

// No number text of a double has an exponent beyond about 308 either way; the display of a text
// with a far larger one would be a string of that many digits (a gigabyte for 1E+999999999), so
// such a text is refused before any digit is written.
constexpr int kLargestExponent = 999;

Decimal ParseOrThrow(std::string_view text) {
    auto d = Decimal::Parse(text);
    if (!d) throw NumberFormatError("not a number: \"" + std::string(text) + "\"");
    if (d->exponent > kLargestExponent || d->exponent < -kLargestExponent)
        throw NumberFormatError("exponent out of range: \"" + std::string(text) + "\"");
    return *d;
}

int ParseExponent(std::string_view text) {
    auto v = TryParseDouble(text);
    if (!v || !(std::fabs(*v) <= kLargestExponent))
        throw NumberFormatError("exponent out of range: \"" + std::string(text) + "\"");
    return static_cast<int>(*v);
}

std::string DisposenNumImpl(std::string_view num, std::string_view splitStr) {
    const auto at = num.find(splitStr);
    if (at == std::string_view::npos || splitStr.empty()) return std::string(num);
    std::string_view mText = num.substr(0, at);
    int e = ParseExponent(num.substr(at + splitStr.size()));
    const bool negativeExponent = splitStr.find('-') != std::string_view::npos;
    auto intLen = [](std::string_view m) {
        const auto dot = m.find('.');
        return dot == std::string_view::npos ? m.size() : dot;
    };
    if (intLen(mText) < 4) return std::string(num);
    std::string m(mText);
    while (intLen(m) >= 4) {
        // Dividing the mantissa by 1000 moves the exponent up by 3 in value, which for "E-"
        // means a smaller written exponent. Stop before it would change sign, with the mantissa
        // as it is, so the text keeps its value.
        if (negativeExponent && e < 3) break;
        m = ParseOrThrow(m).RoundSignificant(15).Shifted(-3).Fixed(2);
        e += negativeExponent ? -3 : 3;
    }
    return m + std::string(splitStr) + std::to_string(e);
}

std::string D2UImpl(const UnitTable& table, std::string_view num, bool dddd) {
    const std::size_t n = table.Count();
    if (num.find('E') != std::string_view::npos) {
        const bool plus = num.find('+') != std::string_view::npos;
        const bool minus = num.find('-') != std::string_view::npos;
        if (!plus && !minus) return std::string(num);
        const std::string_view split = plus ? "E+" : "E-";
        const std::string normal = DisposenNumImpl(num, split);
        if (n < 2) return normal;
        const auto at = normal.find(split);
        if (at == std::string::npos) return normal;
        const Decimal m = ParseOrThrow(std::string_view(normal).substr(0, at));
        const int e = ParseExponent(std::string_view(normal).substr(at + split.size()));
        if (!plus) return TwoDecimals(m, -e);
        if (e >= 3) {
            const int k = static_cast<int>(std::min<std::size_t>(n - 1, static_cast<std::size_t>(e / 3)));
            return TwoDecimals(m, e - 3 * k) + table.Get(std::to_string(k));
        }
        return TwoDecimals(m, e);
    }
    if (dddd) platform::Log(std::string(num) + ".....................");
    // "Infinity" and "NaN", which the number text writes for a value that ran out of range, are
    // shown as they are rather than failing the label.
    if (num.find_first_of("IN") != std::string_view::npos) {
        if (auto v = TryParseDouble(num); v && !std::isfinite(*v)) return std::string(num);
    }
    const auto dot = num.find('.');
    const std::string_view w = dot == std::string_view::npos ? num : num.substr(0, dot);
    if (w.size() > 3) {
        if (n < 2) return std::string(w);
        const auto k = std::min<std::size_t>(n - 1, (w.size() - 1) / 3);
        return TwoDecimals(ParseOrThrow(w), -3 * static_cast<int>(k)) + table.Get(std::to_string(k));
    }
    if (dddd) return TwoDecimals(ParseOrThrow(num), 0);
    return ParseOrThrow(w).RoundSignificant(15).Fixed(0);
}

bool IsMatchImpl(std::string_view input, std::string_view pattern) {
    const std::regex re{std::string(pattern)};
    return std::regex_search(input.begin(), input.end(), re);
}

double U3DImpl(const UnitTable& table, std::string_view unitStr) {
    static const char* const kSingle[] = {"\\d[k]", "\\d[m]", "\\d[b]", "\\d[t]"};
    bool single = false;
    for (const char* p : kSingle) single = single || IsMatchImpl(unitStr, p);
    const std::size_t unitLen = std::min<std::size_t>(single ? 1 : 2, unitStr.size());
    const std::string_view unit = unitStr.substr(unitStr.size() - unitLen);
    const std::string_view numberPart = unitStr.substr(0, unitStr.size() - unitLen);
    auto upper = [](std::string_view s) {
        std::string out(s);
        for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return out;
    };
    const std::string wanted = upper(unit);
    const std::string* key = nullptr;
    for (const auto& [k, v] : table.Entries()) {
        if (upper(v) == wanted) {
            key = &k;
            break;
        }
    }
    if (!key) return 1;
    const double number = ParseDouble(numberPart);
    const int power = 3 * ParseExponent(*key);
    // 10^power is exact as a decimal; the product is kept to three significant digits.
    const double raw = number * Decimal{false, "1", power}.ToDouble();
    if (!std::isfinite(raw)) return raw;  // past the largest double: infinity, not 0
    return Decimal::FromDouble(raw, 15).RoundSignificant(3).ToDouble();
}

}  // namespace

void LoadUnitResource(UnitTable& table, platform::Resources& resources) {
    LoadFrom(table, resources);
}

UnitTable Double2Unit::unitDataList;
UnitTable DDDD::unitDataList;

void Double2Unit::GetUnitJson(platform::Resources& resources) {
    LoadFrom(unitDataList, resources);
}
std::string Double2Unit::D2U(std::string_view num) {
    return D2UImpl(unitDataList, num, false);
}
double Double2Unit::U3D(std::string_view unitStr) {
    return U3DImpl(unitDataList, unitStr);
}
std::string Double2Unit::DisposenNum(std::string_view num, std::string_view splitStr) {
    return DisposenNumImpl(num, splitStr);
}
bool Double2Unit::IsMatch(std::string_view input, std::string_view regex) {
    return IsMatchImpl(input, regex);
}

std::string StatText(double value) {
    if (!std::isfinite(value)) return Double2Unit::D2U(NumberText(value));
    if (value < 0) return "-" + StatText(-value);
    const Decimal d = Decimal::FromDouble(value, 15);
    if (d.IsZero()) return "0";
    if (d.exponent >= 3) return Double2Unit::D2U(NumberText(value));
    // Beyond six places a value is shown as 0: nothing the game shows is that small.
    constexpr int kMostDecimals = 6;
    const int decimals = std::clamp(1 - d.exponent, 2, kMostDecimals);
    std::string text = d.Fixed(decimals);
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
    // 999.996 rounds up to a thousand, which is shown as a thousand with its unit.
    if (text.find('.') == std::string::npos && text.size() > 3) return Double2Unit::D2U("1000");
    return text;
}

void DDDD::GetUnitJson(platform::Resources& resources) {
    LoadFrom(unitDataList, resources);
}
std::string DDDD::D2U(std::string_view num) {
    return D2UImpl(unitDataList, num, true);
}
double DDDD::U3D(std::string_view unitStr) {
    return U3DImpl(unitDataList, unitStr);
}
std::string DDDD::DisposenNum(std::string_view num, std::string_view splitStr) {
    return DisposenNumImpl(num, splitStr);
}
bool DDDD::IsMatch(std::string_view input, std::string_view regex) {
    return IsMatchImpl(input, regex);
}

}  // namespace Tools
