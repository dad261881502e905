#pragma once

#include "platform/clipboard.h"

namespace sdl {

// The desktop's clipboard, through SDL (needs SDL's video, which the window starts).
class SystemClipboard final : public platform::Clipboard {
  public:
    bool SetText(const std::string& text) override;
    std::string GetText() override;
};

}  // namespace sdl
