#include "core/double2unit.h"

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/number_text.h"
#include "platform/log.h"
#include "platform/resources.h"

using Tools::DDDD;
using Tools::Double2Unit;
using Tools::NumberText;

namespace {

// A small table, so the expected units stay readable: U1 "k" ... U5 "aa", six entries.
const char* kSixUnits = R"([{"ID":1,"Display":"k"},{"ID":2,"Display":"m"},{"ID":3,"Display":"b"},
                            {"ID":4,"Display":"t"},{"ID":5,"Display":"aa"},{"ID":"6","Display":"ab"}])";
const char* kFourUnits = R"([{"ID":1,"Display":"k"},{"ID":2,"Display":"m"},{"ID":3,"Display":"b"},
                             {"ID":4,"Display":"t"}])";

class Converter : public ::testing::Test {
  protected:
    void SetUp() override { Clear(); }
    void TearDown() override { Clear(); }
    static void Clear() {
        Double2Unit::unitDataList.Clear();
        DDDD::unitDataList.Clear();
    }
    static void Use(const char* json) {
        Clear();
        Tools::LoadUnitTable(Double2Unit::unitDataList, json);
        Tools::LoadUnitTable(DDDD::unitDataList, json);
    }
};

TEST_F(Converter, ExamplesWithSixUnits) {
    Use(kSixUnits);
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"0", "0"},
        {"999", "999"},
        {"12.9", "12"},
        {"999.99", "999"},
        {"1000", "1.00k"},
        {"1234.5", "1.23k"},
        {"1999.9", "2.00k"},
        {"999999", "1000.00k"},  // the unit follows the digit count, not the rounded value
        {"12345678", "12.35m"},
        {"1E+15", "1.00aa"},
        {"1.23456789012346E+17", "123.46aa"},
        {"1.5E-05", "0.00"},
        {"1E-300", "0.00"},
        {"5E+02", "500.00"},  // an exponent below 3 has no unit
    };
    for (const auto& c : cases) EXPECT_EQ(Double2Unit::D2U(c.in), c.out) << c.in;
    EXPECT_EQ(Double2Unit::D2U(static_cast<const char*>(nullptr)), "0");
}

TEST_F(Converter, FourUnitsKeepGrowingInFrontOfTheLargest) {
    Use(kFourUnits);
    // k = min(N - 1, e div 3) = 3: m x 10^(15 - 9) followed by the unit of key 3
    EXPECT_EQ(Double2Unit::D2U("1E+15"), "1000000.00b");
    EXPECT_EQ(Double2Unit::D2U("1E+20"), "100000000000.00b");
    EXPECT_EQ(Double2Unit::D2U("123456789012"), "123.46b");
    EXPECT_EQ(Double2Unit::D2U("12345678901234"), "12345.68b");
}

TEST_F(Converter, EmptyTableShowsPlainNumbers) {
    EXPECT_EQ(Double2Unit::D2U("123456"), "123456");
    EXPECT_EQ(Double2Unit::D2U("123456.75"), "123456");
    EXPECT_EQ(Double2Unit::D2U("1E+20"), "1E+20");
    EXPECT_EQ(Double2Unit::D2U("12.9"), "12");
    EXPECT_EQ(Double2Unit::D2U("1.5E-05"), "1.5E-05");
}

TEST_F(Converter, DdddKeepsTwoDecimalsBelowAThousandAndLogs) {
    Use(kSixUnits);
    platform::LogCapture log;
    EXPECT_EQ(DDDD::D2U("12.9"), "12.90");
    EXPECT_EQ(DDDD::D2U("5"), "5.00");
    EXPECT_EQ(DDDD::D2U("999.99"), "999.99");
    EXPECT_EQ(DDDD::D2U("1234.5"), "1.23k");
    EXPECT_TRUE(log.Contains("12.9....................."));
    EXPECT_FALSE(log.Contains("12.9......................"));  // 21 dots, not 22
    log.Clear();
    EXPECT_EQ(DDDD::D2U("1E+15"), "1.00aa");
    EXPECT_EQ(log.Count(), 0u);  // exponent form writes no line
}

TEST_F(Converter, StatTextKeepsTheDecimalsOfSmallValuesAndTheUnitsOfBigOnes) {
    Use(kSixUnits);
    struct Case {
        double in;
        const char* out;
    } cases[] = {
        {0, "0"},
        {1, "1"},
        {330, "330"},
        {1.26, "1.26"},
        {0.02, "0.02"},
        {static_cast<double>(0.02f) * 100, "2"},  // a float chance in percent
        {static_cast<double>(0.1f), "0.1"},
        {0.1, "0.1"},
        {2.105, "2.11"},  // half up on the number text, as D2U rounds
        {0.0042, "0.0042"},
        {0.00425, "0.0043"},
        {1.5E-05, "0.000015"},
        {1E-09, "0"},     // past six places
        {-0.25, "-0.25"},
        {999.99, "999.99"},
        {999.996, "1.00k"},
        {1234.5, "1.23k"},
        {12345678, "12.35m"},
        {1E+15, "1.00aa"},
    };
    for (const auto& c : cases) EXPECT_EQ(Tools::StatText(c.in), c.out) << NumberText(c.in);
}

TEST_F(Converter, DisposenNumNormalisesLongMantissas) {
    EXPECT_EQ(Double2Unit::DisposenNum("1.5E+20", "E+"), "1.5E+20");
    EXPECT_EQ(Double2Unit::DisposenNum("999.5E+20", "E+"), "999.5E+20");
    EXPECT_EQ(Double2Unit::DisposenNum("1234.5E+3", "E+"), "1.23E+6");
    EXPECT_EQ(Double2Unit::DisposenNum("1234567E+3", "E+"), "1.23E+9");
    // a smaller mantissa means a smaller negative exponent, never a larger one
    EXPECT_EQ(Double2Unit::DisposenNum("1234E-05", "E-"), "1.23E-2");
    // too small an exponent to take the division: left as it is, so the value stays 123.45
    EXPECT_EQ(Double2Unit::DisposenNum("12345E-2", "E-"), "12345E-2");
    EXPECT_EQ(Double2Unit::DisposenNum("1234567E-4", "E-"), "1234.57E-1");
    Use(kSixUnits);
    EXPECT_EQ(Double2Unit::D2U("1234.5E+3"), "1.23m");
    EXPECT_EQ(Double2Unit::D2U("1234E-05"), "0.01");
    EXPECT_EQ(Double2Unit::D2U("12345E-2"), "123.45");
}

TEST_F(Converter, TextsOutsideTheNumberFormNeitherCrashNorWrap) {
    Use(kSixUnits);
    // what the number text writes for a value that ran out of range is shown, not thrown
    EXPECT_EQ(Double2Unit::D2U(NumberText(std::numeric_limits<double>::infinity())), "Infinity");
    EXPECT_EQ(Double2Unit::D2U("NaN"), "NaN");
    EXPECT_EQ(DDDD::D2U("-Infinity"), "-Infinity");
    // an exponent past an int is refused, not wrapped into a small one
    EXPECT_THROW(Double2Unit::D2U("1E+3000000000"), Tools::NumberFormatError);
    EXPECT_THROW(Double2Unit::D2U("1E-3000000000"), Tools::NumberFormatError);
    EXPECT_THROW(Double2Unit::D2U("12x45"), Tools::NumberFormatError);
    // an exponent no double's text has would be shown as that many digits: refused before any
    for (const char* huge : {"1E+999999999", "1.5E+1000", "9E-999999999", "1e999999", "1e99999.5"}) {
        EXPECT_THROW(Double2Unit::D2U(huge), Tools::NumberFormatError) << huge;
        EXPECT_THROW(DDDD::D2U(huge), Tools::NumberFormatError) << huge;
    }
    EXPECT_EQ(Double2Unit::D2U("1E+30"), "1000000000000000.00aa");  // large, but a double's: shown
    EXPECT_EQ(Double2Unit::D2U(NumberText(std::numeric_limits<double>::max())).size(), 299u);
}

TEST_F(Converter, U3DReadsLabelsBack) {
    Use(kSixUnits);
    EXPECT_DOUBLE_EQ(Double2Unit::U3D("12.345k"), 12300);
    EXPECT_DOUBLE_EQ(Double2Unit::U3D("1.00k"), 1000);
    EXPECT_DOUBLE_EQ(Double2Unit::U3D("2.5m"), 2.5e6);
    EXPECT_DOUBLE_EQ(Double2Unit::U3D("123.46aa"), 1.23e17);
    EXPECT_DOUBLE_EQ(Double2Unit::U3D("1.5AA"), 1.5e15);  // units compare without case
    EXPECT_DOUBLE_EQ(Double2Unit::U3D("999"), 1);         // no unit: 1
    EXPECT_THROW(Double2Unit::U3D("zzaa"), Tools::NumberFormatError);
    EXPECT_TRUE(Double2Unit::IsMatch("1.00k", "\\d[k]"));
    EXPECT_FALSE(Double2Unit::IsMatch("1.00aa", "\\d[k]"));
}

TEST_F(Converter, GapInTheUnitTableIsRefusedNamingTheIndex) {
    Use(kFourUnits);
    try {
        Tools::LoadUnitTable(Double2Unit::unitDataList,
                             R"([{"ID":5,"Display":"aa"},{"ID":7,"Display":"ac"}])", "Unit");
        FAIL() << "a table with a gap was accepted";
    } catch (const Tools::UnitTableError& e) {
        EXPECT_NE(std::string(e.what()).find("Unit: unit index 6 is missing"), std::string::npos) << e.what();
    }
    EXPECT_EQ(Double2Unit::unitDataList.Count(), 4u);  // left as it was
    EXPECT_THROW(Tools::LoadUnitTable(Double2Unit::unitDataList, R"([{"ID":5}])"), Tools::UnitTableError);
    EXPECT_THROW(Tools::LoadUnitTable(Double2Unit::unitDataList, "[{"), Tools::UnitTableError);
}

TEST_F(Converter, LoadingTwiceAddsNothing) {
    Use(kSixUnits);
    Tools::LoadUnitTable(Double2Unit::unitDataList, R"([{"ID":1,"Display":"X"},{"ID":6,"Display":"Y"}])");
    EXPECT_EQ(Double2Unit::unitDataList.Count(), 6u);
    EXPECT_EQ(Double2Unit::unitDataList.Get("1"), "k");
}

TEST_F(Converter, MissingResourceKeepsTheTableAndMalformedOneReachesTheCaller) {
    const auto root =
        std::filesystem::temp_directory_path() / ("quillast-core-unit-" + std::to_string(::getpid()));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    {
        platform::Resources none(root);
        Use(kFourUnits);
        platform::LogCapture log;
        Double2Unit::GetUnitJson(none);
        DDDD::GetUnitJson(none);
        // named once, though both converters looked for it
        ASSERT_EQ(log.Count(), 1u);
        EXPECT_NE(log.Lines()[0].find((root / "Unit.json").string()), std::string::npos) << log.Lines()[0];
        EXPECT_EQ(Double2Unit::unitDataList.Count(), 4u);
        EXPECT_EQ(Double2Unit::D2U("12345678"), "12.35m");
        Clear();
        DDDD::GetUnitJson(none);
        EXPECT_EQ(DDDD::unitDataList.Count(), 0u);
        EXPECT_EQ(Double2Unit::D2U("1E+20"), "1E+20");
    }
    // a JSON error reaches the caller naming the file, for bad syntax and for a number no double holds
    for (const char* text : {R"([{"ID": 1, "Display": "k"},)", R"([{"ID": 1e400, "Display": "k"}])"}) {
        std::ofstream(root / "Unit.json") << text;
        platform::Resources broken(root);
        try {
            Double2Unit::GetUnitJson(broken);
            ADD_FAILURE() << "accepted " << text;
        } catch (const Tools::UnitTableError& e) {
            EXPECT_NE(std::string(e.what()).find((root / "Unit.json").string() + ": not valid JSON"),
                      std::string::npos)
                << e.what();
        }
        EXPECT_EQ(Double2Unit::unitDataList.Count(), 0u);
    }
    std::filesystem::remove_all(root);
}

TEST_F(Converter, ShippedUnitResourceCoversEveryFiniteDouble) {
    platform::Resources resources;
    Double2Unit::GetUnitJson(resources);
    DDDD::GetUnitJson(resources);
    ASSERT_GE(Double2Unit::unitDataList.Count(), 103u);
    EXPECT_EQ(Double2Unit::unitDataList.Get("1"), "k");
    EXPECT_EQ(Double2Unit::unitDataList.Get("2"), "m");
    EXPECT_EQ(Double2Unit::unitDataList.Get("3"), "b");
    EXPECT_EQ(Double2Unit::unitDataList.Get("4"), "t");
    for (const auto& [key, unit] : Double2Unit::unitDataList.Entries()) {
        if (std::stoi(key) > 4) {
            EXPECT_EQ(unit.size(), 2u) << key;
            EXPECT_NE(unit[0], 'k');
            EXPECT_NE(unit[0], 'm');
            EXPECT_NE(unit[0], 'b');
            EXPECT_NE(unit[0], 't');
        }
    }
    // every power of ten shows with at most three integer digits and reads back
    for (int p = 3; p <= 308; ++p) {
        const double v = 1.5 * std::pow(10.0, p);
        if (!std::isfinite(v)) break;
        const std::string label = Double2Unit::D2U(NumberText(v));
        EXPECT_EQ(label.find('E'), std::string::npos) << label;
        EXPECT_LE(label.find('.'), 3u) << label;
        EXPECT_NEAR(Double2Unit::U3D(label) / v, 1.0, 1e-9) << label;
    }
    EXPECT_EQ(Double2Unit::D2U(NumberText(std::numeric_limits<double>::max())), "179.77et");
    // read back past the largest double it is infinity, not 0
    EXPECT_DOUBLE_EQ(Double2Unit::U3D("179et"), 1.79e308);
    EXPECT_EQ(Double2Unit::U3D("999.99et"), std::numeric_limits<double>::infinity());
    // loading again changes nothing
    Double2Unit::GetUnitJson(resources);
    EXPECT_EQ(Double2Unit::unitDataList.Count(), 103u);
}

}  // namespace
