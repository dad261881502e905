// The entry points that reach the running engine; kept apart so that code which passes its own
// store or resources does not need an engine.
#include "core/attribute.h"
#include "core/double2unit.h"
#include "platform/ads.h"
#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/engine.h"
#include "platform/resources.h"

void Attribute::AttributeRead() {
    AttributeRead(platform::Engine::Current().prefs());
}

namespace Tools {
namespace {

// Fills table from the running engine's resources, or from a Resources object of its own when
// CurrentOrNull gives null, so unit labels load without an engine too.
void LoadFromCurrent(UnitTable& table) {
    if (platform::Engine* e = platform::Engine::CurrentOrNull()) {
        LoadUnitResource(table, e->resources());
        return;
    }
    platform::Resources resources;
    LoadUnitResource(table, resources);
}

}  // namespace

// Double2Unit and DDDD each hold their own unitDataList, so loading one leaves the other as it
// was.
void Double2Unit::GetUnitJson() {
    LoadFromCurrent(unitDataList);
}
void DDDD::GetUnitJson() {
    LoadFromCurrent(unitDataList);
}

}  // namespace Tools

#include "core/data_tables.h"

namespace OrvaneData {

template <typename Table>
std::shared_ptr<const Table> LoadTable(std::string_view resourcePath) {
    if (platform::Engine* e = platform::Engine::CurrentOrNull())
        return LoadTable<Table>(e->resources(), resourcePath);
    // A static inside a template: one object for each Table type, built on that type's first call
    // without an engine and kept for later ones.
    static platform::Resources assets;
    return LoadTable<Table>(assets, resourcePath);
}

// The template body lives in this .cpp, so the path-only LoadTable links for the types
// instantiated here; a new table type needs its own line.
template std::shared_ptr<const PartnerManager> LoadTable<PartnerManager>(std::string_view);
template std::shared_ptr<const SkillManager> LoadTable<SkillManager>(std::string_view);
template std::shared_ptr<const SmithyManager> LoadTable<SmithyManager>(std::string_view);
template std::shared_ptr<const ShopManager> LoadTable<ShopManager>(std::string_view);
template std::shared_ptr<const TaskManager> LoadTable<TaskManager>(std::string_view);

}  // namespace OrvaneData
