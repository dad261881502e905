#pragma once

// What the game and its server say to each other, written once: the routes, the record fields of
// request bodies and replies, their limits and the reply codes. Used by the client (online/) and
// by the server (server/), neither of which includes the other.
#include <cstddef>
#include <cstdint>

namespace wire {

// Routes.
inline constexpr const char* kGateEntry = "gate.gateHandler.queryEntry";
inline constexpr const char* kConnectorEnter = "connector.entryHandler.enter";
inline constexpr const char* kGetServerTime = "user.userHandler.getServerTime";
inline constexpr const char* kGetOne = "user.userHandler.getOne";
inline constexpr const char* kGetOneCustom = "user.userHandler.getOneCustom";
inline constexpr const char* kGetTop = "user.userHandler.getTop";
inline constexpr const char* kInsert = "user.userHandler.insert";
inline constexpr const char* kUpdateResourceANum = "user.userHandler.updateResourceANum";
inline constexpr const char* kUpdateResourceBNum = "user.userHandler.updateResourceBNum";
inline constexpr const char* kUpdateDamage = "user.userHandler.updateDamage";
inline constexpr const char* kUpdateGrade = "user.userHandler.updateGrade";
inline constexpr const char* kUpdateHistroyLevel = "user.userHandler.updateHistroyLevel";
inline constexpr const char* kUpdateHistroyLevelTime = "user.userHandler.updateHistroyLevelTime";
inline constexpr const char* kUpdateImgIndex = "user.userHandler.updateImgIndex";
inline constexpr const char* kUpdateNewBraveId = "user.userHandler.updateNewBraveId";
inline constexpr const char* kUpdateAll = "user.userHandler.updateAll";
// Cloud save, beside the game's own routes: a record's save uploaded under its token, a restore
// code made for it, and the newest save fetched with that code on another device.
inline constexpr const char* kUploadSave = "user.userHandler.uploadSave";
inline constexpr const char* kRestoreCode = "user.userHandler.restoreCode";
inline constexpr const char* kRestoreSave = "user.userHandler.restoreSave";
// Pushed by the server.
inline constexpr const char* kOnLeave = "onLeave";

// Every route a client may request, in the order the server numbers them for route compression.
inline constexpr const char* kRequestRoutes[] = {
    kConnectorEnter,     kGateEntry,          kGetServerTime,          kGetOne,
    kGetOneCustom,       kGetTop,             kInsert,                 kUpdateResourceANum,
    kUpdateResourceBNum, kUpdateDamage,       kUpdateGrade,            kUpdateHistroyLevel,
    kUpdateHistroyLevelTime, kUpdateImgIndex, kUpdateNewBraveId,       kUpdateAll,
    kUploadSave,         kRestoreCode,        kRestoreSave,
};

// Request body fields.
inline constexpr const char* kUsername = "username";
inline constexpr const char* kRid = "rid";
inline constexpr const char* kBraveId = "braveId";
inline constexpr const char* kId = "id";
inline constexpr const char* kToken = "token";
inline constexpr const char* kResourceANum = "resourceANum";
inline constexpr const char* kResourceBNum = "resourceBNum";
inline constexpr const char* kDamage = "damage";
inline constexpr const char* kGrade = "grade";
inline constexpr const char* kHistroyLevel = "histroyLevel";
inline constexpr const char* kHistroyLevelTime = "histroyLevelTime";
inline constexpr const char* kImgIndex = "imgIndex";
inline constexpr const char* kLimit = "limit";
inline constexpr const char* kSave = "save";        // a save's export text
inline constexpr const char* kSavedAt = "savedAt";  // when the save was made, ms since 1970
inline constexpr const char* kRestore = "code";     // a restore code

// Reply fields: the envelope, then a record row as the leaderboard reads it, then the rest of a
// player's own record.
inline constexpr const char* kCode = "code";
inline constexpr const char* kMsg = "msg";
inline constexpr const char* kResult = "result";
inline constexpr const char* kRowBraveId = "brave_id";
inline constexpr const char* kRowHistroyLevel = "histroy_level";
inline constexpr const char* kRowImgIndex = "img_index";
inline constexpr const char* kRowRownum = "rownum";
inline constexpr const char* kRowId = "id";
inline constexpr const char* kRowResourceANum = "resource_a_num";
inline constexpr const char* kRowResourceBNum = "resource_b_num";
inline constexpr const char* kRowDamage = "damage";
inline constexpr const char* kRowGrade = "grade";
inline constexpr const char* kRowHistroyLevelTime = "histroy_level_time";

// Reply codes.
inline constexpr int kCodeOk = 200;
inline constexpr int kCodeFail = 500;

// Limits on what a body may hold.
inline constexpr std::size_t kMaxNameChars = 32;
inline constexpr std::size_t kMaxNumberText = 32;
inline constexpr std::size_t kMaxUsernameBytes = 64;
inline constexpr std::int64_t kMaxLevel = 1'000'000'000;
inline constexpr std::int64_t kMaxImgIndex = 999;
inline constexpr int kMaxTopLimit = 100;
inline constexpr int kDefaultTopLimit = 10;
// A save's text may be this long (it travels in one package of the default 64 KB cap); the
// server keeps this many versions of each record's save, the newest by savedAt winning.
inline constexpr std::size_t kMaxSaveBytes = 48 * 1024;
inline constexpr int kSaveVersions = 5;
// The game asks for this many top rows and sends new records with this head image.
inline constexpr int kGameTopLimit = 10;
inline constexpr int kNewRecordImgIndex = 18;

// A single-field update route and the field it changes; updateAll changes several.
struct UpdateRoute {
    const char* route;
    const char* fields[6];
};
inline constexpr UpdateRoute kUpdateRoutes[] = {
    {kUpdateResourceANum, {kResourceANum}},
    {kUpdateResourceBNum, {kResourceBNum}},
    {kUpdateDamage, {kDamage}},
    {kUpdateGrade, {kGrade}},
    {kUpdateHistroyLevel, {kHistroyLevel}},
    {kUpdateHistroyLevelTime, {kHistroyLevelTime}},
    {kUpdateImgIndex, {kImgIndex}},
    {kUpdateNewBraveId, {kBraveId}},
    {kUpdateAll, {kResourceANum, kResourceBNum, kDamage, kGrade, kHistroyLevel, kHistroyLevelTime}},
};
// The fields an insert may carry besides the name.
inline constexpr const char* kInsertFields[] = {kResourceANum, kResourceBNum, kDamage,  kGrade,
                                                kHistroyLevel, kHistroyLevelTime, kImgIndex};

}  // namespace wire
