#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

// Typed getters on reply objects: a present key is converted, an absent one gives the default.
struct JsonUtil {
    using Json = nlohmann::json;

    static int GetInt32(const Json& json_object, const std::string& key, int defaultValue);
    static std::uint32_t GetUInt32(const Json& json_object, const std::string& key,
                                   std::uint32_t defaultValue);
    static std::int64_t GetInt64(const Json& json_object, const std::string& key, std::int64_t defaultValue);
    static std::uint64_t GetUInt64(const Json& json_object, const std::string& key,
                                   std::uint64_t defaultValue);
    static float GetFloat(const Json& json_object, const std::string& key, float defaultValue);
    static double GetDouble(const Json& json_object, const std::string& key, double defaultValue);
    static std::string GetString(const Json& json_object, const std::string& key,
                                 const std::string& defaultValue);
    static bool GetBool(const Json& json_object, const std::string& key, bool defaultValue);
    // The value as an object (null when it is not one); GetObject gives the raw value.
    static Json GetJsonObject(const Json& json_object, const std::string& key);
    static Json GetObject(const Json& json_object, const std::string& key);
    // The value if it is an array, else null; a new empty array when the key is absent.
    static Json GetJsonArray(const Json& json_object, const std::string& key);
    // The value if it is a list, else null; null when absent.
    static Json GetJsonList(const Json& json_object, const std::string& key);
};
