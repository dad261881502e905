/*
 * Makes GameSet and its click handlers available by name. Scene files refer to these strings, so a
 * method may be renamed freely, but changing its string cuts off the scenes that use it.
 */
#include "settings/register.h"

#include "platform/registry.h"
#include "settings/game_set.h"

void RegisterSettings(platform::Registry& r) {
    r.Behaviour<GameSet>("GameSet");
    r.Handler("GameSet.GameSetOpen", &GameSet::GameSetOpen);
    r.Handler("GameSet.GameSetClose", &GameSet::GameSetClose);
    r.Handler("GameSet.MusicClickOne", &GameSet::MusicClickOne);
    r.Handler("GameSet.MusicClickTwo", &GameSet::MusicClickTwo);
    r.Handler("GameSet.PlayPanelOpen", &GameSet::PlayPanelOpen);
    r.Handler("GameSet.PlayPanelClose", &GameSet::PlayPanelClose);
    // Bound to HeadToggleChanged, not to the method of the same name: the scene passes text, and
    // the wrapper turns "1" into true before calling PlayHeadImageClick.
    r.Handler("GameSet.PlayHeadImageClick", &GameSet::HeadToggleChanged);
    r.Handler("GameSet.FrameRateClick", &GameSet::FrameRateClick);
    r.Handler("GameSet.SaveExport", &GameSet::SaveExport);
    r.Handler("GameSet.ReducedMotionClick", &GameSet::ReducedMotionClick);
    r.Handler("GameSet.TextSizeClick", &GameSet::TextSizeClick);
    r.Handler("GameSet.SaveImport", &GameSet::SaveImport);
    r.Handler("GameSet.BackupRestore", &GameSet::BackupRestore);
    r.Handler("GameSet.CloudOpen", &GameSet::CloudOpen);
    r.Handler("GameSet.CloudClose", &GameSet::CloudClose);
    r.Handler("GameSet.CloudUpload", &GameSet::CloudUpload);
    r.Handler("GameSet.CloudRestore", &GameSet::CloudRestore);
}
