/*
 * Gives the route strings of wire/wire.h the names the request code uses, so the text of a route
 * is kept in one place. The values are compile-time C string pointers: comparing two with ==
 * compares addresses, not text.
 */
#pragma once

#include "wire/wire.h"

// Server routes.
struct ProtocolRoute {
    static constexpr const char* GATE_ENTRY = wire::kGateEntry;
    static constexpr const char* USER_GETSERVERTIME = wire::kGetServerTime;
    static constexpr const char* USER_GETONE = wire::kGetOne;
    static constexpr const char* USER_GETONECUSTOM = wire::kGetOneCustom;
    static constexpr const char* USER_GETTOP = wire::kGetTop;
    static constexpr const char* USER_INSERT = wire::kInsert;
    static constexpr const char* USER_URESANUM = wire::kUpdateResourceANum;
    static constexpr const char* USER_URESBNUM = wire::kUpdateResourceBNum;
    static constexpr const char* USER_UDAMAGE = wire::kUpdateDamage;
    static constexpr const char* USER_UGRADE = wire::kUpdateGrade;
    static constexpr const char* USER_UHISLEV = wire::kUpdateHistroyLevel;
    static constexpr const char* USER_UHISLEVTIME = wire::kUpdateHistroyLevelTime;
    static constexpr const char* USER_UIMGINDEX = wire::kUpdateImgIndex;
    static constexpr const char* USER_UBRAVEID = wire::kUpdateNewBraveId;
    static constexpr const char* USER_UALL = wire::kUpdateAll;

    // These two belong to the connection itself: PomeloManager sends the first once the handshake
    // is done, and listens on the second just to log it.
    static constexpr const char* CONNECTOR_ENTRY = wire::kConnectorEnter;
    static constexpr const char* ON_LEAVE = wire::kOnLeave;
};
