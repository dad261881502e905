// The entry points that reach the running engine; kept apart so that code which passes its own
// store or resources does not need an engine.
#include "core/attribute.h"
#include "core/double2unit.h"
#include "platform/engine.h"
#include "platform/resources.h"

void Attribute::AttributeRead() { AttributeRead(platform::Engine::Current().prefs()); }

namespace Tools {
namespace {

void LoadFromCurrent(UnitTable& table) {
    if (platform::Engine* e = platform::Engine::CurrentOrNull()) {
        LoadUnitResource(table, e->resources());
        return;
    }
    platform::Resources resources;
    LoadUnitResource(table, resources);
}

}  // namespace

void Double2Unit::GetUnitJson() { LoadFromCurrent(unitDataList); }
void DDDD::GetUnitJson() { LoadFromCurrent(unitDataList); }

}  // namespace Tools
