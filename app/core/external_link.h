#pragma once
// Which links from outside (sellers' renew and support links, notification payloads, the
// catalog) the program hands to the system to open.

#include <string_view>

namespace zelvan {

// True for http and https links with a host and for tg links. Everything else — local files,
// script and other schemes whose handlers could run programs — is refused: these links come from
// sellers, and on Windows the program runs elevated.
bool isOpenableLink(std::string_view link);

}  // namespace zelvan
