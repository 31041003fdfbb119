// Any text as a server (a JSON configuration, or a share link when it has a scheme): building
// its base and tunnel configurations returns or throws one of the builder's errors, nothing else.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/config/config_builder.h"
#include "core/describe/server_info.h"
#include "core/links/share_link.h"
#include "text/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text =
        zelvan::text::decodeUtf8(std::string(reinterpret_cast<const char*>(data), size));
    zelvan::ServerItem server("fuzz");
    if (text.find("://") != std::string::npos && text.front() != '{') {
        server.link = text;
    } else {
        server.json = text;
    }
    zelvan::AppSettings settings;
    settings.fragment = size % 2 == 0;
    settings.mux = size % 3 == 0;
    settings.blockAds = true;
    settings.directDomains = "example.com";
    try {
        zelvan::ConfigBuilder::base(server);
        zelvan::ConfigBuilder::forWindowsTun(server, 10085, settings);
        zelvan::ConfigBuilder::forProbe(server, 10086, settings);
    } catch (const zelvan::ConfigError&) {
    } catch (const zelvan::LinkError&) {
    }
    zelvan::ServerInfo::fields(server);
    zelvan::ServerInfo::label(server);
    return 0;
}
