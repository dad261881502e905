/*
 * Turns a connection state into fixed lower-case text; the views point at string literals, so they
 * stay valid for the whole run.
 */
#include "pomelo/client.h"

namespace pomelo {

std::string_view ToString(ConnectionState state) {
    switch (state) {
        case ConnectionState::Closed:
            return "closed";
        case ConnectionState::Connecting:
            return "connecting";
        case ConnectionState::Connected:
            return "connected";
        case ConnectionState::Disconnected:
            return "disconnected";
        case ConnectionState::TimedOut:
            return "timed out";
        case ConnectionState::Error:
            return "error";
    }
    // Reached only by a value outside the enumerators.
    return "unknown";
}

}  // namespace pomelo
