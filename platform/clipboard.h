#pragma once

#include <string>

namespace platform {

// The system clipboard: text the player copies out of the game or pastes into it.
class Clipboard {
  public:
    virtual ~Clipboard() = default;
    // False when the text could not be put there.
    virtual bool SetText(const std::string& text) = 0;
    // Empty when there is none.
    virtual std::string GetText() = 0;
};

// A clipboard of the game's own, where there is no system one (headless runs, tests).
class MemoryClipboard final : public Clipboard {
  public:
    bool SetText(const std::string& text) override {
        text_ = text;
        return true;
    }
    std::string GetText() override { return text_; }

  private:
    std::string text_;
};

}  // namespace platform
