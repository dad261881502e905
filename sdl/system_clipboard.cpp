#include "sdl/system_clipboard.h"

#include <SDL.h>

namespace sdl {

bool SystemClipboard::SetText(const std::string& text) {
    return SDL_SetClipboardText(text.c_str()) == 0;
}

std::string SystemClipboard::GetText() {
    char* text = SDL_GetClipboardText();  // "" (never null) when there is none or it failed
    std::string out = text ? text : "";
    SDL_free(text);
    return out;
}

}  // namespace sdl
