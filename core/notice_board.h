#pragma once

// Shows the notices of platform/notice.h on screen (part of the save could not be read): a panel
// over every scene with the text and an "OK" button, one notice after another.

#include <string>
#include <vector>

#include "platform/behaviour.h"

namespace platform {
class Engine;
}

namespace common {

class NoticeBoard : public platform::Behaviour {
  public:
    // Puts the board on a node kept across scene loads (once per engine).
    static NoticeBoard& Install(platform::Engine& engine);

    void Update() override;
    // The notice on screen ("" when none).
    const std::string& Showing() const { return showing_; }
    // Dismisses the notice on screen; the next one, if any, follows.
    void Close();

  private:
    void Show(const std::string& text);
    std::vector<std::string> waiting_;
    std::string showing_;
    platform::NodeHandle panel_;
};

}  // namespace common
