// The PostgreSQL store's writer on its own: many writes handed over at once are committed together
// and each is answered as if it had been written alone, in the order it came; none that was
// answered is lost when PostgreSQL crashes.
#include <gtest/gtest.h>

#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "server/checks.h"
#include "server/processes.h"
#include "server/shared_store.h"

namespace {

struct SharedStoreTest : ::testing::Test {
    void SetUp() override {
        if (!processes::FindProgram("redis-server") ||
            !processes::FindProgram("initdb", {"/usr/lib/postgresql/*/bin"}))
            GTEST_SKIP() << "PostgreSQL or Redis is not installed (scripts/install-deps.sh installs both)";
        std::string why;
        ASSERT_TRUE(pg.Start(why)) << why;
        ASSERT_TRUE(redis.Start(why)) << why;
        store = std::make_unique<server::SharedStore>(pg.Url(), *server::ParseRedisAddress(redis.Address()));
    }

    std::int64_t Make(const std::string& name, std::int64_t level, const server::Digest& token) {
        server::StoredRecord r;
        r.record.braveId = name;
        r.record.histroyLevel = level;
        r.tokenHash = token;
        std::promise<std::optional<std::int64_t>> made;
        store->Insert(std::move(r), [&](std::optional<std::int64_t> id) { made.set_value(id); });
        auto id = made.get_future().get();
        EXPECT_TRUE(id);
        return id.value_or(0);
    }

    processes::Postgres pg;
    processes::RedisServer redis;
    std::unique_ptr<server::SharedStore> store;
};

}  // namespace

TEST_F(SharedStoreTest, WritesHandedOverTogetherAreAnsweredAsIfWrittenAlone) {
    const auto token = server::Sha256(std::string(64, 'a'));
    const auto other = server::Sha256(std::string(64, 'b'));
    const auto climber = Make("Climber", 10, token);
    const auto grader = Make("Grader", 1, token);

    // Each update with the answer it must get; the climber's rises share its budget of 190 levels
    // in this order, and the grader is updated many times in one group.
    struct Case {
        std::int64_t id;
        server::Digest token;
        server::RecordPatch patch;
        std::string refusal;
        server::Outcome want;
    };
    std::vector<Case> cases;
    auto level = [](std::int64_t l) {
        server::RecordPatch p;
        p.histroyLevel = l;
        return p;
    };
    cases.push_back({climber, token, level(100), {}, server::Outcome::Ok});
    cases.push_back({climber, other, level(120), {}, server::Outcome::BadToken});
    cases.push_back({climber, token, level(150), {}, server::Outcome::Ok});
    cases.push_back({climber, token, level(250), {}, server::Outcome::TooFast});
    cases.push_back({climber, token, {}, "grade is out of range", server::Outcome::Refused});
    cases.push_back({climber, other, {}, "grade is out of range", server::Outcome::BadToken});
    cases.push_back({climber + grader, token, level(5), {}, server::Outcome::BadToken});
    for (int g = 1; g <= 40; ++g) {
        server::RecordPatch p;
        p.grade = g;
        if (g == 20) p.braveId = "Quote \" and \\ back, ü";
        cases.push_back({grader, token, p, {}, server::Outcome::Ok});
    }

    std::mutex mutex;
    std::vector<server::UpdateResult> got(cases.size());
    std::vector<int> answers(cases.size(), 0);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        server::UpdateRequest u;
        u.id = cases[i].id;
        u.tokenHash = cases[i].token;
        u.patch = cases[i].patch;
        u.refusal = cases[i].refusal;
        store->Update(std::move(u), [&, i](server::UpdateResult r) {
            std::lock_guard lock(mutex);
            got[i] = r;
            ++answers[i];
        });
    }
    store->Flush();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(answers[i], 1) << "case " << i;
        EXPECT_EQ(static_cast<int>(got[i].outcome), static_cast<int>(cases[i].want)) << "case " << i;
    }
    EXPECT_EQ(got[4].refusal, "grade is out of range");
    EXPECT_EQ(got[3].from, 150);
    EXPECT_EQ(got[3].to, 250);

    auto stats = store->Stats();
    EXPECT_EQ(stats.writes, cases.size() + 2);
    EXPECT_GT(stats.largestGroup, 1u) << "the updates were not grouped";
    EXPECT_LT(stats.groups, stats.writes);
    EXPECT_EQ(stats.failedGroups, 0u);

    // The last change of each field stands, and the ranking shows the names as written.
    auto own = store->Own(grader, token);
    ASSERT_TRUE(own);
    EXPECT_EQ(own->grade, 40);
    EXPECT_EQ(own->braveId, "Quote \" and \\ back, ü");
    auto top = store->Own(climber, token);
    ASSERT_TRUE(top);
    EXPECT_EQ(top->histroyLevel, 150);
    std::vector<server::PublicRow> rows;
    store->Top(10, rows);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].braveId, "Climber");
    EXPECT_EQ(rows[0].histroyLevel, 150);
    EXPECT_EQ(rows[1].braveId, "Quote \" and \\ back, ü");
}

// Two processes updating the same records in opposite orders: neither group waits for the other
// in a circle, so no update fails.
TEST_F(SharedStoreTest, TwoStoresUpdatingTheSameRecordsInOppositeOrdersAllSucceed) {
    const auto token = server::Sha256(std::string(64, 'c'));
    std::vector<std::int64_t> ids;
    for (int i = 0; i < 300; ++i) ids.push_back(Make("R" + std::to_string(i), 1, token));
    server::SharedStore other(pg.Url(), *server::ParseRedisAddress(redis.Address()));
    std::mutex mutex;
    std::map<int, int> outcomes;
    auto send = [&](server::SharedStore& s, std::int64_t id, int grade) {
        server::UpdateRequest u;
        u.id = id;
        u.tokenHash = token;
        u.patch.grade = grade;
        s.Update(std::move(u), [&](server::UpdateResult r) {
            std::lock_guard lock(mutex);
            ++outcomes[static_cast<int>(r.outcome)];
        });
    };
    for (int turn = 0; turn < 20; ++turn) {
        std::thread up([&] {
            for (auto id : ids) send(*store, id, turn);
        });
        for (auto it = ids.rbegin(); it != ids.rend(); ++it) send(other, *it, turn);
        up.join();
        store->Flush();
        other.Flush();
    }
    EXPECT_EQ(outcomes[static_cast<int>(server::Outcome::Ok)], 2 * 20 * 300);
    EXPECT_EQ(outcomes.size(), 1u);
}

// An answer means the write is on the disk: PostgreSQL crashing while writes come and go (no
// shutdown, recovery from its log at the next start) loses none that was answered, and the store
// writes again once it is back.
TEST_F(SharedStoreTest, EveryAnsweredWriteOutlivesAPostgresCrash) {
    const auto token = server::Sha256(std::string(64, 'd'));
    std::vector<std::int64_t> ids;
    for (int i = 0; i < 50; ++i) ids.push_back(Make("D" + std::to_string(i), 1, token));
    std::mutex mutex;
    std::map<std::int64_t, std::int64_t> answered;  // the highest grade answered for each record
    int failed = 0;
    auto update = [&](std::int64_t id, std::int64_t grade) {
        server::UpdateRequest u;
        u.id = id;
        u.tokenHash = token;
        u.patch.grade = grade;
        store->Update(std::move(u), [&, id, grade](server::UpdateResult r) {
            std::lock_guard lock(mutex);
            if (r.outcome != server::Outcome::Ok) {
                ++failed;
                return;
            }
            answered[id] = std::max(answered[id], grade);
        });
    };
    // Rounds of one update per record, each grade above the last, a round as soon as the last
    // one is answered, until the crash is over.
    std::atomic<bool> stop{false};
    std::thread writes([&] {
        for (std::int64_t grade = 2; !stop; ++grade) {
            for (auto id : ids) update(id, grade);
            store->Flush();
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const bool crashed = pg.Crash();
    stop = true;
    writes.join();
    ASSERT_TRUE(crashed);
    ASSERT_TRUE(pg.StartAgain()) << "PostgreSQL did not start again";
    EXPECT_GT(failed, 0) << "the crash came between the writes";
    ASSERT_EQ(answered.size(), ids.size()) << "too few writes before the crash";
    {
        server::SharedStore after(pg.Url(), *server::ParseRedisAddress(redis.Address()));
        for (auto id : ids) {
            auto own = after.Own(id, token);
            ASSERT_TRUE(own) << "record " << id;
            EXPECT_GE(own->grade, answered[id]) << "record " << id << " lost an answered write";
        }
    }
    // The writer finds PostgreSQL again by itself (the first group may still go to the old
    // connection and fail).
    for (int attempt = 0; attempt < 5; ++attempt) {
        for (auto id : ids) update(id, 1000000 + attempt);
        store->Flush();
        std::lock_guard lock(mutex);
        if (answered[ids[0]] >= 1000000) break;
    }
    for (auto id : ids) EXPECT_GE(answered[id], 1000000) << "record " << id << " not written after the restart";
}
