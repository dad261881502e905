/*
 * Reads the three reply fields once, on construction; missing ones get defaults.
 */
#include "online/request_data.h"

#include "online/json_util.h"

RequestData::RequestData(const nlohmann::json& reply)
    : code_(JsonUtil::GetInt32(reply, "code", 0)),
      result_(JsonUtil::GetObject(reply, "result")),
      msg_(JsonUtil::GetString(reply, "msg", "")) {}
