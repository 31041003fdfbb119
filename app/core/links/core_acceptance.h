#pragma once
// What the core refuses when it loads a server, found before the server is stored: the converter
// writes such a server faithfully, and it would then fail at every connect and every probe.

#include "text/json_util.h"

namespace zelvan {

// Throws LinkError for a configuration made from a share link whose proxy the core will not
// load: a user id that is missing or malformed, a password that is missing, a Shadowsocks
// cipher the core does not know.
void requireCoreAccepts(const Json& config);

}  // namespace zelvan
