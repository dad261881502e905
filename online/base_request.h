#pragma once

#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "online/request_data.h"

// A request with its three outcomes. OnFail is set before the request starts: it may be read on the
// network thread at once (the connection already given up). OnSuccess and OnError are read on the
// main thread when the reply is handled, so they may be set right after starting it. Requests live
// in a shared_ptr (see Create) and the request in flight holds one, so a caller may drop its own.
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
