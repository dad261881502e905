// Cloud save on the server: uploads under the record's token, restore codes, versions, limits.
#include <gtest/gtest.h>

#include <fstream>

#include "server/cloud_saves.h"
#include "server/game_service.h"
#include "server/processes.h"
#include "server/storage.h"

using Json = nlohmann::json;

namespace {

struct Player : pomelo::Session {
    explicit Player(std::string address = "127.0.0.1", std::uint64_t id = 1)
        : pomelo::Session(id, std::move(address)) {}
    void Push(std::string, const Json&) override {}
    void Kick(std::string) override {}
    void Close() override {}
};

struct Cloud {
    explicit Cloud(const std::string& db = ":memory:")
        : storage(server::OpenSqliteStorage(db)), service(*storage, server::InsertLimits{1e9, 1e9}) {
        service.EnableCloudSaves(server::OpenSqliteSaves(db));
    }
    Json Call(const std::string& route, const Json& body, pomelo::Session* from = nullptr) {
        return service.Handle(from ? *from : me, "user.userHandler." + route, body);
    }
    // A record: its id and token.
    std::pair<std::string, std::string> Make(const std::string& name) {
        auto r = Call("insert", {{"braveId", name}});
        return {r["result"]["id"], r["result"]["token"]};
    }
    Json Upload(const std::pair<std::string, std::string>& rec, const std::string& save, std::int64_t at) {
        return Call("uploadSave",
                    {{"id", rec.first}, {"token", rec.second}, {"save", save}, {"savedAt", at}});
    }
    std::string Code(const std::pair<std::string, std::string>& rec) {
        return Call("restoreCode", {{"id", rec.first}, {"token", rec.second}})["result"].value("code", "");
    }

    std::unique_ptr<server::Storage> storage;
    server::GameService service;
    Player me;
};

}  // namespace

// Upload, a code, and the newest save back with the record's token, which still updates it; the
// database holds neither the code's secret nor the token.
TEST(CloudSave, UploadThenRestoreGivesTheSaveAndTheRecordBack) {
    processes::TempFolder dir("quillast-cloud");
    std::string code, token;
    {
        Cloud c(dir.File("server.db"));
        auto rec = c.Make("Ann");
        token = rec.second;
        auto up = c.Upload(rec, "QUILLAST-SAVE-1:first", 1000);
        ASSERT_EQ(up["code"], 200) << up.dump();
        EXPECT_EQ(up["result"]["newest"], true);
        code = c.Code(rec);
        ASSERT_FALSE(code.empty());
        EXPECT_EQ(code.rfind(rec.first + "-", 0), 0u) << code;
        EXPECT_LE(code.size(), rec.first.size() + 15) << "too long to write down: " << code;

        Player phone("10.0.0.9", 2);
        auto back = c.Call("restoreSave", {{"code", code}}, &phone);
        ASSERT_EQ(back["code"], 200) << back.dump();
        EXPECT_EQ(back["result"]["save"], "QUILLAST-SAVE-1:first");
        EXPECT_EQ(back["result"]["id"], rec.first);
        EXPECT_EQ(back["result"]["token"], rec.second);
        EXPECT_EQ(back["result"]["savedAt"], 1000);
        // Written down by hand: lower case, without dashes, O for 0 and so on.
        std::string typed;
        for (char ch : code)
            if (ch != '-') typed.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(ch))));
        typed.insert(rec.first.size(), " ");
        EXPECT_EQ(c.Call("restoreSave", {{"code", typed}}, &phone)["code"], 200) << typed;
        EXPECT_EQ(c.Call("updateGrade",
                         {{"id", rec.first}, {"token", back["result"]["token"]}, {"grade", 4}})["code"],
                  200);
        c.service.Flush();
    }
    std::ifstream file(dir.File("server.db"), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), {});
    std::ifstream wal(dir.File("server.db-wal"), std::ios::binary);
    bytes.append((std::istreambuf_iterator<char>(wal)), {});
    auto secret = code.substr(code.find('-'));
    secret.erase(std::remove(secret.begin(), secret.end(), '-'), secret.end());
    EXPECT_EQ(bytes.find(secret), std::string::npos) << "the restore secret is stored";
    EXPECT_EQ(bytes.find(token), std::string::npos) << "the token is stored";
    EXPECT_NE(bytes.find("QUILLAST-SAVE-1:first"), std::string::npos) << "the save was not stored";
}

// Every way of getting a code wrong is answered alike, and changes nothing; a new code replaces
// the old one.
TEST(CloudSave, WrongCodesAreRefused) {
    Cloud c;
    auto ann = c.Make("Ann"), bob = c.Make("Bob"), cat = c.Make("Cat");
    c.Upload(ann, "ann's save", 1);
    c.Upload(bob, "bob's save", 1);
    auto annCode = c.Code(ann), bobCode = c.Code(bob);
    auto secretOf = [](const std::string& code) { return code.substr(code.find('-')); };
    std::string flipped = annCode;
    flipped.back() = flipped.back() == 'A' ? 'B' : 'A';
    const std::vector<Json> wrong = {
        flipped,
        ann.first + secretOf(bobCode),  // Bob's secret on Ann's id
        cat.first + secretOf(annCode),  // a record without a code
        "999999" + secretOf(annCode),   // no such record
        annCode.substr(0, annCode.size() - 1),
        annCode + "X",
        "ANN-" + secretOf(annCode),
        "",
        42,
        std::string(200, '1'),
    };
    for (auto& w : wrong) {
        Player p("10.0.1." + std::to_string(&w - wrong.data()), 9);
        auto r = c.Call("restoreSave", {{"code", w}}, &p);
        EXPECT_EQ(r["code"], 500) << w.dump();
        EXPECT_EQ(r["msg"], "bad restore code") << w.dump();
        EXPECT_FALSE(r.contains("result")) << w.dump();
    }
    auto newer = c.Code(ann);
    EXPECT_NE(newer, annCode);
    EXPECT_EQ(c.Call("restoreSave", {{"code", annCode}})["msg"], "bad restore code");
    EXPECT_EQ(c.Call("restoreSave", {{"code", newer}})["result"]["save"], "ann's save");
    // A code for a record without a save yet says so.
    EXPECT_EQ(c.Call("restoreSave", {{"code", c.Code(cat)}})["msg"], "no save uploaded yet");
    // Guessing costs an address its share.
    Player guesser("10.0.2.1", 7);
    int refused = 0;
    for (int i = 0; i < 15; ++i)
        if (c.Call("restoreSave", {{"code", flipped}}, &guesser)["msg"] == "too many restore attempts")
            ++refused;
    EXPECT_EQ(refused, 5);
}

// The same ownership rule as updates; sizes and types are checked.
TEST(CloudSave, UploadsNeedTheTokenAndASaveWithinTheLimit) {
    Cloud c;
    auto ann = c.Make("Ann"), bob = c.Make("Bob");
    struct Case {
        const char* what;
        Json body;
        const char* msg;
    };
    const std::string limit(48 * 1024, 's');
    const std::vector<Case> cases = {
        {"someone else's token",
         {{"id", ann.first}, {"token", bob.second}, {"save", "x"}, {"savedAt", 1}},
         "bad token"},
        {"no token", {{"id", ann.first}, {"save", "x"}, {"savedAt", 1}}, "bad token"},
        {"a save too large",
         {{"id", ann.first}, {"token", ann.second}, {"save", limit + "s"}, {"savedAt", 1}},
         "save too large"},
        {"no save", {{"id", ann.first}, {"token", ann.second}, {"savedAt", 1}}, "no save"},
        {"an empty save",
         {{"id", ann.first}, {"token", ann.second}, {"save", ""}, {"savedAt", 1}},
         "no save"},
        {"a save that is no text",
         {{"id", ann.first}, {"token", ann.second}, {"save", 5}, {"savedAt", 1}},
         "no save"},
        {"no time", {{"id", ann.first}, {"token", ann.second}, {"save", "x"}}, "bad savedAt"},
        {"a time before 1970",
         {{"id", ann.first}, {"token", ann.second}, {"save", "x"}, {"savedAt", -5}},
         "bad savedAt"},
    };
    for (auto& k : cases) {
        auto r = c.Call("uploadSave", k.body);
        EXPECT_EQ(r["code"], 500) << k.what;
        EXPECT_EQ(r["msg"], k.msg) << k.what << ": " << r.dump();
    }
    EXPECT_EQ(c.Call("restoreCode", {{"id", ann.first}, {"token", bob.second}})["msg"], "bad token");
    // Nothing of those was kept.
    auto code = c.Code(ann);
    EXPECT_EQ(c.Call("restoreSave", {{"code", code}})["msg"], "no save uploaded yet");
    EXPECT_EQ(c.Upload(ann, limit, 1)["code"], 200) << "a save at the limit is taken";
}

// Two devices of one player upload in turn: the newest save (by when it was made) wins, older
// ones are kept up to five, and a late upload of an older save does not replace a newer one.
TEST(CloudSave, TwoDevicesWritingInTurnKeepTheNewestAndAFewOlder) {
    Cloud c;
    auto rec = c.Make("Ann");
    auto code = c.Code(rec);
    for (int i = 1; i <= 8; ++i) {
        std::string device = i % 2 ? "phone" : "tablet";
        auto r = c.Upload(rec, device + " " + std::to_string(i), i * 1000);
        ASSERT_EQ(r["code"], 200);
        EXPECT_EQ(r["result"]["newest"], true) << i;
        EXPECT_EQ(r["result"]["versions"], std::min(i, 5)) << i;
        EXPECT_EQ(c.Call("restoreSave", {{"code", code}})["result"]["save"],
                  device + " " + std::to_string(i));
    }
    // The phone was offline and sends what it had made before the tablet's last save.
    auto late = c.Upload(rec, "phone, late", 7500);
    EXPECT_EQ(late["result"]["newest"], false);
    EXPECT_EQ(late["result"]["versions"], 5);
    auto back = c.Call("restoreSave", {{"code", code}});
    EXPECT_EQ(back["result"]["save"], "tablet 8");
    EXPECT_EQ(back["result"]["savedAt"], 8000);
}

TEST(CloudSave, CodesReadAsWrittenDown) {
    auto code = server::restore::NewCode(1234);
    auto text = server::restore::Format(code);
    EXPECT_EQ(text.size(), 4u + 15u);
    auto back = server::restore::Parse(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->id, 1234);
    EXPECT_EQ(back->secret, code.secret);
    auto o = server::restore::Parse("7-oOiI-lL00-1111");
    ASSERT_TRUE(o);
    EXPECT_EQ(o->secret, "001111001111");
    for (const char* bad :
         {"7-UUUU-0000-0000", "-0000-0000-0000", "7-0000-0000-000", "7-0000-0000-0000-0", "7-0000_0000-0000"})
        EXPECT_FALSE(server::restore::Parse(bad)) << bad;
    // The seal opens only with its own key.
    std::string token(64, 'a');
    auto key = server::restore::Key(code);
    auto sealed = server::restore::Seal(token, key);
    ASSERT_TRUE(sealed);
    EXPECT_EQ(server::restore::Unseal(*sealed, key), token);
    EXPECT_NE(server::restore::Unseal(*sealed, server::restore::Key(server::restore::NewCode(1234))), token);
    EXPECT_FALSE(server::restore::Seal("not hex", key));
}
