#pragma once

// The cloud-save requests as the game sends them: upload a save under the record's token, ask
// for a restore code, fetch the newest save with a code. Replies reach `done` on the main thread;
// nothing when the server could not be reached.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "online/request_data.h"

namespace cloud_link {

// The largest save the server takes.
std::size_t MaxSaveBytes();

using Done = std::function<void(const std::optional<RequestData>& reply)>;

void Upload(const std::string& id, const std::string& token, const std::string& save, std::int64_t savedAtMs,
            Done done);
void AskCode(const std::string& id, const std::string& token, Done done);
void Fetch(const std::string& code, Done done);
// The same upload, waited for up to `timeout` on the calling thread (the game's last moments);
// true when the server took it.
bool UploadAndWait(const std::string& id, const std::string& token, const std::string& save,
                   std::int64_t savedAtMs, std::chrono::milliseconds timeout);

// What the replies carry.
std::string CodeOf(const RequestData& reply);
struct Restored {
    std::string id, token, save;
};
std::optional<Restored> RestoredOf(const RequestData& reply);

}  // namespace cloud_link
