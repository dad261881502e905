/*
 * Drives a SQLite-backed key/value store through its public calls and checks what really reached
 * the disk, often by closing one store object and opening another on the same directory. Damaged
 * stores are made by editing the bytes of a closed file or by building one with raw SQLite calls.
 * The open that follows is judged by the store's own report, the log, the text on stderr and the
 * queue of notices. That queue is shared by the whole process, so tests that count notices empty
 * it first. Transactions, full and read-only disks and stores held in memory are covered as well.
 */
#include "platform/prefs.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>

#include <nlohmann/json.hpp>

#include "platform/log.h"
#include "platform/notice.h"
#include "platform/utf8.h"

namespace fs = std::filesystem;
using platform::PrefKind;
using platform::Prefs;

namespace {

// Gives each test a fresh directory of its own, so store files, moved-aside files and copies from
// one test cannot be found by another.
class PrefsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp overwrites the six X characters in place, so the template has to be a mutable
        // string, and dir_ may be set only after the call.
        std::string tmpl = (fs::temp_directory_path() / "quillast-prefs-XXXXXX").string();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no body runs with an
        // empty dir_.
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        platform::SetLogToStderr(false);
    }
    void TearDown() override {
        platform::SetLogToStderr(true);
        // The locals of the test body are gone by now, so stores are closed and scratch disks
        // unmounted before the tree is deleted.
        fs::remove_all(dir_);
    }

    fs::path StoreFile() const { return dir_ / Prefs::kDefaultFileName; }

    // Gives an empty string when the file cannot be opened, so a missing file and an empty one
    // look the same to the caller.
    static std::string ReadBytes(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // The stream closes on return, so the bytes are in the file before the caller opens a store on
    // it.
    static void WriteBytes(const fs::path& p, std::string_view bytes) {
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    // Runs one statement on the store file through a separate connection.
    static std::string RawQuery(const fs::path& file, const char* sql) {
        // Opening without the create flag means a missing file is not made by the query. SQLite
        // may hand back a handle even when the open fails, so the close below is outside the if.
        sqlite3* db = nullptr;
        std::string result;
        if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
            sqlite3_stmt* st = nullptr;
            // Only the first column of the first row is returned. A failed prepare, no row and a
            // NULL all give the empty string. The text belongs to the statement, so it is copied
            // into result before the statement is finalized.
            if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK &&
                sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0))
                result = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            // Must come before the close: sqlite3_close refuses while a statement is still open.
            // Finalizing a null statement, as after a failed prepare, does nothing.
            sqlite3_finalize(st);
        }
        sqlite3_close(db);
        return result;
    }

    fs::path dir_;
};

TEST_F(PrefsTest, ValuesSurviveReopenWithTheirKinds) {
    // The explicit length carries the string past its zero byte at index 29 (6 bytes for the two
    // Chinese characters, then 23 of ASCII); without it the text would end there. The quote and
    // semicolon would break a statement built by pasting the value in.
    const std::string tricky = std::string("金币'); DROP TABLE prefs;--\0tail", 32);
    {
        Prefs p(dir_);
        p.SetInt("min", INT_MIN);
        p.SetInt("max", INT_MAX);
        // The smallest normal float: storing it as rounded decimal text with too few digits would
        // not give the same bits back.
        p.SetFloat("tiny", 1.17549435e-38f);
        p.SetFloat("negzero", -0.0f);
        p.SetFloat("third", 1.0f / 3.0f);
        p.SetString("tricky", tricky);
        p.SetString("empty", "");
        p.SetString("头像", "伙伴头像/3");
        // SQLite stores a bound NaN as NULL, so getting one back takes more than a plain bind and
        // read.
        p.SetFloat("nan", std::numeric_limits<float>::quiet_NaN());
        p.SetFloat("inf", -std::numeric_limits<float>::infinity());
    }
    // The first store is closed at the end of the block above, so these values can only come from
    // the file.
    Prefs p(dir_);
    EXPECT_EQ(p.GetInt("min"), INT_MIN);
    EXPECT_EQ(p.GetInt("max"), INT_MAX);
    EXPECT_EQ(p.GetFloat("tiny"), 1.17549435e-38f);
    // -0.0f compares equal to 0.0f, so only the sign bit shows that it survived. The default is
    // positive, so a lost key fails here too.
    EXPECT_TRUE(std::signbit(p.GetFloat("negzero", 1.0f)));
    EXPECT_EQ(p.GetFloat("third"), 1.0f / 3.0f);
    EXPECT_EQ(p.GetString("tricky"), tricky);
    EXPECT_TRUE(p.HasKey("empty"));
    // The non-empty default tells a stored empty string from a missing key.
    EXPECT_EQ(p.GetString("empty", "default"), "");
    EXPECT_EQ(p.GetString("头像"), "伙伴头像/3");
    EXPECT_TRUE(std::isnan(p.GetFloat("nan")));
    EXPECT_EQ(p.GetFloat("inf"), -std::numeric_limits<float>::infinity());
    EXPECT_EQ(p.KindOf("max"), PrefKind::Int);
    EXPECT_EQ(p.KindOf("third"), PrefKind::Float);
    EXPECT_EQ(p.KindOf("tricky"), PrefKind::String);
    EXPECT_FALSE(p.MovedAside());
}

TEST_F(PrefsTest, ReadingAsAnotherKindGivesTheDefault) {
    Prefs p(dir_);
    p.SetInt("levelNum", 7);
    p.SetFloat("attribute1", 1.5f);
    p.SetString("goldNum", "1.5E+15");

    // Kinds are not converted, even where it would be easy: the int 7 is not read as 7.0f, and the
    // caller's default comes back. The defaults used here differ from the stored values, so a
    // silent conversion would show.
    EXPECT_EQ(p.GetFloat("levelNum", -1.0f), -1.0f);
    EXPECT_EQ(p.GetString("levelNum", "none"), "none");
    EXPECT_EQ(p.GetInt("attribute1", -1), -1);
    EXPECT_EQ(p.GetInt("goldNum", -1), -1);
    EXPECT_EQ(p.GetFloat("goldNum", -1.0f), -1.0f);
    EXPECT_EQ(p.GetInt("missing", 42), 42);
    EXPECT_EQ(p.GetString("missing", "x"), "x");
    EXPECT_FALSE(p.HasKey("missing"));

    // Writing another kind replaces the kind, also on disk.
    p.SetFloat("levelNum", 2.5f);
    EXPECT_EQ(p.GetInt("levelNum", -1), -1);
    // Opened while p is still open, so the new kind must already be committed and not wait for p
    // to close.
    Prefs again(dir_);
    EXPECT_EQ(again.GetFloat("levelNum"), 2.5f);
    EXPECT_EQ(again.KindOf("levelNum"), PrefKind::Float);
}

TEST_F(PrefsTest, DeletesAreDurable) {
    {
        Prefs p(dir_);
        p.SetInt("a", 1);
        p.SetInt("b", 2);
        p.SetString("c", "3");
        p.DeleteKey("a");
        // Deleting a key that does not exist must pass without an exception.
        p.DeleteKey("never-there");
        EXPECT_FALSE(p.HasKey("a"));
    }
    {
        Prefs p(dir_);
        EXPECT_FALSE(p.HasKey("a"));
        EXPECT_EQ(p.GetInt("b"), 2);
        // Both the memory view and the file must be emptied; the store opened after this block
        // checks the file.
        p.DeleteAll();
        EXPECT_TRUE(p.Snapshot().empty());
    }
    Prefs p(dir_);
    EXPECT_TRUE(p.Snapshot().empty());
}

TEST_F(PrefsTest, StoreUsesWriteAheadLogAndEverySetIsVisibleToAnotherConnectionAtOnce) {
    Prefs p(dir_);
    p.SetString("heroInfor", "{\"level\":3}");
    // The journal mode is recorded in the database file, so a separate connection reports what the
    // store set.
    EXPECT_EQ(RawQuery(StoreFile(), "PRAGMA journal_mode"), "wal");
    // Another connection sees only committed data, so this passes only if SetString had committed
    // by the time it returned.
    EXPECT_EQ(RawQuery(StoreFile(), "SELECT value FROM prefs WHERE key = 'heroInfor'"), "{\"level\":3}");
    p.SetString("heroInfor", "{\"level\":4}");
    EXPECT_EQ(RawQuery(StoreFile(), "SELECT value FROM prefs WHERE key = 'heroInfor'"), "{\"level\":4}");
}

TEST_F(PrefsTest, SetSurvivesAProcessKilledRightAfterIt) {
    // The child does the writing, so it can end without closing its store while the test itself
    // goes on to inspect the files.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Prefs p(dir_);
        p.SetInt("levelNum", 12);
        p.SetString("goldNum", "123456");
        std::_Exit(0);  // no destructors, no checkpoint: as if the process died here
    }
    int status = 0;
    // Waiting first means the child's writes are done and its file locks released before the store
    // is opened again.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // A clean close of the last connection normally folds the log into the main file and deletes
    // it. Its presence shows that the child skipped this, so the values below have to be recovered
    // from the log.
    EXPECT_TRUE(fs::exists(dir_ / (std::string(Prefs::kDefaultFileName) + "-wal")));
    Prefs p(dir_);
    EXPECT_EQ(p.GetInt("levelNum"), 12);
    EXPECT_EQ(p.GetString("goldNum"), "123456");
}

// The name serves both as the trace label and as the case's directory name, so it has to be
// unique. The bytes are in a std::string because they contain zeros.
struct BadStore {
    const char* name;
    std::string bytes;
};

// The bytes of a well-formed SQLite file made by running the statements.
std::string SqliteFileWith(const fs::path& scratch, const char* sql) {
    fs::path file = scratch / "scratch.sqlite";
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    // Closed before reading, so the file is complete on disk.
    sqlite3_close(db);
    std::ifstream in(file, std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), {}};
    // Each call uses the same scratch name. A file left behind would already hold a prefs table
    // and make the next CREATE TABLE fail.
    fs::remove(file);
    return bytes;
}

TEST_F(PrefsTest, UnreadableStoreIsMovedAsideWithItsBytesKept) {
    std::string truncated;
    {
        Prefs p(dir_ / "full");
        // 400 values of 200 bytes are about 80,000 bytes, enough to spread over many pages, so
        // half the file still starts with a whole header but lacks pages. Closing the store at the
        // end of the block moves the log into the main file, which is what gets read next.
        for (int i = 0; i < 400; ++i) p.SetString("key" + std::to_string(i), std::string(200, 'x'));
    }
    truncated = ReadBytes(dir_ / "full" / Prefs::kDefaultFileName);
    ASSERT_GT(truncated.size(), 20000u);
    std::string badMagic = truncated;
    // Turns the "i" of "SQLite" (0x69) into "h" (0x68). The copies are taken from the full file,
    // so each of these three cases has one fault in the header and is otherwise intact; they must
    // be made before the resize below.
    badMagic[3] ^= 0x01;  // one bit of "SQLite format 3"
    std::string badPageSize = truncated;
    // The page size is a big-endian pair at offset 16, so 0x03 0x00 reads as 768.
    badPageSize[16] = 0x03;  // a page size that is no power of two
    badPageSize[17] = 0x00;
    std::string badSchemaFormat = truncated;
    badSchemaFormat[47] = 0x20;  // a schema format number no SQLite reads ("unsupported file format")
    truncated.resize(truncated.size() / 2);
    // 100 bytes is exactly the length of SQLite's file header, so this case has a valid header and
    // nothing behind it.
    std::string header = truncated.substr(0, 100);

    // The last two entries are well-formed SQLite files, so an integrity check alone would accept
    // them. In the final one even the row is readable, but an insert naming just key, kind and
    // value leaves the extra column NULL and is refused.
    const BadStore cases[] = {
        {"garbage", "this is not a database at all, just some text that happened to be here\n"},
        {"header only", header},
        {"truncated", truncated},
        {"damaged header", badMagic},
        {"damaged page size", badPageSize},
        {"damaged schema format", badSchemaFormat},
        {"table of another shape",
         SqliteFileWith(dir_, "CREATE TABLE prefs(name, score); INSERT INTO prefs VALUES(1, 2);")},
        {"table that refuses the game's writes",
         SqliteFileWith(dir_,
                        "CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value,"
                        " extra NOT NULL) WITHOUT ROWID; INSERT INTO prefs VALUES('levelNum', 0, 3, 1);")},
    };
    for (const BadStore& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path sub = dir_ / c.name;
        fs::create_directories(sub);
        fs::path file = sub / Prefs::kDefaultFileName;
        WriteBytes(file, c.bytes);

        platform::LogCapture log;
        // Drops notices from earlier cases, so the count of exactly one below belongs to this
        // open.
        platform::TakeNotices();
        ::testing::internal::CaptureStderr();
        // The warning is printed during construction, so the capture has to surround just this
        // line and end before any assertion can return early.
        Prefs p(sub);
        const std::string terminal = ::testing::internal::GetCapturedStderr();
        // Fatal on purpose: the next line dereferences the optional.
        ASSERT_TRUE(p.MovedAside());
        const fs::path aside = *p.MovedAside();
        EXPECT_EQ(aside.parent_path(), sub);
        EXPECT_NE(aside.filename().string().find("prefs.sqlite.corrupt-"), std::string::npos);
        // Comparing inside EXPECT_TRUE keeps a failure from printing the whole binary file.
        EXPECT_TRUE(ReadBytes(aside) == c.bytes) << "the moved file differs from the original";
        EXPECT_TRUE(log.Contains(file.string()));
        EXPECT_TRUE(log.Contains(aside.string()));
        // The player is told on the terminal and on screen, with where the old save is kept.
        EXPECT_NE(terminal.find(aside.string()), std::string::npos) << terminal;
        const auto notices = platform::TakeNotices();
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_NE(notices[0].find("new game"), std::string::npos) << notices[0];
        EXPECT_NE(notices[0].find(aside.string()), std::string::npos) << notices[0];

        // The fresh store works and the next open finds nothing wrong.
        EXPECT_TRUE(p.Snapshot().empty());
        p.SetInt("levelNum", 3);
        Prefs again(sub);
        EXPECT_FALSE(again.MovedAside());
        EXPECT_EQ(again.GetInt("levelNum"), 3);
    }
}

TEST_F(PrefsTest, BadRowsAreSetAsideAndEveryOtherRowKeptWithACopyOfTheOriginal) {
    // Nine rows: the first four can be read, two of them after a harmless change of number type,
    // and the other five are each bad in a different way. 4294967396 is 2^32 + 100, so cutting it
    // to 32 bits would give a believable 100 instead of an error.
    const std::string original = SqliteFileWith(
        dir_,
        "CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value) WITHOUT ROWID;"
        "INSERT INTO prefs VALUES('levelNum', 0, 12);"
        "INSERT INTO prefs VALUES('goldNum', 2, '98880');"
        "INSERT INTO prefs VALUES('teacher', 0, 3.0);"        // a whole number kept as a real: read as 3
        "INSERT INTO prefs VALUES('attribute1', 1, 2);"       // a float kept as an integer: read as 2
        "INSERT INTO prefs VALUES('unknownKind', 7, 'x');"    // a kind this game does not know
        "INSERT INTO prefs VALUES('maxLevelNum', 0, 4294967396);"  // beyond an int
        "INSERT INTO prefs VALUES('heroInfor', 0, 'not a number');"
        "INSERT INTO prefs VALUES('hugeFloat', 1, 1e300);"    // beyond a float
        "INSERT INTO prefs VALUES(x'01ff', 0, 1);");          // a key that is not text
    WriteBytes(StoreFile(), original);

    platform::LogCapture log;
    ::testing::internal::CaptureStderr();
    {
        auto notices = platform::TakeNotices();  // none left over from elsewhere
        Prefs p(dir_);
        const std::string terminal = ::testing::internal::GetCapturedStderr();
        EXPECT_FALSE(p.MovedAside()) << "one bad row never shelves the whole store";
        EXPECT_EQ(p.GetInt("levelNum"), 12);
        EXPECT_EQ(p.GetString("goldNum"), "98880");
        EXPECT_EQ(p.GetInt("teacher"), 3);
        EXPECT_EQ(p.GetFloat("attribute1"), 2.0f);
        // Four rows loaded and five set aside account for all nine, so none disappears unreported.
        EXPECT_EQ(p.Snapshot().size(), 4u);
        // The text keys are in byte order and the blob key comes last, which is also how SQLite
        // orders a primary key. A key that is not text cannot be named, so a description stands in
        // for it.
        EXPECT_EQ(p.SetAside(), (std::vector<std::string>{"heroInfor", "hugeFloat", "maxLevelNum", "unknownKind",
                                                          "a key that is not text"}));
        // The copy is the file as it was, taken before anything was written.
        ASSERT_TRUE(p.CopyBeforeSettingAside());
        EXPECT_EQ(p.CopyBeforeSettingAside()->parent_path(), dir_);
        // All nine rows are in the copy, so it was made before the bad ones were taken out of the
        // store.
        EXPECT_EQ(RawQuery(*p.CopyBeforeSettingAside(), "SELECT count(*) FROM prefs"), "9");
        EXPECT_EQ(RawQuery(*p.CopyBeforeSettingAside(), "SELECT value FROM prefs WHERE key = 'maxLevelNum'"),
                  "4294967396");
        // Told on the terminal, in the log and as a notice for the screen, naming the keys and the copy.
        for (const std::string& where :
             {terminal, log.Lines().empty() ? std::string() : log.Lines().back()}) {
            // The last log line is the one checked, so the summary has to be logged after any
            // messages about single rows. An empty log becomes an empty string and fails here
            // instead of calling back() on nothing.
            EXPECT_NE(where.find("maxLevelNum"), std::string::npos) << where;
            EXPECT_NE(where.find(p.CopyBeforeSettingAside()->string()), std::string::npos) << where;
        }
        EXPECT_TRUE(log.Contains("a whole number out of range"));
        notices = platform::TakeNotices();
        // One notice covers all five rows; there is not one per row.
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_NE(notices[0].find("5 values"), std::string::npos) << notices[0];
        p.SetInt("levelNum", 13);
    }
    // Reported once: the next start finds a clean store with the change kept.
    Prefs again(dir_);
    EXPECT_TRUE(again.SetAside().empty());
    EXPECT_FALSE(platform::HasNotices());
    EXPECT_EQ(again.GetInt("levelNum"), 13);
    EXPECT_EQ(again.GetString("goldNum"), "98880");
}

// One flipped bit in a text row (the key or the value) leaves bytes that are not UTF-8: that row
// is set aside and named like any other bad row, and everything else loads.
TEST_F(PrefsTest, TextThatIsNotUtf8IsSetAsideWithItsKeyNamed) {
    {
        // The block closes the store so that the rows are in the main file, where the byte search
        // below can find them.
        Prefs p(dir_);
        p.SetString("playname", "Annabel");
        p.SetString("heroInfor", "{\"lvNum\":7}");
        p.SetString("goldNum", "98880");
        p.SetInt("levelNum", 12);
        p.SetInt("Rarekey", 3);
    }
    std::string bytes = ReadBytes(StoreFile());
    // The row's text and, in another row, the key: the high bit of one letter each.
    for (std::string_view text : {"Annabel", "Rarekey"}) {
        const auto at = bytes.find(text);
        ASSERT_NE(at, std::string::npos) << text;
        // A second match could be a stale copy or another page, and the flip might then miss the
        // live row.
        ASSERT_EQ(bytes.find(text, at + 1), std::string::npos) << text << " must be unique in the file";
        // Flipping the high bit turns "a" (0x61) into 0xE1, a lead byte that needs continuation
        // bytes but is followed by plain ASCII. The length stays the same, so the file's structure
        // still reads, and "R" sorts before the other keys' first letters, so the key order holds
        // as well.
        bytes[at + 1] = static_cast<char>(bytes[at + 1] ^ 0x80);
    }
    WriteBytes(StoreFile(), bytes);

    platform::TakeNotices();
    ::testing::internal::CaptureStderr();
    Prefs p(dir_);
    const std::string terminal = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(p.MovedAside());
    // The broken byte is written out as the four characters \xE1, which keeps the reported name
    // itself valid text. For the other row the key is intact and only its value is bad.
    EXPECT_EQ(p.SetAside(), (std::vector<std::string>{"R\\xE1rekey", "playname"}));
    EXPECT_EQ(p.GetString("heroInfor"), "{\"lvNum\":7}");
    EXPECT_EQ(p.GetInt("levelNum"), 12);
    EXPECT_NE(terminal.find("playname"), std::string::npos) << terminal;
    const auto notices = platform::TakeNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("playname"), std::string::npos) << notices[0];
    // What is left can be turned into JSON whole.
    nlohmann::json all = nlohmann::json::object();
    for (const auto& [key, value] : p.Snapshot())
        if (const auto* text = std::get_if<std::string>(&value)) all[key] = *text;
    // nlohmann::json checks UTF-8 when it dumps, not when a string is assigned, so the dump is the
    // real test.
    EXPECT_NO_THROW(all.dump());
}

// The store never takes text that JSON would refuse; what JSON takes, the store takes.
TEST(PrefsText, TakesExactlyTheUtf8ThatJsonTakes) {
    // The first five are valid, as is the last; the rest break one rule each. The 16-byte and
    // 8-byte plain runs put the bad byte where code that skips over ASCII in blocks could miss it.
    const std::string cases[] = {
        "plain",           "苹果",         "\xF0\x9F\x8D\x8E",  // a 4-byte character
        std::string("a\0b", 3),                             // a zero byte is a character too
        "\xC3",            "\x80",         "ab\xFF",            // cut short, stray, never UTF-8
        "\xC0\x80",        "\xE0\x80\x80", "\xF0\x80\x80\x80",  // overlong forms
        "\xED\xA0\x80",    "\xF4\x90\x80\x80",                  // a surrogate, beyond U+10FFFF
        "\xE6\x9E\x9C\xE6\x9E",                                 // the last character cut
        "0123456789abcdef\xC3",  "01234567\x80" "89abcdef",      // after and between long plain runs
        "0123456789abcdef苹果0123456789abcdef",
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(::testing::PrintToString(text));
        // The JSON library acts as the reference: its answer, not a hand-written table, decides
        // what IsUtf8 and the store are expected to do.
        bool jsonTakes = true;
        try {
            (void)nlohmann::json(text).dump();
        } catch (const nlohmann::json::exception&) {
            jsonTakes = false;
        }
        EXPECT_EQ(platform::IsUtf8(text), jsonTakes);
        EXPECT_TRUE(platform::IsUtf8(platform::DropBrokenUtf8(text)));
        // Dropping broken bytes must leave valid text untouched and must change anything invalid.
        EXPECT_EQ(platform::DropBrokenUtf8(text) == text, jsonTakes);
        auto p = Prefs::InMemory();
        // A known earlier value shows that a refused write leaves the old one in place.
        p.SetString("value", "before");
        if (jsonTakes) {
            p.SetString("value", text);
            EXPECT_EQ(p.GetString("value"), text);
        } else {
            EXPECT_THROW(p.SetString("value", text), platform::PrefsError);
            EXPECT_EQ(p.GetString("value"), "before");
            // Keys follow the same rule as values, whatever kind is being set.
            EXPECT_THROW(p.SetInt(text, 1), platform::PrefsError);
            EXPECT_FALSE(p.HasKey(text));
        }
    }
}

// A small memory-backed disk of the test's own, where this machine lets a test mount one (root
// in a container); elsewhere the tests that need one are skipped.
class ScratchDisk {
  public:
    // A failed mount is not reported here; callers must check mounted() and skip. Declare the disk
    // before any store on it, so that the store is destroyed first.
    ScratchDisk(const fs::path& at, const char* size) : at_(at) {
        fs::create_directories(at_);
        mounted_ = ::mount("tmpfs", at_.c_str(), "tmpfs", 0, (std::string("size=") + size).c_str()) == 0;
    }
    ~ScratchDisk() {
        // Detaching works even if something on the disk is still open, so the fixture can remove
        // the directory afterwards.
        if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    // Remounts the same disk, so its files stay. Linux refuses this while a file there is open for
    // writing, so close stores first.
    bool MakeReadOnly() {
        return ::mount("tmpfs", at_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

  private:
    fs::path at_;
    bool mounted_ = false;
};

TEST_F(PrefsTest, AFullDiskIsSaidToBeFull) {
    ScratchDisk disk(dir_ / "small", "256k");
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a small disk here";
    Prefs p(dir_ / "small");
    try {
        // 10,000 values of 4,000 bytes come to 40 MB, far beyond 256 KiB, so some write has to
        // fail whatever the overhead.
        for (int i = 0; i < 10000; ++i) p.SetString("key" + std::to_string(i), std::string(4000, 'x'));
        FAIL() << "a 256 KiB disk took 40 MB";
    } catch (const platform::PrefsError& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find("the disk is full"), std::string::npos) << what;
        EXPECT_NE(what.find((dir_ / "small" / Prefs::kDefaultFileName).string()), std::string::npos) << what;
    }
}

TEST_F(PrefsTest, AReadOnlyDataDirectorySaysItCannotWriteAndMovesNothing) {
    ScratchDisk disk(dir_ / "ro", "1m");
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a small disk here";
    // The temporary store is destroyed at the end of this statement. That allows the read-only
    // remount and also removes the log files, which is why a single file is expected at the end.
    Prefs(dir_ / "ro").SetInt("levelNum", 7);
    ASSERT_TRUE(disk.MakeReadOnly());
    try {
        Prefs p(dir_ / "ro");
        FAIL() << "opened a store it cannot write";
    } catch (const platform::PrefsError& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find("cannot write"), std::string::npos) << what;
        EXPECT_NE(what.find("read-only"), std::string::npos) << what;
        // A disk that refuses writes must not be taken for a damaged store, or a good save would
        // be shelved.
        EXPECT_EQ(what.find("unreadable"), std::string::npos) << what;
    }
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(dir_ / "ro")) files.push_back(e.path().filename().string());
    EXPECT_EQ(files, std::vector<std::string>{Prefs::kDefaultFileName}) << "nothing moved aside";
}

TEST_F(PrefsTest, SecondBadStoreInTheSameSecondDoesNotReplaceTheFirst) {
    WriteBytes(StoreFile(), "first broken store, not sqlite at all......................");
    // The path is copied out before the temporary store dies. That store also leaves a fresh file
    // at the usual name, which the next write replaces with broken bytes.
    fs::path first = *Prefs(dir_).MovedAside();
    WriteBytes(StoreFile(), "second broken store, not sqlite either.....................");
    fs::path second = *Prefs(dir_).MovedAside();
    // The two opens can fall within the same second, so a name built from the time alone would not
    // keep them apart.
    EXPECT_NE(first, second);
    EXPECT_EQ(ReadBytes(first), "first broken store, not sqlite at all......................");
    EXPECT_EQ(ReadBytes(second), "second broken store, not sqlite either.....................");
}

TEST_F(PrefsTest, MissingDataDirectoryIsCreated) {
    // Neither level of the path exists yet, so parents have to be created too.
    Prefs p(dir_ / "xdg" / "quillast");
    p.SetInt("teacher", 2);
    EXPECT_TRUE(fs::exists(dir_ / "xdg" / "quillast" / Prefs::kDefaultFileName));
}

TEST_F(PrefsTest, DataDirectoryThatIsAFileIsAClearError) {
    WriteBytes(dir_ / "plainfile", "x");
    try {
        Prefs p(dir_ / "plainfile");
        FAIL() << "opened a store inside a file";
    } catch (const platform::PrefsError& e) {
        EXPECT_NE(std::string(e.what()).find("plainfile"), std::string::npos);
    }
    EXPECT_EQ(ReadBytes(dir_ / "plainfile"), "x");
}

// Unrelated to PrefsError and std::exception, so a handler for either would not swallow it on its
// way out of the commit hook.
struct CrashAtCommit {};

TEST_F(PrefsTest, TransactionCommitsItsWritesTogether) {
    {
        Prefs prefs(dir_);
        prefs.SetString("juice", "100");
        Prefs::Transaction tx(prefs);
        prefs.SetString("juice", "40");
        prefs.SetInt("level", 2);
        {
            // Committing the inner scope leaves the final outcome to the outer one.
            Prefs::Transaction inner(prefs);  // joins the outer one
            prefs.DeleteKey("gone");
            inner.Commit();
        }
        EXPECT_EQ(prefs.GetString("juice"), "40");  // reads see the scope's writes at once
        tx.Commit();
    }
    Prefs again(dir_);
    EXPECT_EQ(again.GetString("juice"), "40");
    EXPECT_EQ(again.GetInt("level"), 2);
}

TEST_F(PrefsTest, CrashBeforeATransactionCommitsKeepsNoneOfItInMemoryOrOnDisk) {
    {
        Prefs prefs(dir_);
        prefs.SetString("juice", "100");
        // The count runs from the opening of the store, not from the installing of the hook:
        // setting juice to 100 was commit 1, so the transaction is commit 2. The hook runs before
        // the commit takes effect, so throwing from it stops the write.
        prefs.SetCommitHook([](long n) {
            if (n == 2) throw CrashAtCommit{};
        });
        try {
            Prefs::Transaction tx(prefs);
            prefs.SetString("juice", "40");
            prefs.SetInt("level", 2);
            tx.Commit();
            ADD_FAILURE() << "the commit should have crashed";
        } catch (const CrashAtCommit&) {
        }
        // The transaction was destroyed while the exception unwound, so its rollback has already
        // restored the values in memory.
        EXPECT_EQ(prefs.GetString("juice"), "100");
        EXPECT_FALSE(prefs.HasKey("level"));
    }
    Prefs again(dir_);
    EXPECT_EQ(again.GetString("juice"), "100");
    EXPECT_FALSE(again.HasKey("level"));
}

TEST_F(PrefsTest, AbandonedInnerScopeRollsBackTheOuterOne) {
    Prefs prefs(dir_);
    prefs.SetInt("level", 1);
    Prefs::Transaction tx(prefs);
    prefs.SetInt("level", 2);
    { Prefs::Transaction inner(prefs); }  // left without a commit
    EXPECT_THROW(tx.Commit(), platform::PrefsError);
    EXPECT_EQ(prefs.GetInt("level"), 1);
    Prefs again(dir_);
    EXPECT_EQ(again.GetInt("level"), 1);
}

TEST_F(PrefsTest, CommitHookCountsPlainSetsAndTransactionsAsOneCommitEach) {
    Prefs prefs(dir_);
    long last = 0;
    prefs.SetCommitHook([&](long n) { last = n; });
    prefs.SetInt("a", 1);
    {
        Prefs::Transaction tx(prefs);
        prefs.SetInt("b", 1);
        prefs.SetInt("c", 1);
        tx.Commit();
    }
    // Setting a is commit 1; b and c share commit 2. Counting each set would give 3 or more.
    EXPECT_EQ(last, 2);
}

TEST(PrefsInMemory, TheRevisionMovesWithEveryChangeAndOnlyThen) {
    Prefs p = Prefs::InMemory();
    Prefs other = Prefs::InMemory();
    // Two new, equally empty stores already differ, so a remembered revision also tells which
    // store it came from.
    EXPECT_NE(p.revision(), other.revision());
    p.SetInt("a", 1);
    auto seen = p.revision();
    p.SetInt("a", 1);  // the same value: nothing changed
    (void)p.GetInt("a");
    (void)p.HasKey("b");
    EXPECT_EQ(p.revision(), seen);
    // These run in order and build on each other: b must exist before it is deleted, and a must
    // still be there for DeleteAll to change anything.
    const std::function<void()> changes[] = {
        [&] { p.SetInt("a", 2); },
        [&] { p.SetString("b", "x"); },
        [&] { p.DeleteKey("b"); },
        [&] { p.DeleteAll(); },
        [&] {
            p.SetInt("a", 3);
            Prefs::Transaction tx(p);
            p.SetInt("a", 4);
            // Overwrites the value the loop took before the call, so the check compares the state
            // after the rollback with the one inside the transaction.
            seen = p.revision();  // the rollback below must move it again
        },
    };
    for (const auto& change : changes) {
        seen = p.revision();
        change();
        EXPECT_NE(p.revision(), seen);
    }
    // Setting 3 was committed by itself before the transaction began, so the rollback undoes only
    // the 4.
    EXPECT_EQ(p.GetInt("a"), 3);
}

TEST(PrefsInMemory, BehavesLikeTheFileStore) {
    Prefs p = Prefs::InMemory();
    p.SetInt("a", 5);
    p.SetString("b", "text");
    EXPECT_EQ(p.GetInt("a"), 5);
    EXPECT_EQ(p.GetFloat("a", 9.0f), 9.0f);
    p.DeleteKey("a");
    EXPECT_FALSE(p.HasKey("a"));
    // An empty path is how a store without a file shows itself.
    EXPECT_TRUE(p.FilePath().empty());
    // Moving hands the contents over; p is not used after this.
    Prefs moved = std::move(p);
    EXPECT_EQ(moved.GetString("b"), "text");
}

}  // namespace
