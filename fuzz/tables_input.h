#pragma once

// One data-table input: the first byte picks the table (the five tuning tables or the unit
// table), the rest is its text. A refusal with a message is an answer; a crash is a fault.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/data_tables.h"
#include "core/double2unit.h"
#include "core/number_text.h"

namespace fuzzing {

inline int LoadTableInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    try {
        switch (data[0] % 6) {
            case 0:
                OrvaneData::ParseTable<OrvaneData::PartnerManager>(text, "data/partner.json");
                break;
            case 1:
                OrvaneData::ParseTable<OrvaneData::SkillManager>(text, "data/skill.json");
                break;
            case 2:
                OrvaneData::ParseTable<OrvaneData::SmithyManager>(text, "data/smithy.json");
                break;
            case 3:
                OrvaneData::ParseTable<OrvaneData::ShopManager>(text, "data/shop.json");
                break;
            case 4:
                OrvaneData::ParseTable<OrvaneData::TaskManager>(text, "data/task.json");
                break;
            default: {
                Tools::UnitTable table;
                Tools::LoadUnitTable(table, text, "Unit.json");
                // A table that loaded is used the way the converter uses it.
                Tools::UnitTable saved = Tools::Double2Unit::unitDataList;
                Tools::Double2Unit::unitDataList = table;
                for (const char* n : {"999", "1234.5", "12345678", "1E+15", "1.79769313486232E+308"})
                    Tools::Double2Unit::D2U(n);
                Tools::Double2Unit::U3D("1.5k");
                Tools::Double2Unit::unitDataList = saved;
                break;
            }
        }
    } catch (const OrvaneData::DataTableError&) {
    } catch (const Tools::UnitTableError&) {
    } catch (const Tools::NumberFormatError&) {
    }
    return 0;
}

}  // namespace fuzzing
