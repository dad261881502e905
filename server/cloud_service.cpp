/*
 * Answers the three cloud-save routes. Handle picks the method for a route, charges restore
 * attempts to the caller's address, and queues the rest as a job for the worker. The jobs are what
 * touch saves_, which keeps to the store's rule of one thread at a time. Each job turns its result
 * or exception into one JSON text and passes that to the reply.
 */
#include "server/cloud_service.h"

#include "server/checks.h"
#include "server/metrics.h"
#include "wire/wire.h"

namespace server {

namespace {

using Json = nlohmann::json;

// Replaces invalid UTF-8 instead of throwing. Handle also calls this inside its catch blocks,
// where a throw would escape the job.
std::string Text(const Json& j) {
    return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The record's token as its hash, checked against the record; throws when it is not its own.
void CheckOwner(RecordStore& records, const Json& body, std::int64_t id) {
    const Json* token = Field(body, wire::kToken);
    // The order matters: get_ref throws on a value that is not a string, so the type is tested
    // first, and the length before any hashing.
    if (!token || !token->is_string() || token->get_ref<const std::string&>().size() != 64 ||
        !records.Own(id, Sha256(token->get_ref<const std::string&>())))
        throw Invalid("bad token");
}

}  // namespace

CloudSaveService::CloudSaveService(RecordStore& records, std::unique_ptr<SaveStore> saves,
                                   double restoresPerMinute)
    : records_(records),
      saves_(std::move(saves)),
      restores_(restoresPerMinute, restoresPerMinute),
      worker_(
          std::make_unique<GroupWriter<std::function<void()>>>([](std::vector<std::function<void()>>& jobs) {
              // An exception from one job would skip the rest of its batch, so the jobs catch
              // their own errors.
              for (auto& j : jobs) j();
          })) {}

CloudSaveService::~CloudSaveService() {
    // Jobs use `this`, so the worker goes first, while the store and the limiter still exist.
    worker_.reset();
}

bool CloudSaveService::Handle(pomelo::Session& session, const std::string& route, const Json& body,
                              Reply reply) {
    std::string (CloudSaveService::*work)(const Json&) = nullptr;
    if (route == wire::kUploadSave) work = &CloudSaveService::Upload;
    if (route == wire::kRestoreCode) work = &CloudSaveService::MakeCode;
    if (route == wire::kRestoreSave) work = &CloudSaveService::Restore;
    if (!work) return false;
    // Guessing codes costs a guesser its address's share.
    if (work == &CloudSaveService::Restore && !restores_.Take(session.RemoteAddress())) {
        reply(Text(GameService::Fail("too many restore attempts")));
        return true;
    }
    // Copies the body, since the caller's reference may be gone by the time the job runs.
    worker_->Submit([this, work, body, reply = std::move(reply)] {
        std::string answer;
        try {
            if (!body.is_object()) throw Invalid("body must be an object");
            answer = (this->*work)(body);
        } catch (const Invalid& e) {
            answer = Text(GameService::Fail(e.what()));
        } catch (const std::exception& e) {
            // The details go to the server's log; the client is told only "server error".
            std::fprintf(stderr, "quillast-server: cloud save failed: %s\n", e.what());
            answer = Text(GameService::Fail("server error"));
        }
        reply(std::move(answer));
    });
    return true;
}

std::string CloudSaveService::Upload(const Json& body) {
    auto id = IdField(body);
    const Json* save = Field(body, wire::kSave);
    const Json* savedAt = Field(body, wire::kSavedAt);
    if (!save || !save->is_string() || save->get_ref<const std::string&>().empty()) throw Invalid("no save");
    if (save->get_ref<const std::string&>().size() > wire::kMaxSaveBytes) throw Invalid("save too large");
    // An unsigned number above INT64_MAX turns negative in this conversion, so it is refused too.
    if (!savedAt || !savedAt->is_number_integer() || savedAt->get<std::int64_t>() < 0)
        throw Invalid("bad savedAt");
    CheckOwner(records_, body, id);
    CloudSave s{save->get<std::string>(), savedAt->get<std::int64_t>()};
    // False is no error: it means a save with a later time is already kept.
    bool newest = saves_->Put(id, s, NowMs(), wire::kSaveVersions);
    return Text(GameService::Ok({{"newest", newest}, {"versions", saves_->Versions(id)}}));
}

std::string CloudSaveService::MakeCode(const Json& body) {
    auto id = IdField(body);
    CheckOwner(records_, body, id);
    auto code = restore::NewCode(id);
    RestoreRow row;
    row.check = restore::Check(code);
    // CheckOwner has already shown that the token is there and is a string, so Field cannot give
    // null here.
    row.sealed = *restore::Seal(Field(body, wire::kToken)->get<std::string>(), restore::Key(code));
    // A new code replaces the old one: the old stops working.
    saves_->SetRestore(id, row);
    // The reply is the one place the code appears; the stored row cannot bring it back.
    return Text(GameService::Ok({{wire::kRestore, restore::Format(code)}}));
}

std::string CloudSaveService::Restore(const Json& body) {
    const Json* text = Field(body, wire::kRestore);
    // The length limit bounds the work of Parse, which accepts any number of spaces and dashes.
    auto code = text && text->is_string() && text->get_ref<const std::string&>().size() <= 64
                    ? restore::Parse(text->get<std::string>())
                    : std::nullopt;
    // A wrong code and a code of no record are answered alike.
    const std::string wrong = "bad restore code";
    if (!code) throw Invalid(wrong);
    auto row = saves_->Restore(code->id);
    if (!row || !SameDigest(row->check, restore::Check(*code))) throw Invalid(wrong);
    auto token = restore::Unseal(row->sealed, restore::Key(*code));
    // The token was sealed when the code was made, so it is checked again against the record as it
    // is now.
    if (!records_.Own(code->id, Sha256(token))) throw Invalid(wrong);
    auto save = saves_->Newest(code->id);
    // Told apart from a wrong code only once the code has proved good.
    if (!save) throw Invalid("no save uploaded yet");
    return Text(GameService::Ok({{wire::kId, std::to_string(code->id)},
                                 {wire::kToken, token},
                                 {wire::kSave, save->text},
                                 {wire::kSavedAt, save->savedAt}}));
}

}  // namespace server
