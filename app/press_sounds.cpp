/*
 * Decides which sound a press makes by pairing handler names, written as "Class.Method", with clip
 * names. The pairs sit in a constant table built at compile time, and RegisterPressSounds hands
 * them to a platform::Registry one by one. Nothing is played here, and no state is kept. The names
 * are plain strings that the compiler cannot check against the handlers, so renaming a handler
 * means changing its row as well, and the unusual spellings in the table have to stay as the
 * handlers have them.
 */
#include "app/press_sounds.h"

#include <string_view>
#include <utility>

#include "platform/registry.h"

namespace app {

namespace {

// Clips under assets/sounds. A control may name its own sound in the scene file instead.
constexpr std::string_view kClick = "button_click";
// For presses that hand something over, such as the sign-in gift, a completed mission or a
// confirmed purchase. Opening the panel that leads there still clicks: ShopControl.LimiteAwardOpen
// uses kClick, ShopControl.FreeGiftGet this one.
constexpr std::string_view kReward = "reward_get";
// Rows with this value are not left out of the registration: the handler is passed on with an
// empty clip name, which records that its silence here is a choice. GameManager.HeroUp is one of
// them; giving it kClick would add a click to the sound it plays itself.
constexpr std::string_view kOwnSound = "";  // the handler plays its own (level-up, need more, ...)

// Every handler a scene binds to a press, and what the press sounds like. Moving about (opening,
// closing, choosing) clicks; taking a reward plays the reward sound; purchases that speak for
// themselves (their level-up or need-more sound) add none.
constexpr std::pair<std::string_view, std::string_view> kPressSounds[] = {
    // battle
    {"GameManager.HeroUp", kOwnSound},
    {"GameManager.UpLevelNumControl", kClick},
    {"GameManager.FriendUpLevelControl", kClick},
    {"GameManager.HeroFriendPanelUp", kClick},
    {"GameManager.HeroFriendPanelDown", kClick},
    {"GameManager.ChallengeBossButton", kClick},
    {"GameManager.ChallengeBossGiveUp", kClick},
    {"GameManager.IsDragChange", kClick},
    // village, sign-in, rebirth, tavern, smithy
    {"GameManager.VillageOpen", kOwnSound},
    {"GameManager.VillageClose", kClick},
    {"GameManager.UpLevelPanelOpen", kOwnSound},
    {"GameManager.AltarOpen", kOwnSound},
    {"GameManager.UpLevelPanleClose", kClick},
    {"GameManager.BuildUpLevelButton", kOwnSound},
    {"GameManager.QianDaoComfirm", kReward},
    {"DailySignIn.Close", kClick},
    {"GameManager.ZhuanShengOpen", kClick},
    {"GameManager.ZhuanShengClose", kClick},
    {"GameManager.ZhuanShengButton", kReward},
    {"BarControl.BarOpen", kClick},
    {"BarControl.BarClose", kClick},
    {"BarControl.BarUplevel", kClick},
    {"BarControl.MissionBegin", kClick},
    {"BarControl.ChooseFriendToMission", kClick},
    {"BarControl.ChooseClose", kClick},
    {"BarControl.MissonComplete", kReward},
    {"BarControl.MissionQuicklyComplete", kClick},
    {"SmithyControl.SmithyOpen", kClick},
    {"SmithyControl.SmithyPanelClose", kClick},
    {"SmithyControl.SmithyPanleUpLevel", kClick},
    {"SmithyControl.equipmentUpLevel", kClick},
    // partners, skills, the elf's box
    {"Friend.FriendUnlock", kClick},
    {"Friend.FriendUp", kClick},
    {"SkillControl.SkillUnlock", kClick},
    {"SkillControl.SkillUpLevelButton", kClick},
    {"SkillControl.SkillClick", kOwnSound},
    {"RewardBox.OfferClose", kClick},
    // shop, gifts, offers
    {"ShopControl.OpenShop", kClick},
    {"ShopControl.ClosePanel", kClick},
    {"ShopControl.LimiteAwardOpen", kClick},
    {"ShopControl.LimiteButtonPanelControl", kClick},
    {"ShopControl.EveryDayConfirm", kReward},
    {"ShopControl.OutlineClick", kReward},
    {"ShopControl.FreeGiftGet", kReward},
    {"ShopControl.NewHandOpen", kClick},
    {"ADAndMoney.BuyRequest", kClick},
    {"PurchaseConfirm.Confirm", kReward},
    {"PurchaseConfirm.Cancel", kClick},
    // leaderboard and settings
    {"GameRange.RangePanelOpen", kClick},
    {"GameRange.RangePanelClose", kClick},
    {"GameSet.GameSetOpen", kClick},
    {"GameSet.GameSetClose", kClick},
    {"GameSet.MusicClickOne", kClick},
    {"GameSet.MusicClickTwo", kClick},
    {"GameSet.FrameRateClick", kClick},
    {"GameSet.ReducedMotionClick", kClick},
    {"GameSet.TextSizeClick", kClick},
    {"GameSet.PlayPanelOpen", kClick},
    {"GameSet.PlayPanelClose", kClick},
    {"GameSet.PlayHeadImageClick", kClick},
    {"GameSet.BackupRestore", kClick},
    {"GameSet.SaveExport", kClick},
    {"GameSet.SaveImport", kClick},
    {"GameSet.CloudOpen", kClick},
    {"GameSet.CloudClose", kClick},
    {"GameSet.CloudUpload", kClick},
    {"GameSet.CloudRestore", kClick},
    // title, comic and lessons
    {"NewHandTeacher.GameBegin", kClick},
    {"NewHandTeacher.CartoonChange", kClick},
    {"NewHandTeacher.CartoonClose", kClick},
    {"NewHandTeacher.NameInputConfirm", kClick},
    {"NewHandTeacher.SkipTutorial", kClick},
    {"NewHandTeacher.KeepTutorial", kClick},
    {"NewHandTeacher.TalkObjClose", kClick},
    {"NewHandTeacher.TeacherTFChange", kClick},
    {"NewHandTeacher.TeacherPanelOneChange", kClick},
    {"NewHandTeacher.TeacherPanelTwoChange", kClick},
    {"NewHandTeacher.ThreeButtonClick", kClick},
    {"NewHandTeacher.ThreeButton2", kClick},
    {"NewHandTeacher.FourButtonClick", kClick},
    {"NewHandTeacher.VillageNextButtonClick0", kClick},
    {"NewHandTeacher.VillageNextButtonClick1", kClick},
    {"NewHandTeacher.VillageNextButtonClick2", kClick},
    {"NewHandTeacher.VillageNextButtonClick3", kClick},
    {"NewHandTeacher.ZhuanshengButtonClick", kClick},
    {"NewHandTeacher.NumLevelUnlock", kClick},
};

}  // namespace

// Adds to the registry passed in and holds on to nothing, so each registry that should know these
// sounds needs its own call.
void RegisterPressSounds(platform::Registry& r) {
    // The table holds string_views, and std::string is built from those only explicitly, hence the
    // two conversions. Rows are passed on in table order with no check for duplicates, so keep one
    // row per handler.
    for (const auto& [handler, clip] : kPressSounds) r.PressSound(std::string(handler), std::string(clip));
}

}  // namespace app
