/*
 * Pins down how the JSON getters treat fields that are absent, of another type or out of range,
 * and which values RequestData gives for a reply that lacks some of its parts.
 */
#include <gtest/gtest.h>

#include "online/error_code.h"
#include "online/json_util.h"
#include "online/request_data.h"

using Json = nlohmann::json;

TEST(JsonUtil, GettersConvertPresentKeysAndDefaultAbsentOnes) {
    Json j = {{"i", 42},   {"neg", -7},     {"f", 2.75},         {"s", "hello"}, {"num", "12"},
              {"b", true}, {"arr", {1, 2}}, {"obj", {{"k", 1}}}, {"big", 1e30},  {"null", nullptr}};
    EXPECT_EQ(JsonUtil::GetInt32(j, "i", 0), 42);
    // Fractions are cut off (2.75 gives 2) and numeric text is parsed, while text that is no
    // number gives the default.
    EXPECT_EQ(JsonUtil::GetInt32(j, "f", 0), 2);
    EXPECT_EQ(JsonUtil::GetInt32(j, "num", 0), 12);
    EXPECT_EQ(JsonUtil::GetInt32(j, "missing", 9), 9);
    EXPECT_EQ(JsonUtil::GetInt32(j, "s", 9), 9);
    // Values out of range go to the nearest limit: 1e30 becomes INT32_MAX, and -7 read as unsigned
    // becomes 0, neither wrapping round nor giving the default 5.
    EXPECT_EQ(JsonUtil::GetInt32(j, "big", 0), INT32_MAX);
    EXPECT_EQ(JsonUtil::GetUInt32(j, "neg", 5), 0u);
    EXPECT_EQ(JsonUtil::GetInt64(j, "i", 0), 42);
    EXPECT_EQ(JsonUtil::GetUInt64(j, "missing", 3), 3u);
    EXPECT_FLOAT_EQ(JsonUtil::GetFloat(j, "f", 0), 2.75f);
    EXPECT_DOUBLE_EQ(JsonUtil::GetDouble(j, "i", 0), 42.0);
    EXPECT_EQ(JsonUtil::GetString(j, "s", "x"), "hello");
    EXPECT_EQ(JsonUtil::GetString(j, "i", "x"), "42");
    EXPECT_EQ(JsonUtil::GetString(j, "missing", "x"), "x");
    EXPECT_TRUE(JsonUtil::GetBool(j, "b", false));
    EXPECT_TRUE(JsonUtil::GetBool(j, "i", false));
    EXPECT_FALSE(JsonUtil::GetBool(j, "missing", false));
    EXPECT_EQ(JsonUtil::GetJsonObject(j, "obj")["k"], 1);
    // GetJsonObject gives null for an array, whereas GetObject hands back a value of another kind,
    // here the number 42.
    EXPECT_TRUE(JsonUtil::GetJsonObject(j, "arr").is_null());
    EXPECT_TRUE(JsonUtil::GetObject(j, "missing").is_null());
    EXPECT_EQ(JsonUtil::GetObject(j, "i"), 42);
    EXPECT_EQ(JsonUtil::GetJsonList(j, "arr").size(), 2u);
    EXPECT_TRUE(JsonUtil::GetJsonList(j, "missing").is_null());
    // Not an object at all: every getter falls back.
    EXPECT_EQ(JsonUtil::GetInt32(Json::array(), "i", 4), 4);
    EXPECT_EQ(JsonUtil::GetString(Json(), "s", "d"), "d");
}

// A caller can loop over the result for an absent key, but must expect null for a wrong type.
// GetJsonList differs: it gives null for an absent key too.
TEST(JsonUtil, GetJsonArrayIsEmptyWhenAbsentAndNullWhenNotAnArray) {
    Json j = {{"n", 5}, {"a", {1}}};
    auto absent = JsonUtil::GetJsonArray(j, "missing");
    EXPECT_TRUE(absent.is_array());
    EXPECT_TRUE(absent.empty());
    EXPECT_TRUE(JsonUtil::GetJsonArray(j, "n").is_null());
    EXPECT_EQ(JsonUtil::GetJsonArray(j, "a").size(), 1u);
}

TEST(RequestData, ReadsCodeMsgAndResultWithDefaults) {
    RequestData ok(Json{{"code", 200}, {"result", {{"id", "7"}}}});
    EXPECT_EQ(ok.Code(), ErrorCode::OK);
    EXPECT_EQ(ok.Msg(), "");
    EXPECT_EQ(ok.Result()["id"], "7");

    RequestData noCode(Json{{"msg", "hi"}});
    // A missing code reads as 0, which is not ErrorCode::OK (200), so such a reply does not pass
    // for a success.
    EXPECT_EQ(noCode.Code(), 0);
    EXPECT_EQ(noCode.Msg(), "hi");
    EXPECT_TRUE(noCode.Result().is_null());

    RequestData list(Json{{"code", 500}, {"result", {1, 2, 3}}});
    EXPECT_EQ(list.Code(), ErrorCode::FAIL);
    EXPECT_EQ(list.Result().size(), 3u);
}
