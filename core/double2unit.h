#pragma once

// The display converter: number text to a short label such as "12.35m". Double2Unit serves every
// number on screen; DDDD only the village percentage, which keeps two decimals below a thousand.

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {
class Resources;
}

namespace Tools {

// A unit resource the converter cannot use (a gap in its indices, a row without "ID" or
// "Display"). The message names the resource and the row or index.
class UnitTableError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Unit index ("1" for thousands, "2" for millions, ...) to the suffix shown; keeps the order in
// which keys were added, which U3D walks.
class UnitTable {
  public:
    std::size_t Count() const { return entries_.size(); }
    bool Contains(std::string_view key) const { return index_.find(key) != index_.end(); }
    // "" when absent.
    const std::string& Get(std::string_view key) const;
    const std::vector<std::pair<std::string, std::string>>& Entries() const { return entries_; }
    // Adds the pair unless the key is already there.
    void Add(std::string key, std::string value);
    void Clear();

  private:
    std::vector<std::pair<std::string, std::string>> entries_;
    std::map<std::string, std::size_t, std::less<>> index_;
};

// Merges the unit resource text (a JSON array of {"ID", "Display"}) into table. The merged table
// must hold every index from 1 to its size - 1; otherwise it is refused with UnitTableError naming
// the first missing index and the table is left as it was. source names the resource in messages.
// A JSON error is passed on as UnitTableError naming source.
void LoadUnitTable(UnitTable& table, std::string_view jsonText, std::string_view source = "Unit");
// Loads the resource "Unit" into table; no resource leaves the table as it is (and is logged once).
void LoadUnitResource(UnitTable& table, platform::Resources& resources);

class Double2Unit {
  public:
    static UnitTable unitDataList;

    // Loads the resource "Unit" (from the running engine's resources, else the assets folder).
    static void GetUnitJson();
    static void GetUnitJson(platform::Resources& resources);

    // Display text of number text (or of an int's digits). nullptr counts as "0".
    static std::string D2U(std::string_view num);
    static std::string D2U(const char* num) { return D2U(std::string_view(num ? num : "0")); }
    // Reads a display text back into a number; throws NumberFormatError when its number part
    // does not parse.
    static double U3D(std::string_view unitStr);
    static std::string DisposenNum(std::string_view num, std::string_view splitStr);
    static bool IsMatch(std::string_view input, std::string_view regex);
};

// The text of a stat or of a gain, which may be small or fractional (a critical factor of 1.26,
// a chance of 0.02, a gain of 0.1 per level): below a thousand the value with up to two decimals,
// trailing zeros dropped, and a value too small for two decimals keeps two significant digits,
// so a gain that is not zero never reads 0. From a thousand on, the same text as D2U.
std::string StatText(double value);

class DDDD {
  public:
    static UnitTable unitDataList;

    static void GetUnitJson();
    static void GetUnitJson(platform::Resources& resources);

    static std::string D2U(std::string_view num);
    static std::string D2U(const char* num) { return D2U(std::string_view(num ? num : "0")); }
    static double U3D(std::string_view unitStr);
    static std::string DisposenNum(std::string_view num, std::string_view splitStr);
    static bool IsMatch(std::string_view input, std::string_view regex);
};

}  // namespace Tools
