/*
 * Turns the JSON text of a tuning table into typed records and shares the result between callers.
 * LoadTable looks in a cache guarded by a mutex; on a miss it loads the text and hands it to
 * ParseTable, which checks the outer shape, then fills the records through a RowReader. CheckExtra
 * runs last, on the complete table, for rules that go beyond field types. The first fault throws
 * DataTableError, so a table is cached only after it has passed every check.
 */
#include "core/data_tables.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <typeinfo>

#include <nlohmann/json.hpp>

#include "platform/resources.h"

namespace OrvaneData {
namespace {

using nlohmann::json;

// Reads one record's members, remembering which it used so a misspelt member is caught too.
class RowReader {
  public:
    RowReader(const json& row, const std::string& file, std::size_t index)
        : row_(row), file_(file), index_(index) {}

    // Only JSON integers pass: 2.0 is a float to the parser and is refused, and so is 3000000000,
    // which exceeds 2147483647.
    void Read(const char* name, int& out) {
        const json& v = Member(name);
        // A large unsigned number would wrap to a small one as long long; test it as unsigned.
        const bool fits = v.is_number_unsigned()
                              ? v.get<unsigned long long>() <=
                                    static_cast<unsigned long long>(std::numeric_limits<int>::max())
                              : v.is_number_integer() &&
                                    v.get<long long>() >= std::numeric_limits<int>::min() &&
                                    v.get<long long>() <= std::numeric_limits<int>::max();
        if (!fits) {
            Fail(name, "must be a whole number (32-bit), found " + Found(v));
        }
        out = v.get<int>();
    }
    void Read(const char* name, float& out) {
        const json& v = Member(name);
        if (!v.is_number()) Fail(name, "must be a number, found " + Found(v));
        const double d = v.get<double>();
        // Tested before the cast, because converting a double outside the float range is undefined
        // behaviour. 1e39 is refused here, while a very small value passes and may round to 0.
        if (d > std::numeric_limits<float>::max() || d < -std::numeric_limits<float>::max()) {
            Fail(name, "is beyond the range of a float");
        }
        out = static_cast<float>(d);
    }
    void Read(const char* name, double& out) {
        const json& v = Member(name);
        if (!v.is_number()) Fail(name, "must be a number, found " + Found(v));
        out = v.get<double>();
    }
    void Read(const char* name, std::string& out) {
        const json& v = Member(name);
        if (!v.is_string()) Fail(name, "must be a string, found " + Found(v));
        out = v.get<std::string>();
    }
    // Must run after every Read of the row: it compares the row's keys with the names Member has
    // collected, so a field not yet read would be reported as unknown.
    void Done() {
        for (auto it = row_.begin(); it != row_.end(); ++it) {
            if (!used_.count(it.key())) Fail(it.key().c_str(), "is not a field of this table");
        }
    }

  private:
    // The name is recorded before the lookup. Fail never returns, so the iterator is dereferenced
    // only when the member exists; the reference points into the parsed document.
    const json& Member(const char* name) {
        used_.insert(name);
        auto it = row_.find(name);
        if (it == row_.end()) Fail(name, "is missing");
        return *it;
    }
    static std::string Found(const json& v) {
        if (v.is_number_float()) return "the number " + v.dump();
        return std::string(v.type_name()) + " " + v.dump();
    }
    [[noreturn]] void Fail(const char* field, const std::string& what) const {
        throw DataTableError(file_ + ": row " + std::to_string(index_) + ", field \"" + field + "\" " + what);
    }

    // Both are references, so the parsed document and the file name must outlive the reader.
    // ParseTable makes a new reader for each row, which also starts used_ empty.
    const json& row_;
    const std::string& file_;
    std::size_t index_;
    std::set<std::string, std::less<>> used_;
};

// Shop records are found by id, so every id of the shop must be there exactly once.
void CheckShopIds(const ShopManager& t, const std::string& file) {
    // Maps each id to the row that first used it, for the message. ParseTable has already fixed
    // the row count at 20, so 20 different ids within 1 to 20 leave none missing, and no separate
    // search for gaps is needed.
    std::map<int, std::size_t> seen;
    for (std::size_t i = 0; i < t.shopArray.size(); ++i) {
        const int id = t.shopArray[i].id;
        if (id < kFirstShopId || id > kLastShopId) {
            throw DataTableError(file + ": row " + std::to_string(i) + ", field \"id\" is " +
                                 std::to_string(id) + ", outside the shop ids " +
                                 std::to_string(kFirstShopId) + " to " + std::to_string(kLastShopId));
        }
        if (auto it = seen.find(id); it != seen.end()) {
            throw DataTableError(file + ": row " + std::to_string(i) + ", field \"id\" repeats id " +
                                 std::to_string(id) + " of row " + std::to_string(it->second));
        }
        seen.emplace(id, i);
    }
}

// Equipment numbers the smithy multiplies and raises to powers: a price, a level cap or a
// factor that is not a plain positive number would make a free, endless or zeroing piece.
void CheckSmithyRows(const SmithyManager& t, const std::string& file) {
    auto fail = [&](std::size_t i, const char* field, const std::string& what) {
        throw DataTableError(file + ": row " + std::to_string(i) + ", field \"" + field + "\" " + what);
    };
    for (std::size_t i = 0; i < t.smithyArray.size(); ++i) {
        const Smithy& r = t.smithyArray[i];
        // The finite test is needed beside the comparison: NaN < 0 is false, so a NaN would
        // otherwise pass.
        if (!std::isfinite(r.upgradeCost) || r.upgradeCost < 0) fail(i, "upgradeCost", "must be 0 or more");
        if (!std::isfinite(r.cost) || r.cost < 0) fail(i, "cost", "must be 0 or more");
        if (!std::isfinite(r.costRate) || r.costRate <= 0) fail(i, "costRate", "must be above 0");
        if (r.maxLevel < 1) fail(i, "maxLevel", "must be 1 or more");
        if (!std::isfinite(r.bonusValue)) fail(i, "bonusValue", "must be a number");
        // Zero and negative bonuses are refused only for calculateType 2; a bonusValue of 0 with
        // calculateType 1 passes.
        if (r.calculateType == 2 && r.bonusValue <= 0)
            fail(i, "bonusValue", "must be above 0 for a factor (calculateType 2)");
    }
}

// Default for tables without further rules. A specialization has to be declared before ParseTable
// is instantiated for its table, so new ones belong here, above the instantiations at the end.
template <typename Table>
void CheckExtra(const Table&, const std::string&) {}
template <>
void CheckExtra<SmithyManager>(const SmithyManager& t, const std::string& file) {
    CheckSmithyRows(t, file);
}
template <>
void CheckExtra<ShopManager>(const ShopManager& t, const std::string& file) {
    CheckShopIds(t, file);
}

// The cast to unsigned char matters because tolower is undefined for negative char values other
// than EOF.
std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::mutex gCacheMutex;
// Holds tables of different types as const void; each shared_ptr still destroys its table as the
// type it was made with. Access only with gCacheMutex held.
std::map<std::string, std::shared_ptr<const void>> gCache;

}  // namespace

std::string TableFile(std::string_view resourcePath) {
    return "data/" + Lower(resourcePath) + ".json";
}

template <typename Table>
Table ParseTable(std::string_view jsonText, std::string_view fileName) {
    const std::string file(fileName);
    json doc;
    try {
        doc = json::parse(jsonText);
    } catch (const json::exception& e) {  // syntax, and numbers beyond a double
        throw DataTableError(file + ": not valid JSON (" + e.what() + ")");
    }
    if (!doc.is_object())
        throw DataTableError(file + ": must be an object with the field \"" + Table::kRowsField + "\"");
    auto arr = doc.find(Table::kRowsField);
    if (arr == doc.end()) throw DataTableError(file + ": field \"" + Table::kRowsField + "\" is missing");
    if (!arr->is_array())
        throw DataTableError(file + ": field \"" + Table::kRowsField + "\" must be an array");
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        if (it.key() != Table::kRowsField)
            throw DataTableError(file + ": field \"" + it.key() + "\" is not part of this table");
    }
    // The count must match exactly, so surplus rows are refused as well as missing ones.
    if (arr->size() != static_cast<std::size_t>(Table::kRowCount)) {
        throw DataTableError(file + ": has " + std::to_string(arr->size()) + " rows, the game needs " +
                             std::to_string(Table::kRowCount));
    }
    Table table;
    auto& rows = table.rows();
    using Record = typename std::remove_reference_t<decltype(rows)>::value_type;
    rows.resize(arr->size());
    for (std::size_t i = 0; i < arr->size(); ++i) {
        const json& row = (*arr)[i];
        if (!row.is_object())
            throw DataTableError(file + ": row " + std::to_string(i) + " must be an object");
        RowReader reader(row, file, i);
        // Fields calls the lambda once for each declared field, and the member's type selects the
        // Read overload. A field of a new type therefore needs its own overload.
        Record::Fields(rows[i], [&](const char* name, auto& value) { reader.Read(name, value); });
        reader.Done();
    }
    CheckExtra(table, file);
    return table;
}

template <typename Table>
std::shared_ptr<const Table> LoadTable(platform::Resources& resources, std::string_view resourcePath) {
    const std::string file = TableFile(resourcePath);
    // The type is part of the key: the same file asked for as another table is parsed (and
    // refused) as that table, never handed out as the one cached.
    const std::string cacheKey = resources.Root().string() + "|" + file + "|" + typeid(Table).name();
    // Held through loading and parsing, so simultaneous requests for one table parse it once.
    // Nothing called below may lock this mutex again, as std::mutex is not recursive.
    std::lock_guard lock(gCacheMutex);
    if (auto it = gCache.find(cacheKey); it != gCache.end()) {
        return std::static_pointer_cast<const Table>(it->second);
    }
    // The 5 must match the ending TableFile adds: "data/shop.json" has 14 characters and leaves
    // "data/shop".
    const std::string stem = file.substr(0, file.size() - 5);  // without ".json"
    auto text = resources.LoadText(stem);
    if (!text) throw DataTableError(file + ": missing (looked under " + resources.Root().string() + ")");
    auto table = std::make_shared<const Table>(ParseTable<Table>(*text, file));
    // Reached only when parsing succeeded; after a failure there is no entry, and the next call
    // reads the file again.
    gCache.emplace(cacheKey, table);
    return table;
}

void ClearTableCache() {
    std::lock_guard lock(gCacheMutex);
    // Drops only the cache's share. Tables that callers still hold stay alive, and a later load
    // creates a separate object beside them.
    gCache.clear();
}

// Returns a position, not an id. 0 is also the answer for an id in the first row, so a caller that
// must tell a miss apart has to compare that record's id.
int ShopIndexOf(const ShopManager& table, int id) {
    for (std::size_t i = 0; i < table.shopArray.size(); ++i) {
        if (table.shopArray[i].id == id) return static_cast<int>(i);
    }
    return 0;
}

// The template bodies are in this source file, so other files can link only against the types
// instantiated here; a new table type needs its own line.
#define ORVANE_TABLE(T)                                           \
    template T ParseTable<T>(std::string_view, std::string_view); \
    template std::shared_ptr<const T> LoadTable<T>(platform::Resources&, std::string_view);
ORVANE_TABLE(PartnerManager)
ORVANE_TABLE(SkillManager)
ORVANE_TABLE(SmithyManager)
ORVANE_TABLE(ShopManager)
ORVANE_TABLE(TaskManager)
#undef ORVANE_TABLE

void LoadAllTables() {
    // A throw skips the remaining tables, so with several broken files only the first in this
    // order is reported.
    LoadTable<PartnerManager>("Partner");
    LoadTable<SkillManager>("Skill");
    LoadTable<SmithyManager>("Smithy");
    LoadTable<ShopManager>("Shop");
    LoadTable<TaskManager>("Task");
}

}  // namespace OrvaneData
