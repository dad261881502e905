/*
 * Checks the log, the main-thread action queue, date text, the manual clock and the random source,
 * without an engine or a scene. Log tests read their lines back through a capture or a file, and
 * dispatcher tests record what ran and in which order. The clock is moved by hand and the
 * generators get fixed seeds, so results don't depend on the time or the run.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <thread>

#include <unistd.h>

#include "platform/clock.h"
#include "platform/dispatcher.h"
#include "platform/log.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

// The stderr switch outlives a single test, so TearDown turns it on again for the tests that
// follow.
class QuietLog : public ::testing::Test {
  protected:
    void SetUp() override { SetLogToStderr(false); }
    void TearDown() override { SetLogToStderr(true); }
};

using LogTest = QuietLog;

TEST_F(LogTest, LinesArePlainAndPartsJoinIntoOne) {
    LogCapture log;
    Log("connected");
    // Log puts nothing between its parts; the gap in the result comes from the argument made of
    // blanks.
    Log("handler onAdmobBannerEvent---", "onAdLoaded", "   ", "defaultBanner");
    Log("level ", 12, " juice ", 1.5);
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{
                               "connected", "handler onAdmobBannerEvent---onAdLoaded   defaultBanner",
                               "level 12 juice 1.5"}));
}

TEST_F(LogTest, CaptureEndsWithItsScopeAndSeesEveryThread) {
    LogCapture outer;
    {
        LogCapture inner;
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([t] {
                for (int i = 0; i < 250; ++i) Log("thread ", t, " line ", i);
            });
        // All writers must be done before the lines are counted: 4 threads times 250 lines give
        // 1000.
        for (auto& th : threads) th.join();
        EXPECT_EQ(inner.Count(), 1000u);
        EXPECT_TRUE(inner.Contains("thread 3 line 249"));
    }
    Log("after");
    // The inner capture takes nothing away from the outer one, which holds the 1000 thread lines
    // plus "after".
    EXPECT_EQ(outer.Count(), 1001u);
    outer.Clear();
    EXPECT_EQ(outer.Count(), 0u);
}

TEST_F(LogTest, FileGetsEveryLineAndAppendsAcrossRuns) {
    fs::path file = fs::temp_directory_path() / ("quillast-log-" + std::to_string(::getpid()) + ".txt");
    // The log appends, so a file left by an earlier process with the same id would spoil the exact
    // comparison below.
    fs::remove(file);
    ASSERT_TRUE(SetLogFile(file));
    Log("first");
    ASSERT_TRUE(SetLogFile(file));  // reopened, as by the next run
    Log("second");
    // An empty path ends file logging and counts as success; the next line must not reach the
    // file.
    EXPECT_TRUE(SetLogFile({}));
    Log("not in the file");
    std::ifstream in(file);
    std::string all{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(all, "first\nsecond\n");
    // The path runs through a regular file, so no folder can exist there and opening has to fail.
    EXPECT_FALSE(SetLogFile(file / "no" / "such" / "dir"));
    fs::remove(file);
}

TEST(Dispatcher, ActionsFromManyThreadsRunOnTheDrainingThreadInOrder) {
    MainThreadDispatcher d;
    constexpr int kThreads = 4, kEach = 2000;
    std::vector<std::vector<int>> seen(kThreads);  // touched only on this thread
    int ran = 0;
    bool allOnMain = true;
    const auto mainId = std::this_thread::get_id();
    std::atomic<int> finished{0};
    std::vector<std::thread> producers;
    for (int t = 0; t < kThreads; ++t)
        producers.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i)
                d.Enqueue([&, t, i] {
                    // These plain variables need no lock, because the actions run on the draining
                    // thread and not on the producers.
                    seen[t].push_back(i);
                    ++ran;
                    allOnMain = allOnMain && std::this_thread::get_id() == mainId;
                });
            // Raised after a producer's last Enqueue. Once it reads 4 nothing more can arrive, so
            // the loop below may stop when the queue is empty.
            ++finished;
        });
    // Frames drain while the producers are still at work.
    while (finished < kThreads || d.Pending() > 0) d.Drain();
    for (auto& p : producers) p.join();
    d.Drain();
    EXPECT_EQ(ran, kThreads * kEach);
    EXPECT_TRUE(allOnMain);
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(seen[t].size(), static_cast<std::size_t>(kEach));
        // Order is promised within one producer; how the producers interleave is left open.
        for (int i = 0; i < kEach; ++i) ASSERT_EQ(seen[t][i], i) << "thread " << t;
    }
}

TEST(Dispatcher, ActionQueuedDuringDrainWaitsForTheNextFrame) {
    MainThreadDispatcher d;
    int runs = 0;
    std::function<void()> again = [&] {
        ++runs;
        // The action queues itself again. If Drain also took actions added while it runs, it would
        // never return.
        d.Enqueue(again);
    };
    d.Enqueue(again);
    EXPECT_EQ(d.Drain(), 1u);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(d.Pending(), 1u);
    d.Drain();
    EXPECT_EQ(runs, 2);
    // Drops the action that the second drain left behind, so the next drain finds nothing.
    d.Clear();
    EXPECT_EQ(d.Drain(), 0u);
}

TEST(Dispatcher, ThrowingActionKeepsTheRestQueued) {
    MainThreadDispatcher d;
    std::vector<int> order;
    d.Enqueue([&] { order.push_back(1); });
    d.Enqueue([] { throw std::runtime_error("bad reply"); });
    d.Enqueue([&] { order.push_back(3); });
    d.Enqueue([&] { order.push_back(4); });
    // The exception leaves Drain at the second action. The first has run, and the two behind it
    // stay queued.
    EXPECT_THROW(d.Drain(), std::runtime_error);
    EXPECT_EQ(order, std::vector<int>{1});
    d.Enqueue([&] { order.push_back(5); });
    // The throwing action is used up and not tried again, so 3, 4 and the new 5 remain.
    EXPECT_EQ(d.Drain(), 3u);
    EXPECT_EQ(order, (std::vector<int>{1, 3, 4, 5}));
}

TEST(DateText, FormatAndParseRoundTrip) {
    for (const char* text : {"2024-02-29 23:59:59", "1999-12-31 00:00:00", "2026-07-04 12:30:05"}) {
        SCOPED_TRACE(text);
        auto t = ParseDateTime(text);
        ASSERT_TRUE(t);
        EXPECT_EQ(FormatDateTime(*t), text);
        // The date is the first ten characters of the full text.
        EXPECT_EQ(FormatDate(*t), std::string(text).substr(0, 10));
    }
    auto day = ParseDate("2024-03-01");
    ASSERT_TRUE(day);
    EXPECT_EQ(FormatDateTime(*day), "2024-03-01 00:00:00");
    // One-digit fields, as other tools write them, read the same.
    EXPECT_EQ(ParseDateTime("2024-3-1 7:05:09"), ParseDateTime("2024-03-01 07:05:09"));
}

// The cases cover days the calendar lacks, such as 29 February 2023, fields out of range, missing
// seconds, wrong separators, a two-digit year and trailing text. Both parsers must refuse each of
// them.
TEST(DateText, BadTextIsRejected) {
    for (const char* text :
         {"", "garbage", "2024-02-30", "2023-02-29 10:00:00", "2024-13-01", "2024-00-10",
          "2024-01-01 24:00:00", "2024-01-01 10:60:00", "2024-01-01 10:00:61", "2024-01-01 10:00",
          "2024-01-01 10:00:00 extra", "24-01-01", "2024/01/01", "2024-01-01x"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(ParseDateTime(text));
        EXPECT_FALSE(ParseDate(text));
    }
    EXPECT_FALSE(ParseDate("2024-01-01 10:00:00")) << "a short date has no time";
}

TEST(DateText, DaysBetweenCountsCalendarDays) {
    struct Case {
        const char* a;
        const char* b;
        int days;
    } cases[] = {
        {"2024-01-01 23:59:59", "2024-01-02 00:00:01", 1},  // two seconds, but the next day
        {"2024-01-02 00:00:00", "2024-01-02 23:59:59", 0},
        {"2024-02-28 12:00:00", "2024-03-01 12:00:00", 2},  // leap year
        {"2023-02-28 12:00:00", "2023-03-01 12:00:00", 1},
        {"2023-12-31 08:00:00", "2024-01-01 08:00:00", 1},
        {"2024-01-10 00:00:00", "2024-01-03 00:00:00", -7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " -> " + c.b);
        // Dates are compared, not elapsed time. From 28 February to 1 March is 2 days in 2024, by
        // way of the 29th, and 1 in 2023. An earlier second date gives a negative count.
        EXPECT_EQ(DaysBetween(*ParseLocalDateTime(c.a), *ParseLocalDateTime(c.b)), c.days);
    }
}

TEST(ManualClockTest, StandsStillUntilMoved) {
    ManualClock clock("2024-12-31 23:59:30");
    EXPECT_EQ(clock.NowText(), "2024-12-31 23:59:30");
    EXPECT_EQ(clock.NowText(), "2024-12-31 23:59:30");
    clock.AdvanceSeconds(45);
    // 45 seconds after 23:59:30 is 15 seconds past midnight, which carries into the day, month and
    // year.
    EXPECT_EQ(clock.NowText(), "2025-01-01 00:00:15");
    EXPECT_EQ(clock.TodayText(), "2025-01-01");
    clock.Advance(std::chrono::hours(24 * 3));
    EXPECT_EQ(clock.NowLocal(), (LocalDateTime{2025, 1, 4, 0, 0, 15}));
    // Set may also move the clock backwards.
    clock.Set(*ParseDateTime("2020-05-05 05:05:05"));
    EXPECT_EQ(clock.TodayText(), "2020-05-05");
    // Text that is not a date makes the constructor throw, so no clock with a made-up time comes
    // to exist.
    EXPECT_THROW(ManualClock("yesterday"), std::invalid_argument);

    // Code that knows only the base type sees the hand-set time as well.
    Clock& injected = clock;
    EXPECT_EQ(injected.NowText(), "2020-05-05 05:05:05");
}

TEST(RandomTest, SameSeedSameSequence) {
    Random a(1234), b(1234), c(1235);
    bool differs = false;
    for (int i = 0; i < 100; ++i) {
        int x = a.Range(0, 1000);
        EXPECT_EQ(x, b.Range(0, 1000));
        // Single draws may agree by chance, so one difference in the hundred is enough.
        differs = differs || x != c.Range(0, 1000);
    }
    EXPECT_TRUE(differs);
    a.Seed(99);
    b.Seed(99);
    // The float arguments choose the other overload, which must follow the seed too.
    EXPECT_EQ(a.Range(0.0f, 1.0f), b.Range(0.0f, 1.0f));
}

TEST(RandomTest, IntegerRangeExcludesTheTopAndCoversEveryValue) {
    struct Case {
        int lo, hi;
    } cases[] = {{0, 6}, {-3, 3}, {1, 2}, {0, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.lo) + ".." + std::to_string(c.hi));
        Random r(7);
        std::set<int> seen;
        for (int i = 0; i < 5000; ++i) {
            int v = r.Range(c.lo, c.hi);
            ASSERT_GE(v, c.lo);
            ASSERT_LT(v, c.hi);
            seen.insert(v);
        }
        // The top is excluded, so -3 to 3 yields the six values -3 to 2. With 5000 draws for at
        // most 100 values, a missing one points to a range error and not to chance.
        EXPECT_EQ(static_cast<int>(seen.size()), c.hi - c.lo);
    }
    Random r(1);
    // An empty or reversed integer range gives the lower argument back.
    EXPECT_EQ(r.Range(5, 5), 5);
    EXPECT_EQ(r.Range(5, 2), 5);
    for (int i = 0; i < 100; ++i) {
        // The width of this range doesn't fit an int, so computing hi - lo in int would overflow.
        int v = r.Range(INT_MIN, INT_MAX);
        EXPECT_LT(v, INT_MAX);
    }
}

TEST(RandomTest, FloatRangeStaysWithinBothBounds) {
    Random r(3);
    // Both start beyond the far bound, so the first draw replaces them.
    float lo = 1e9f, hi = -1e9f;
    for (int i = 0; i < 20000; ++i) {
        float v = r.Range(-0.5f, 0.5f);
        ASSERT_GE(v, -0.5f);
        // Unlike the integer range, the float range may return its upper bound.
        ASSERT_LE(v, 0.5f);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
        float w = r.Range(3.0f, 2.0f);  // reversed bounds
        ASSERT_GE(w, 2.0f);
        ASSERT_LE(w, 3.0f);
    }
    // Staying within bounds isn't enough: the draws must also come within 0.01 of both ends.
    EXPECT_LT(lo, -0.49f);
    EXPECT_GT(hi, 0.49f);
    EXPECT_EQ(r.Range(2.5f, 2.5f), 2.5f);
}

// A scripted source, as a game test would inject one.
struct AlwaysLow final : Random {
    // Overrides the integer overload alone. Declaring it hides the base class's other Range
    // overloads, which the using line makes visible again.
    int Range(int lo, int) override { return lo; }
    using Random::Range;
};

TEST(RandomTest, CanBeReplacedForScriptedOutcomes) {
    AlwaysLow low;
    // Called through the base type, so the scripted result shows that the call is virtual.
    Random& r = low;
    EXPECT_EQ(r.Range(0, 100), 0);
}

}  // namespace
