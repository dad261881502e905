#pragma once

#include <string>

#include <nlohmann/json.hpp>

// A server reply as the game reads it: "code" (0 when absent), "result" (null when absent), "msg".
class RequestData {
  public:
    RequestData() = default;
    explicit RequestData(const nlohmann::json& reply);

    int Code() const { return code_; }
    const nlohmann::json& Result() const { return result_; }
    const std::string& Msg() const { return msg_; }

  private:
    int code_ = 0;
    nlohmann::json result_;
    std::string msg_;
};
