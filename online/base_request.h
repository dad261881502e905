#pragma once

#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "online/request_data.h"

// A request with its three outcomes. The callbacks are read when the reply is handled, so a caller
// sets them right after starting the request. Requests live in a shared_ptr (see Create) and the
// request in flight holds one, so a caller may drop its own at once.
class BaseRequest : public std::enable_shared_from_this<BaseRequest> {
  public:
    using Json = nlohmann::json;

    virtual ~BaseRequest() = default;

    // Code 500 goes to OnError, any other reply to OnSuccess (main thread); no reply to OnFail
    // (network thread).
    std::function<void(const RequestData&)> OnSuccess;
    std::function<void(const RequestData&)> OnError;
    std::function<void()> OnFail;

    void Request(const std::string& route, const Json& msg);
    void Notify(const std::string& route, const Json& msg);

  protected:
    BaseRequest() = default;
};
