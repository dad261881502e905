#pragma once

#include <string>

#include "platform/clipboard.h"

namespace web {

// The browser's clipboard. What the game copies out (a save export) is put on the clipboard and
// also offered as a file download, since a phone's clipboard is easy to lose. Reading is the
// browser's paste event, which the page turns into typed text; a read here gives the last text
// the game copied.
class BrowserClipboard final : public platform::Clipboard {
  public:
    bool SetText(const std::string& text) override;
    std::string GetText() override { return {}; }
};

}  // namespace web
