/*
 * Decides by the parsed scheme whether a link may be opened; http and https also need a non-empty
 * host.
 */
#include "core/external_link.h"

#include "text/uri.h"

namespace zelvan {

bool isOpenableLink(std::string_view link) {
    const std::optional<uri::Uri> parsed = uri::parse(link);
    if (!parsed) {
        return false;
    }
    if (parsed->scheme == "http" || parsed->scheme == "https") {
        return parsed->hasAuthority && !parsed->host.empty();
    }
    return parsed->scheme == "tg";
}

}  // namespace zelvan
