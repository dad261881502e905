/*
 * Declares the player-record requests: a caller gets an object from Create, calls one operation to
 * send it, and sets OnSuccess to receive the reply.
 */
#pragma once

#include <memory>

#include "online/base_request.h"

// One operation per player-record route; each sends its body on that route.
class UserEntryRequest : public BaseRequest {
  public:
    // The constructor is private, which std::make_shared could not call, so the object is made
    // with new. Callers therefore get it under shared ownership.
    static std::shared_ptr<UserEntryRequest> Create() {
        return std::shared_ptr<UserEntryRequest>(new UserEntryRequest());
    }

    void GetServerTime();
    void GetOne(const Json& body);
    void GetOneCustom(const Json& body);
    void GetTop(const Json& body);
    void Insert(const Json& body);
    void UResANum(const Json& body);
    void UResBNum(const Json& body);
    void UDamage(const Json& body);
    void UGrade(const Json& body);
    void UHisLevel(const Json& body);
    void UHisLevelTime(const Json& body);
    void UBraveId(const Json& body);
    void UImgIndex(const Json& body);
    void UAll(const Json& body);

  private:
    UserEntryRequest() = default;
};
