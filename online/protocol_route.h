#pragma once

// Server routes.
struct ProtocolRoute {
    static constexpr const char* GATE_ENTRY = "gate.gateHandler.queryEntry";
    static constexpr const char* USER_GETSERVERTIME = "user.userHandler.getServerTime";
    static constexpr const char* USER_GETONE = "user.userHandler.getOne";
    static constexpr const char* USER_GETONECUSTOM = "user.userHandler.getOneCustom";
    static constexpr const char* USER_GETTOP = "user.userHandler.getTop";
    static constexpr const char* USER_INSERT = "user.userHandler.insert";
    static constexpr const char* USER_URESANUM = "user.userHandler.updateResourceANum";
    static constexpr const char* USER_URESBNUM = "user.userHandler.updateResourceBNum";
    static constexpr const char* USER_UDAMAGE = "user.userHandler.updateDamage";
    static constexpr const char* USER_UGRADE = "user.userHandler.updateGrade";
    static constexpr const char* USER_UHISLEV = "user.userHandler.updateHistroyLevel";
    static constexpr const char* USER_UHISLEVTIME = "user.userHandler.updateHistroyLevelTime";
    static constexpr const char* USER_UIMGINDEX = "user.userHandler.updateImgIndex";
    static constexpr const char* USER_UBRAVEID = "user.userHandler.updateNewBraveId";
    static constexpr const char* USER_UALL = "user.userHandler.updateAll";

    static constexpr const char* CONNECTOR_ENTRY = "connector.entryHandler.enter";
    static constexpr const char* ON_LEAVE = "onLeave";
};
