/*
 * Turns the user settings into JSON and back, sets single fields from text, and derives values
 * that other code can use directly. One table pairs each JSON key with a member pointer; reading,
 * writing and assigning all walk it, and std::visit picks the code for the field's type. Stored
 * text goes through decode, which falls back to defaults on damage, while fromJson throws for some
 * bad input. Values are kept as given, and the DNS list, MTU and routing rules are checked or
 * normalised only when asked for.
 */
#include "models/app_settings.h"

#include "build_config.h"
#include "models/decode_error.h"
#include "text/text.h"

namespace zelvan {
namespace {

// Four groups of one to three ASCII digits joined by dots.
bool isDottedQuad(std::string_view s) {
    // Counts groups already closed by a dot, so a full address ends with three here and its fourth
    // group still held in digits.
    int groups = 0;
    std::size_t digits = 0;
    for (char c : s) {
        if (c >= '0' && c <= '9') {
            if (++digits > 3) {
                return false;
            }
        } else if (c == '.' && digits > 0 && groups < 3) {
            // A dot is accepted only after at least one digit and at most three times: "1..1.1"
            // fails at the second dot and "1.1.1.1.1" at the fourth.
            ++groups;
            digits = 0;
        } else {
            return false;
        }
    }
    return groups == 3 && digits > 0;
}

// Depends on T so that the static_assert using it fires only when a field type without a branch is
// instantiated, not whenever the template is parsed.
template <typename T>
constexpr bool kAlwaysFalse = false;

}  // namespace

std::string AppSettings::defaultPingUrl() {
    return ZELVAN_PRIMARY_CHECK_URL;
}

const std::array<AppSettings::Field, 24>& AppSettings::fields() {
    // A new setting needs a row here, or it is neither stored, loaded nor assignable. The array
    // size must grow with it, here and in the header; a size larger than the rows would leave
    // entries with an empty key.
    static const std::array<Field, 24> table{{
        {"language", &AppSettings::language},
        {"theme", &AppSettings::theme},
        {"blockAds", &AppSettings::blockAds},
        {"directTm", &AppSettings::directTm},
        {"directDomains", &AppSettings::directDomains},
        {"proxyDomains", &AppSettings::proxyDomains},
        {"appsMode", &AppSettings::appsMode},
        {"apps", &AppSettings::apps},
        {"fragment", &AppSettings::fragment},
        {"fragmentPackets", &AppSettings::fragmentPackets},
        {"fragmentLength", &AppSettings::fragmentLength},
        {"fragmentInterval", &AppSettings::fragmentInterval},
        {"mux", &AppSettings::mux},
        {"muxConcurrency", &AppSettings::muxConcurrency},
        {"ipMode", &AppSettings::ipMode},
        {"dns", &AppSettings::dns},
        {"mtu", &AppSettings::mtu},
        {"localProxy", &AppSettings::localProxy},
        {"socksPort", &AppSettings::socksPort},
        {"httpPort", &AppSettings::httpPort},
        {"allowLan", &AppSettings::allowLan},
        {"autoConnect", &AppSettings::autoConnect},
        {"pingUrl", &AppSettings::pingUrl},
        {"lockdown", &AppSettings::lockdown},
    }};
    return table;
}

AppSettings AppSettings::fromJson(const Json& object) {
    AppSettings settings;
    if (!object.is_object()) {
        throw DecodeError("settings must be an object");
    }
    for (const Field& field : fields()) {
        const Json* value = json::find(object, field.key);
        // A missing key and an explicit null both keep the default already in settings.
        if (value == nullptr || value->is_null()) {
            continue;
        }
        std::visit(
            [&](auto member) {
                using T = std::remove_reference_t<decltype(settings.*member)>;
                // The branch is chosen at compile time from the member's type. A string, flag or
                // integer of the wrong JSON type is skipped silently, so one bad value does not
                // cost the user the others.
                if constexpr (std::is_same_v<T, std::string>) {
                    if (value->is_string()) {
                        settings.*member = value->get<std::string>();
                    }
                } else if constexpr (std::is_same_v<T, bool>) {
                    if (value->is_boolean()) {
                        settings.*member = value->get<bool>();
                    }
                } else if constexpr (std::is_same_v<T, std::int64_t>) {
                    if (std::optional<std::int64_t> number = json::asInt(*value)) {
                        settings.*member = *number;
                    }
                } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
                    if (!value->is_array()) {
                        throw DecodeError("\"apps\" must be an array");
                    }
                    // Appending is enough because the list starts out empty in a default record.
                    for (const Json& element : *value) {
                        (settings.*member).push_back(json::textForm(element));
                    }
                } else {
                    static_assert(kAlwaysFalse<T>, "unhandled field type");
                }
            },
            field.member);
    }
    // Older versions stored the check URL over plain HTTP; move them to the secure default.
    const std::string plainDefault = text::replaceAll(defaultPingUrl(), "https://", "http://");
    // Only an exact match with the plain-HTTP form of the default is replaced; any other address
    // the user entered, HTTP or not, stays.
    if (settings.pingUrl == plainDefault) {
        settings.pingUrl = defaultPingUrl();
    }
    return settings;
}

// Writes every field, defaults included, so a stored text keeps its values even if a default
// changes later.
Json AppSettings::toJson() const {
    Json object = Json::object();
    for (const Field& field : fields()) {
        std::visit([&](auto member) { object[std::string(field.key)] = this->*member; },
                   field.member);
    }
    return object;
}

AppSettings AppSettings::decode(const std::optional<std::string>& text, std::string* error) {
    if (!text || text->empty()) {
        return {};
    }
    // Writes the reason only on failure. On success, or for absent or empty text, the caller's
    // string is left untouched.
    auto fail = [error](std::string reason) {
        if (error != nullptr) {
            *error = std::move(reason);
        }
        return AppSettings{};
    };
    std::optional<Json> parsed = json::parse(*text);
    if (!parsed) {
        return fail("not JSON");
    }
    if (!parsed->is_object()) {
        return fail("not an object");
    }
    try {
        // An exception here discards the whole record, so the result is all defaults, not the
        // fields read before the bad one.
        return fromJson(*parsed);
    } catch (const DecodeError& e) {
        return fail(e.what());
    }
}

std::string AppSettings::encode() const {
    return json::compact(toJson());
}

std::optional<std::string> AppSettings::assign(std::string_view key, std::string_view value) {
    for (const Field& field : fields()) {
        if (field.key != key) {
            continue;
        }
        return std::visit(
            [&](auto member) -> std::optional<std::string> {
                using T = std::remove_reference_t<decltype(this->*member)>;
                if constexpr (std::is_same_v<T, std::string>) {
                    this->*member = std::string(value);
                } else if constexpr (std::is_same_v<T, bool>) {
                    if (value != "true" && value != "false") {
                        return std::string(key) + " takes true or false";
                    }
                    this->*member = value == "true";
                } else if constexpr (std::is_same_v<T, std::int64_t>) {
                    std::optional<std::int64_t> number = text::parseInt(value);
                    if (!number) {
                        return std::string(key) + " takes a whole number";
                    }
                    // No range is applied at this point; an out-of-range mtu, for example, is
                    // stored as given and bounded by mtuSafe.
                    this->*member = *number;
                } else {
                    std::optional<Json> list = json::parse(value);
                    if (!list || !list->is_array()) {
                        return std::string(key) + " takes a JSON array";
                    }
                    // The list is built aside and moved in at the end, replacing the old entries
                    // instead of adding to them.
                    T texts;
                    for (const Json& element : *list) {
                        texts.push_back(json::textForm(element));
                    }
                    this->*member = std::move(texts);
                }
                return std::nullopt;
            },
            field.member);
    }
    return "unknown setting: " + std::string(key);
}

std::vector<std::string> AppSettings::dnsList() const {
    std::vector<std::string> servers;
    for (const std::string& piece : text::splitList(dns)) {
        std::string address = text::trim(piece);
        if (isDottedQuad(address) && !isPrivate(address)) {
            servers.push_back(std::move(address));
        }
    }
    if (servers.empty()) {
        return {"1.1.1.1", "8.8.8.8"};
    }
    return servers;
}

std::int64_t AppSettings::mtuSafe() const {
    // The stored value is not changed: 500 yields 1280, 20000 yields 9000, and 1500 passes
    // through.
    return std::clamp<std::int64_t>(mtu, 1280, 9000);
}

std::vector<std::string> AppSettings::domainRules(std::string_view text) {
    static constexpr std::array<std::string_view, 6> kRulePrefixes = {
        "domain:", "full:", "geosite:", "regexp:", "keyword:", "ext:"};
    std::vector<std::string> rules;
    for (const std::string& raw : text::splitList(text)) {
        std::string piece = text::trim(raw);
        if (piece.empty()) {
            continue;
        }
        bool isRule = false;
        for (std::string_view prefix : kRulePrefixes) {
            isRule = isRule || piece.starts_with(prefix);
        }
        // Entries that already carry a rule prefix pass unchanged; the match is case-sensitive.
        if (isRule) {
            rules.push_back(std::move(piece));
            continue;
        }
        std::string_view site = piece;
        for (std::string_view scheme : {"http://", "https://"}) {
            if (site.starts_with(scheme)) {
                site.remove_prefix(scheme.size());
                break;
            }
        }
        site = site.substr(0, site.find('/'));
        if (site.starts_with("*.")) {
            site.remove_prefix(2);
        }
        rules.push_back("domain:" + std::string(site));
    }
    return rules;
}

bool AppSettings::isPrivate(std::string_view address) {
    std::vector<std::int64_t> parts;
    for (const std::string& part : text::split(address, ".")) {
        parts.push_back(text::parseInt(part).value_or(0));
    }
    // Out-of-range parts and a wrong number of parts count as private, so callers that want public
    // addresses reject them.
    for (std::int64_t part : parts) {
        if (part > 255) {
            return true;
        }
    }
    if (parts.size() != 4) {
        return true;
    }
    const std::int64_t a = parts[0];
    const std::int64_t b = parts[1];
    return a == 0 || a == 10 || a == 127 || (a == 172 && b >= 16 && b <= 31) ||
           (a == 192 && b == 168) || (a == 169 && b == 254) || (a == 100 && b >= 64 && b <= 127) ||
           a >= 224;
}

}  // namespace zelvan
