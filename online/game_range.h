#pragma once

#include <vector>

#include "online/request_data.h"
#include "platform/behaviour.h"
#include "platform/components.h"

// The leaderboard panel: pushes the player's record, then shows the own rank and the top ten.
class GameRange : public platform::Behaviour {
  public:
    platform::Node* gameRangePanel = nullptr;
    std::vector<platform::Node*> rangePanel;
    std::vector<platform::Image*> playImages;
    std::vector<platform::Text*> playNames;
    std::vector<platform::Text*> levelNums;
    platform::Image* heroImage = nullptr;
    std::vector<platform::Text*> heroTexts;

    void Bind(platform::RefTable& t) override;

    void RangePanelOpen();
    void RangePanelClose();
    void ServersRenew();
    void ShowRank();
    void RangePanelRead();

    // The reply handlers, public so the panel can be filled from a reply in tests.
    void ShowOwnRank(const RequestData& data);
    void ShowTop(const RequestData& data);

    // "伙伴头像/<n>", or "" when there is no such picture.
    static std::string HeadSprite(const std::string& number);
    // Shows the head picture of that number, or nothing (a clear image) when there is none.
    static void SetHead(platform::Image* image, const std::string& number);
};
