/*
 * Sends saves to the server and asks for them back, and reads the replies. Upload, AskCode and
 * Fetch build a JSON body and go through Ask, which folds every outcome into one Done call: a
 * reply, or nullopt when none came. UploadAndWait talks to the client directly and blocks. CodeOf
 * and RestoredOf then check a reply's fields before a caller uses them.
 */
#include "online/cloud_link.h"

#include <future>
#include <memory>

#include "online/base_request.h"
#include "online/pomelo_manager.h"
#include "wire/wire.h"

namespace cloud_link {

namespace {

using Json = nlohmann::json;

class CloudRequest : public BaseRequest {
  public:
    static std::shared_ptr<CloudRequest> Create() {
        // The private constructor keeps every request in a shared_ptr, as shared_from_this needs;
        // make_shared could not reach it.
        return std::shared_ptr<CloudRequest>(new CloudRequest());
    }

  private:
    CloudRequest() = default;
};

void Ask(const char* route, const Json& body, Done done) {
    // With no client, done runs before Ask returns, so callers must be ready for it at once.
    if (!PomeloManager::Instance().PClient()) return done(std::nullopt);
    auto request = CloudRequest::Create();
    request->OnSuccess = [done](const RequestData& d) { done(d); };
    // A code 500 reply also reaches done as a reply; nullopt means only that there was none.
    request->OnError = [done](const RequestData& d) { done(d); };
    // No reply is seen on the network thread, and told on the main thread.
    request->OnFail = [done] { PomeloManager::Instance().OnMainThread([done] { done(std::nullopt); }); };
    request->Request(route, body);
}

Json UploadBody(const std::string& id, const std::string& token, const std::string& save,
                std::int64_t savedAtMs) {
    return {{wire::kId, id}, {wire::kToken, token}, {wire::kSave, save}, {wire::kSavedAt, savedAtMs}};
}

}  // namespace

std::size_t MaxSaveBytes() {
    return wire::kMaxSaveBytes;
}

void Upload(const std::string& id, const std::string& token, const std::string& save, std::int64_t savedAtMs,
            Done done) {
    Ask(wire::kUploadSave, UploadBody(id, token, save, savedAtMs), std::move(done));
}

void AskCode(const std::string& id, const std::string& token, Done done) {
    Ask(wire::kRestoreCode, {{wire::kId, id}, {wire::kToken, token}}, std::move(done));
}

void Fetch(const std::string& code, Done done) {
    Ask(wire::kRestoreSave, {{wire::kRestore, code}}, std::move(done));
}

bool UploadAndWait(const std::string& id, const std::string& token, const std::string& save,
                   std::int64_t savedAtMs, std::chrono::milliseconds timeout) {
    auto client = PomeloManager::Instance().PClient();
    if (!client) return false;
    // Shared with the callback, because a reply may come after the timeout, when this call's
    // locals are gone.
    auto answered = std::make_shared<std::promise<bool>>();
    auto result = answered->get_future();
    client->Request(wire::kUploadSave, UploadBody(id, token, save, savedAtMs),
                    [answered](std::optional<Json> reply) {
                        answered->set_value(reply && reply->value(wire::kCode, 0) == wire::kCodeOk);
                    });
    // On a timeout the result is false, though the server may still have stored the save.
    return result.wait_for(timeout) == std::future_status::ready && result.get();
}

std::string CodeOf(const RequestData& reply) {
    const auto& r = reply.Result();
    // A missing key reads as null and fails the string test, so the indexing runs only on a key
    // that exists.
    return r.is_object() && r.value(wire::kRestore, Json()).is_string() ? r[wire::kRestore].get<std::string>()
                                                                        : "";
}

std::optional<Restored> RestoredOf(const RequestData& reply) {
    const auto& r = reply.Result();
    if (!r.is_object()) return std::nullopt;
    // All three must be texts: an id and token without a save give nullopt, never a partial
    // Restored.
    for (const char* k : {wire::kId, wire::kToken, wire::kSave})
        if (!r.value(k, Json()).is_string()) return std::nullopt;
    return Restored{r[wire::kId], r[wire::kToken], r[wire::kSave]};
}

}  // namespace cloud_link
