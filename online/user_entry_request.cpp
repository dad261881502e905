/*
 * Pairs each player-record operation with its route and hands the body unchanged to the Request
 * method inherited from BaseRequest. Bodies are not checked here, so the caller must supply the
 * fields the route needs; RecordBodies builds those for Insert, UAll and UImgIndex.
 */
#include "online/user_entry_request.h"

#include "online/protocol_route.h"

void UserEntryRequest::GetServerTime() {
    // This route takes no input, but an empty object is still sent as the body.
    Request(ProtocolRoute::USER_GETSERVERTIME, Json::object());
}
void UserEntryRequest::GetOne(const Json& body) {
    Request(ProtocolRoute::USER_GETONE, body);
}
void UserEntryRequest::GetOneCustom(const Json& body) {
    Request(ProtocolRoute::USER_GETONECUSTOM, body);
}
void UserEntryRequest::GetTop(const Json& body) {
    Request(ProtocolRoute::USER_GETTOP, body);
}
void UserEntryRequest::Insert(const Json& body) {
    Request(ProtocolRoute::USER_INSERT, body);
}
void UserEntryRequest::UResANum(const Json& body) {
    Request(ProtocolRoute::USER_URESANUM, body);
}
void UserEntryRequest::UResBNum(const Json& body) {
    Request(ProtocolRoute::USER_URESBNUM, body);
}
void UserEntryRequest::UDamage(const Json& body) {
    Request(ProtocolRoute::USER_UDAMAGE, body);
}
void UserEntryRequest::UGrade(const Json& body) {
    Request(ProtocolRoute::USER_UGRADE, body);
}
void UserEntryRequest::UHisLevel(const Json& body) {
    Request(ProtocolRoute::USER_UHISLEV, body);
}
void UserEntryRequest::UHisLevelTime(const Json& body) {
    Request(ProtocolRoute::USER_UHISLEVTIME, body);
}
void UserEntryRequest::UBraveId(const Json& body) {
    Request(ProtocolRoute::USER_UBRAVEID, body);
}
void UserEntryRequest::UImgIndex(const Json& body) {
    Request(ProtocolRoute::USER_UIMGINDEX, body);
}
// SendUpdateAll gets this body from RecordBodies::UpdateAll and does not come here when no player
// id is stored.
void UserEntryRequest::UAll(const Json& body) {
    Request(ProtocolRoute::USER_UALL, body);
}
