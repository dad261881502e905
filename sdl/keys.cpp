/*
 * Turns an SDL keycode into the engine's key code: named keys go through a switch, the rest
 * through a printable ASCII range test.
 */
#include "sdl/keys.h"

namespace sdl {

int EngineKey(SDL_Keycode sym) {
    switch (sym) {
        case SDLK_ESCAPE:
        case SDLK_AC_BACK:
            return kKeyEscape;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return kKeyReturn;
        case SDLK_BACKSPACE:
            return kKeyBackspace;
        case SDLK_TAB:
            return 9;
        case SDLK_DELETE:
            return 127;
        case SDLK_KP_0:
            return '0';
        case SDLK_KP_1:
        case SDLK_KP_2:
        case SDLK_KP_3:
        case SDLK_KP_4:
        case SDLK_KP_5:
        case SDLK_KP_6:
        case SDLK_KP_7:
        case SDLK_KP_8:
        case SDLK_KP_9:
            // SDL numbers keypad 1 to 9 in a row with 0 after 9, hence the separate case above;
            // keypad 3 gives '1' + 2 = '3'.
            return '1' + (sym - SDLK_KP_1);
        default:
            break;
    }
    if (sym >= 32 && sym < 127) return (sym >= 'A' && sym <= 'Z') ? sym - 'A' + 'a' : sym;
    return 0;
}

}  // namespace sdl
