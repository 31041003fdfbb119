/*
 * Converts a seller's metadata between JSON and the struct, with the same key names in both
 * directions. Reading checks that the value is an object and then fills each field, with a default
 * for a missing or null key. Writing puts out every field, so defaults become explicit values and
 * a record read back compares equal to the one written.
 */
#include "models/provider_config.h"

#include "models/json_reader.h"

namespace zelvan {

ProviderConfig ProviderConfig::fromPayload(const Json& object) {
    using namespace models;
    requireObject(object, "provider metadata");
    ProviderConfig config;
    config.provider = optText(object, "provider").value_or("");
    config.name = optText(object, "name").value_or("");
    config.renewUrl = optText(object, "renew_url");
    config.supportUrl = optText(object, "support_url");
    config.domains = optTextList(object, "domains").value_or(std::vector<std::string>{});
    config.lock = optFlag(object, "lock").value_or(false);
    // Must be read before support_allowed, whose default is taken from it. With star true and no
    // support_allowed key the link is allowed; an explicit false still wins.
    config.star = optFlag(object, "star").value_or(false);
    // Sellers marked with a star get the support link unless the payload says otherwise.
    config.supportAllowed = optFlag(object, "support_allowed").value_or(config.star);
    config.hideCatalog = optFlag(object, "hide_catalog").value_or(false);
    config.limited = optFlag(object, "limited").value_or(false);
    config.revoked = optFlag(object, "revoked").value_or(false);
    // A missing exp and a stored 0 give the same value and cannot be told apart later.
    config.exp = optInteger(object, "exp").value_or(0);
    return config;
}

Json ProviderConfig::toJson() const {
    using models::textOrNull;
    Json object = Json::object();
    // The count matches the keys written below; keep it in step when adding one.
    json::reserve(object, 12);
    object["provider"] = provider;
    object["name"] = name;
    object["renew_url"] = textOrNull(renewUrl);
    object["support_url"] = textOrNull(supportUrl);
    object["domains"] = domains;
    object["lock"] = lock;
    object["star"] = star;
    object["support_allowed"] = supportAllowed;
    object["hide_catalog"] = hideCatalog;
    object["limited"] = limited;
    object["revoked"] = revoked;
    object["exp"] = exp;
    return object;
}

}  // namespace zelvan
