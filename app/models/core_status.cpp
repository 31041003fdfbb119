/*
 * Maps each connection state to a string literal, so the returned pointer stays valid and needs no
 * freeing.
 */
#include "models/core_status.h"

namespace zelvan {

const char* connectionStateText(ConnectionState state) {
    switch (state) {
        case ConnectionState::Disconnected:
            return "DISCONNECTED";
        case ConnectionState::Connecting:
            return "CONNECTING";
        case ConnectionState::Connected:
            return "CONNECTED";
    }
    // Only a value outside the enumerators gets here.
    return "DISCONNECTED";
}

}  // namespace zelvan
