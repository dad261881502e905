#pragma once

#include <SDL.h>

namespace sdl {

// Key codes the engine sees (what platform::Input::GetKeyDown takes): printable keys as their
// ASCII character (' ', '0'..'9', 'a'..'z'), Escape 27, Return 13, Backspace 8, Tab 9, Delete 127.
// Keypad digits count as digits and the phone's back button as Escape. Others: 0 (not passed on).
inline constexpr int kKeyEscape = 27;
inline constexpr int kKeySpace = ' ';
inline constexpr int kKeyReturn = 13;
inline constexpr int kKeyBackspace = 8;

int EngineKey(SDL_Keycode sym);

}  // namespace sdl
