#pragma once

#include <atomic>
#include <memory>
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
    // Keeps the notes that say why a row is empty up to date while the panel is open.
    void Update() override;

    // What an empty row says: the own row without a record or without the server, a top-list row
    // the list does not reach.
    static constexpr const char* kNoRecord = "No record yet";
    static constexpr const char* kUnreachable = "Cannot reach the server";
    static constexpr const char* kNoPlayer = "No player yet";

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

  private:
    void RefreshNotes();
    bool ServerReachable() const;

    // Each row's "emptyNote" label, and the own row's "note" (optional in the scene).
    std::vector<platform::Text*> emptyNotes_;
    platform::Text* heroNote_ = nullptr;
    bool topAnswered_ = false;
    double openedAt_ = 0;
    // Set on the network thread when a request of this panel got no reply.
    std::shared_ptr<std::atomic<bool>> failed_ = std::make_shared<std::atomic<bool>>(false);
};
