// The rebirth, tavern and smithy behaviours and their handlers.

#include "platform/registry.h"
#include "village/bar_control.h"
#include "village/progress_common.h"
#include "village/rebirth.h"
#include "village/smithy_control.h"

// Each string is the full name by which a handler is looked up, so its spelling is part of the
// contract. Renaming a C++ method is harmless here, but changing a string cuts off whatever calls
// it by that name.
void RegisterProgress(platform::Registry& r) {
    r.Behaviour<Rebirth>("Rebirth");
    // The rebirth handlers keep the GameManager prefix although the methods belong to Rebirth,
    // which sits on the battle controller's node.
    r.Handler("GameManager.ZhuanShengOpen", &Rebirth::ZhuanShengOpen);
    r.Handler("GameManager.ZhuanShengButton", &Rebirth::ZhuanShengButton);
    r.Handler("GameManager.ZhuanShengClose", &Rebirth::ZhuanShengClose);

    r.Behaviour<BarControl>("BarControl");
    r.Handler("BarControl.BarOpen", &BarControl::BarOpen);
    r.Handler("BarControl.BarClose", &BarControl::BarClose);
    r.Handler("BarControl.BarUplevel", &BarControl::BarUplevel);
    r.Handler("BarControl.MissionBegin", &BarControl::MissionBegin);
    r.Handler("BarControl.ChooseFriendToMission", &BarControl::ChooseFriendToMission);
    r.Handler("BarControl.ChooseClose", &BarControl::ChooseClose);
    r.Handler("BarControl.MissonComplete", &BarControl::MissonComplete);
    r.Handler("BarControl.MissionQuicklyComplete", &BarControl::MissionQuicklyComplete);
    r.Handler("BarControl.QuiacklyComplete", &BarControl::QuiacklyComplete);

    r.Behaviour<SmithyControl>("SmithyControl");
    r.Handler("SmithyControl.SmithyOpen", &SmithyControl::SmithyOpen);
    r.Handler("SmithyControl.SmithyPanleUpLevel", &SmithyControl::SmithyPanleUpLevel);
    // This one levels a single piece for ore, while SmithyPanleUpLevel above raises the smithy
    // itself for gold.
    r.Handler("SmithyControl.equipmentUpLevel", &SmithyControl::equipmentUpLevel);
    r.Handler("SmithyControl.SmithyPanelClose", &SmithyControl::SmithyPanelClose);
}
