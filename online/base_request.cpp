/*
 * Sends requests and notifications through PomeloManager and sorts the outcome of a request into
 * one of three callbacks.
 */
#include "online/base_request.h"

#include "online/error_code.h"
#include "online/pomelo_manager.h"

void BaseRequest::Request(const std::string& route, const Json& msg) {
    // Both lambdas hold this pointer, which keeps the request alive until they are released.
    // shared_from_this needs an object that a shared_ptr already owns.
    std::shared_ptr<BaseRequest> self = shared_from_this();
    PomeloManager::Instance().Request(
        route, msg,
        [self](const RequestData& data) {
            if (data.Code() == ErrorCode::FAIL) {
                if (self->OnError) self->OnError(data);
            } else if (self->OnSuccess) {
                self->OnSuccess(data);
            }
        },
        [self] {
            if (self->OnFail) self->OnFail();
        });
}

void BaseRequest::Notify(const std::string& route, const Json& msg) {
    PomeloManager::Instance().Notify(route, msg);
}
