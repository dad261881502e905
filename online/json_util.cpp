/*
 * Reads fields out of JSON whose types may vary, giving the caller's default or an empty value
 * when a field is absent or does not fit. The numeric getters share Convert, which takes numbers,
 * bools and numeric strings and clamps integers to the target's range. Text and bool fields have
 * rules of their own, and the object and array getters return copies.
 */
#include "online/json_util.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>

namespace {

using Json = nlohmann::json;

// The pointer refers into j, so it is valid only while j lives unchanged. A j that is not an
// object counts as lacking the key.
const Json* Find(const Json& j, const std::string& key) {
    if (!j.is_object()) return nullptr;
    auto it = j.find(key);
    return it == j.end() ? nullptr : &*it;
}

// A number, a numeric string or a bool as a double; nothing when it is none of those.
std::optional<double> AsDouble(const Json& v) {
    if (v.is_number()) return v.get<double>();
    if (v.is_boolean()) return v.get<bool>() ? 1.0 : 0.0;
    if (v.is_string()) {
        const auto& s = v.get_ref<const std::string&>();
        char* end = nullptr;
        double d = std::strtod(s.c_str(), &end);
        // The whole string has to be consumed: "12" gives 12, while "12px" and "" give nothing.
        if (!s.empty() && end == s.c_str() + s.size()) return d;
    }
    return std::nullopt;
}

// Converts with clamping, so a value out of range never becomes undefined behaviour.
template <typename T>
T Convert(const Json& j, const std::string& key, T defaultValue) {
    const Json* v = Find(j, key);
    if (!v) return defaultValue;
    if constexpr (std::is_integral_v<T>) {
        // Integers stay in integer arithmetic because a double cannot hold every 64-bit value:
        // 9007199254740993 would come back as 9007199254740992.
        if (v->is_number_integer()) {
            // Compared as unsigned, so a large value cannot wrap to a negative one: 3000000000
            // read as int gives 2147483647.
            if (v->is_number_unsigned()) {
                auto u = v->get<std::uint64_t>();
                return u > static_cast<std::uint64_t>(std::numeric_limits<T>::max())
                           ? std::numeric_limits<T>::max()
                           : static_cast<T>(u);
            }
            auto i = v->get<std::int64_t>();
            // For an unsigned target the minimum is 0, so -5 gives 0.
            if (i < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
                (std::is_unsigned_v<T> && i < 0))
                return std::numeric_limits<T>::min();
            if (std::is_signed_v<T> && i > static_cast<std::int64_t>(std::numeric_limits<T>::max()))
                return std::numeric_limits<T>::max();
            return static_cast<T>(i);
        }
    }
    auto d = AsDouble(*v);
    // strtod also accepts the text "nan", which no clamp could place in a range, so it gets the
    // default.
    if (!d || std::isnan(*d)) return defaultValue;
    if constexpr (std::is_integral_v<T>) {
        // The fraction is dropped toward zero: "2.9" gives 2 and "-2.9" gives -2.
        double t = std::trunc(*d);
        if (t <= static_cast<double>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
        // The largest 64-bit values round up when turned into a double, for int64 to 2^63, so a
        // number equal to that bound no longer fits and must not reach the cast.
        if (t >= static_cast<double>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
        return static_cast<T>(t);
    } else {
        return static_cast<T>(*d);
    }
}

}  // namespace

int JsonUtil::GetInt32(const Json& j, const std::string& key, int defaultValue) {
    return Convert(j, key, defaultValue);
}
std::uint32_t JsonUtil::GetUInt32(const Json& j, const std::string& key, std::uint32_t defaultValue) {
    return Convert(j, key, defaultValue);
}
std::int64_t JsonUtil::GetInt64(const Json& j, const std::string& key, std::int64_t defaultValue) {
    return Convert(j, key, defaultValue);
}
std::uint64_t JsonUtil::GetUInt64(const Json& j, const std::string& key, std::uint64_t defaultValue) {
    return Convert(j, key, defaultValue);
}
float JsonUtil::GetFloat(const Json& j, const std::string& key, float defaultValue) {
    return Convert(j, key, defaultValue);
}
double JsonUtil::GetDouble(const Json& j, const std::string& key, double defaultValue) {
    return Convert(j, key, defaultValue);
}

std::string JsonUtil::GetString(const Json& j, const std::string& key, const std::string& defaultValue) {
    const Json* v = Find(j, key);
    if (!v) return defaultValue;
    if (v->is_string()) return v->get<std::string>();
    if (v->is_null()) return defaultValue;
    // Other types come back as their JSON text: 42 gives "42" and true gives "true".
    return v->dump();
}

bool JsonUtil::GetBool(const Json& j, const std::string& key, bool defaultValue) {
    const Json* v = Find(j, key);
    if (!v) return defaultValue;
    if (v->is_boolean()) return v->get<bool>();
    if (v->is_string()) {
        const auto& s = v->get_ref<const std::string&>();
        if (s == "true" || s == "True") return true;
        if (s == "false" || s == "False") return false;
    }
    // Remaining strings are tried as numbers: "0" is false, "2" is true, and "yes" gives the
    // default.
    if (auto d = AsDouble(*v)) return *d != 0;
    return defaultValue;
}

JsonUtil::Json JsonUtil::GetJsonObject(const Json& j, const std::string& key) {
    const Json* v = Find(j, key);
    // The fallback is a null value, not an empty object.
    return v && v->is_object() ? *v : Json();
}

JsonUtil::Json JsonUtil::GetObject(const Json& j, const std::string& key) {
    const Json* v = Find(j, key);
    return v ? *v : Json();
}

JsonUtil::Json JsonUtil::GetJsonArray(const Json& j, const std::string& key) {
    const Json* v = Find(j, key);
    // An absent key gives an empty array, but a present value of another type gives null;
    // GetJsonList gives null for both.
    if (!v) return Json::array();
    return v->is_array() ? *v : Json();
}

JsonUtil::Json JsonUtil::GetJsonList(const Json& j, const std::string& key) {
    const Json* v = Find(j, key);
    return v && v->is_array() ? *v : Json();
}
