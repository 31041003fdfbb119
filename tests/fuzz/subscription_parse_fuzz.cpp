// Any bytes as a subscription body and as the headers read from it: parsing never fails.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/subscription/subscription_parser.h"
#include "text/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string body = zelvan::text::decodeUtf8(bytes);
    for (const zelvan::ServerItem& item : zelvan::SubscriptionParser::parse(body)) {
        if (item.link) {
            zelvan::SubscriptionParser::linkName(*item.link);
            zelvan::SubscriptionParser::linkDescription(*item.link);
        }
    }
    zelvan::SubscriptionParser::parseUserInfo(bytes);
    zelvan::SubscriptionParser::parseTitle(bytes);
    zelvan::SubscriptionParser::safeUrl(bytes);
    return 0;
}
