#include "web/browser_clipboard.h"

#include <emscripten/emscripten.h>

namespace web {

bool BrowserClipboard::SetText(const std::string& text) {
    // The copy runs in the page; the download is a link clicked for the player.
    EM_ASM(
        {
            var text = UTF8ToString($0);
            if (navigator.clipboard && navigator.clipboard.writeText)
                navigator.clipboard.writeText(text).catch(function() {});
            if (Module.quillastDownload) Module.quillastDownload("save-export.txt", text);
        },
        text.c_str());
    return true;
}

}  // namespace web
