/*
 * Turns a hand-filled server form into a share link, and supports the form while it is being
 * edited. setProtocol() brings the dependent fields back in line when the protocol changes,
 * problems() reports what the user still has to correct, and fromJson() fills a form from JSON
 * with strict keys and choices. buildLink() then trims the fields and writes the link in the
 * layout of the chosen protocol. It throws on a bad port or an unknown protocol but does not test
 * the address or the secret, so problems() should come back empty first.
 */
#include "core/links/link_builder.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "core/lang.h"
#include "models/decode_error.h"
#include "models/json_reader.h"
#include "text/base64.h"
#include "text/text.h"
#include "text/uri.h"

namespace zelvan {
namespace {

using Params = uri::QueryItems;

template <std::size_t N>
bool isOneOf(std::string_view value, const std::array<std::string_view, N>& choices) {
    return std::find(choices.begin(), choices.end(), value) != choices.end();
}

// Passwords travel in the user-info part; anything beyond the unreserved characters is
// escaped so "@", ":" or "#" cannot end it early.
std::string userInfo(const std::string& secret) {
    // The ranges are spelled out so that just ASCII letters and digits count as plain. One other
    // byte, such as part of a Cyrillic letter, sends the whole secret through the escaping.
    const bool plain = !secret.empty() && std::all_of(secret.begin(), secret.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '.' || c == '_' || c == '~';
    });
    return plain ? secret : uri::encodeComponent(secret);
}

// The entered address without brackets: an IPv6 literal typed as "[::1]" would otherwise be
// bracketed twice and the link could not be read.
std::string bareAddress(const std::string& address) {
    // The length test also protects front() and back(), which must not be called on an empty
    // string. "[::1]" has 5 characters, and substr(1, 3) leaves "::1".
    if (address.size() >= 2 && address.front() == '[' && address.back() == ']') {
        return address.substr(1, address.size() - 2);
    }
    return address;
}

std::string portText(const std::string& port) {
    // The result is written from the parsed number, so " 443 " comes out as "443". problems()
    // applies the same range, so a form it accepts does not reach the throw.
    const std::optional<std::int64_t> number = text::parseInt(text::trim(port));
    if (!number || *number < 1 || *number > 65535) {
        throw std::invalid_argument("port must be an integer from 1 to 65535");
    }
    return std::to_string(*number);
}

std::string vmessLink(const ManualServerForm& form, const std::string& address,
                      const std::string& port, const std::string& name, const std::string& secret) {
    const bool tls = form.security == "tls";
    // Every value is a string, the port included. The address goes in without IPv6 brackets
    // because it has a field of its own and no port follows it.
    const Json payload = {
        {"v", "2"},
        {"ps", name},
        {"add", address},
        {"port", port},
        {"id", secret},
        {"aid", "0"},
        {"scy", "auto"},
        {"net", form.network},
        {"type", "none"},
        {"host", text::trim(form.host)},
        {"path", text::trim(form.network == "grpc" ? form.serviceName : form.path)},
        {"tls", tls ? "tls" : ""},
        {"sni", tls ? text::trim(form.sni) : ""},
        {"alpn", tls ? text::trim(form.alpn) : ""},
        {"fp", tls ? form.fingerprint : ""},
    };
    return "vmess://" + base64::encode(json::compact(payload));
}

// vless and trojan share one query layout.
Params transportParams(const ManualServerForm& form) {
    const bool vless = form.protocol == "vless";
    const std::string& network = form.network;
    const std::string& security = form.security;
    Params params;
    // Optional fields go through this helper, so a field that is empty or just spaces leaves no
    // bare "key=" in the query.
    const auto addWhenSet = [&params](const char* key, const std::string& value) {
        std::string trimmed = text::trim(value);
        if (!trimmed.empty()) {
            params.emplace_back(key, std::move(trimmed));
        }
    };
    if (vless) {
        params.emplace_back("encryption", "none");
    }
    // From here on the network and security decide which fields count; the rest are left out even
    // if the form still holds text for them. For vless over ws with tls, a path and a host, the
    // keys are encryption, type, security, path, host, then sni if set, fp, and alpn if set.
    params.emplace_back("type", network);
    params.emplace_back("security", security);
    if (network == "grpc") {
        addWhenSet("serviceName", form.serviceName);
    }
    if (form.usesPath()) {
        addWhenSet("path", form.path);
    }
    if (network != "tcp" && network != "grpc") {
        addWhenSet("host", form.host);
    }
    if (network == "xhttp") {
        params.emplace_back("mode", form.xhttpMode);
    }
    if (security != "none") {
        addWhenSet("sni", form.sni);
        params.emplace_back("fp", form.fingerprint);
    }
    if (security == "tls") {
        addWhenSet("alpn", form.alpn);
    }
    if (security == "reality") {
        // Added even when empty, unlike sid and spx; it is problems() that insists on a public key
        // for reality.
        params.emplace_back("pbk", text::trim(form.publicKey));
        addWhenSet("sid", form.shortId);
        addWhenSet("spx", form.spiderX);
    }
    // All four conditions are needed here, because setProtocol() clears the flow only on a change
    // of protocol. A flow chosen for tcp may still be in the form after the network was switched
    // to ws.
    if (vless && !form.flow.empty() && network == "tcp" && security != "none") {
        params.emplace_back("flow", form.flow);
    }
    return params;
}

std::string readText(const Json& json, std::string_view key, std::string fallback) {
    std::optional<std::string> value = models::optText(json, key);
    // Callers pass the form's current value as the fallback, so a key that yields no text keeps
    // the form's default.
    return value ? std::move(*value) : std::move(fallback);
}

template <std::size_t N>
std::string readChoice(const Json& json, std::string_view key, std::string fallback,
                       const std::array<std::string_view, N>& choices) {
    std::string value = readText(json, key, std::move(fallback));
    // The fallback is checked too, so a default in the form has to be one of its own choices. The
    // error lists them all, as in "none", "tls", "reality".
    if (!isOneOf(value, choices)) {
        std::string list;
        for (const std::string_view choice : choices) {
            list += (list.empty() ? "\"" : ", \"") + std::string(choice) + "\"";
        }
        throw DecodeError("\"" + std::string(key) + "\" must be one of " + list);
    }
    return value;
}

}  // namespace

bool ManualServerForm::usesUuid() const {
    return protocol == "vless" || protocol == "vmess";
}

bool ManualServerForm::hasTransport() const {
    return protocol == "vless" || protocol == "vmess" || protocol == "trojan";
}

bool ManualServerForm::usesPath() const {
    return network == "ws" || network == "httpupgrade" || network == "xhttp";
}

bool ManualServerForm::tls() const {
    // hysteria2 counts as TLS whatever the security field says. For ss that field may hold "tls",
    // since setProtocol() puts it there, and hasTransport() keeps it from counting.
    return (hasTransport() && security != "none") || protocol == "hysteria2";
}

std::vector<std::string_view> ManualServerForm::networksFor(std::string_view protocol) {
    // VMess links have no way to carry XHTTP's settings.
    if (protocol == "vmess") {
        return {"tcp", "ws", "grpc", "httpupgrade"};
    }
    return {kNetworks.begin(), kNetworks.end()};
}

std::vector<std::string_view> ManualServerForm::securitiesFor(std::string_view protocol) {
    // An empty list, as for ss and hysteria2, means there is nothing to choose; setProtocol()
    // relies on that.
    if (protocol == "vless") {
        return {"none", "tls", "reality"};
    }
    if (protocol == "trojan") {
        return {"tls", "reality"};
    }
    if (protocol == "vmess") {
        return {"none", "tls"};
    }
    return {};
}

void ManualServerForm::setProtocol(std::string next) {
    protocol = std::move(next);
    // The new protocol must be stored before this, as the lists are looked up by it. Going from
    // vless with xhttp, reality and a flow to vmess gives tcp, tls and no flow, because vmess
    // offers neither xhttp nor reality. Values that the new protocol also offers are kept.
    const std::vector<std::string_view> networks = networksFor(protocol);
    if (std::find(networks.begin(), networks.end(), network) == networks.end()) {
        network = "tcp";
    }
    const std::vector<std::string_view> securities = securitiesFor(protocol);
    const auto offered = [&](std::string_view value) {
        return std::find(securities.begin(), securities.end(), value) != securities.end();
    };
    if (securities.empty()) {
        security = "tls";
    } else if (!offered(security)) {
        // "tls" is preferred over the first entry because for vless and vmess the first is "none",
        // which would quietly turn encryption of the transport off.
        security = std::string(offered("tls") ? "tls" : securities.front());
    }
    if (protocol != "vless") {
        flow.clear();
    }
    // Shadowsocks servers rarely listen on the HTTPS port; the usual one is a better start.
    if (protocol == "ss" && port == "443") {
        port = "8388";
    }
}

std::map<std::string, std::string> ManualServerForm::problems() const {
    // The keys are the form's field names, the same as in its JSON, so a message can be shown
    // beside its field. Each field gets at most one message, and an empty map means nothing was
    // found.
    std::map<std::string, std::string> found;
    const std::string trimmedAddress = text::trim(address);
    if (trimmedAddress.empty()) {
        found["address"] = tr("Укажите адрес сервера", "Enter the server address");
    } else if (trimmedAddress.find_first_of(" /") != std::string::npos) {
        found["address"] =
            tr("Только домен или IP, без https://", "Domain or IP only, no https://");
    }
    const std::optional<std::int64_t> number = text::parseInt(text::trim(port));
    if (!number || *number < 1 || *number > 65535) {
        found["port"] = tr("Порт от 1 до 65535", "Port 1–65535");
    }
    const std::string trimmedSecret = text::trim(secret);
    if (trimmedSecret.empty()) {
        found["secret"] = usesUuid() ? tr("Укажите UUID", "Enter the UUID")
                                     : tr("Укажите пароль", "Enter the password");
    } else if (trimmedSecret.find(' ') != std::string::npos) {
        found["secret"] = tr("Без пробелов", "No spaces");
    }
    // hasTransport() is part of the test because ss and hysteria2 do not use the security field,
    // and a leftover "reality" must not demand fields they have no use for.
    if (hasTransport() && security == "reality") {
        const std::string required = tr("Заполните поле", "Required");
        if (text::trim(sni).empty()) {
            found["sni"] = required;
        }
        if (text::trim(publicKey).empty()) {
            found["publicKey"] = required;
        }
    }
    return found;
}

ManualServerForm ManualServerForm::fromJson(const Json& json) {
    // Must name every key read below: a field added to the reading but not here would be refused
    // as unknown.
    static constexpr std::string_view kKeys[] = {
        "protocol", "network", "security",  "flow",    "method",  "xhttpMode", "fingerprint",
        "name",     "address", "port",      "secret",  "host",    "path",      "serviceName",
        "sni",      "alpn",    "publicKey", "shortId", "spiderX",
    };
    models::requireObject(json, "the form");
    // Refusing unknown keys makes a misspelt one, such as "adress", an error instead of a default
    // that goes unnoticed.
    for (const auto& item : json.items()) {
        if (std::find(std::begin(kKeys), std::end(kKeys), item.key()) == std::end(kKeys)) {
            throw DecodeError("unknown form field \"" + item.key() + "\"");
        }
    }

    ManualServerForm form;
    // Each choice starts from the default in the fresh form, so a JSON object needs just the
    // fields that differ.
    form.protocol = readChoice(json, "protocol", form.protocol, kProtocols);
    form.network = readChoice(json, "network", form.network, kNetworks);
    form.security = readChoice(json, "security", form.security, kSecurities);
    form.flow = readChoice(json, "flow", form.flow, kFlows);
    form.method = readChoice(json, "method", form.method, kMethods);
    form.xhttpMode = readChoice(json, "xhttpMode", form.xhttpMode, kXhttpModes);
    form.fingerprint = readChoice(json, "fingerprint", form.fingerprint, kFingerprints);

    form.name = readText(json, "name", form.name);
    form.address = readText(json, "address", form.address);
    // The screen holds the port as typed text; a JSON number is the natural way to write it.
    if (const Json* port = json::find(json, "port"); port != nullptr && port->is_number()) {
        const std::optional<std::int64_t> number = json::asInt(*port);
        if (!number) {
            throw DecodeError("\"port\" must be an integer or text");
        }
        form.port = std::to_string(*number);
    } else if (port != nullptr && !port->is_null() && !port->is_string()) {
        throw DecodeError("\"port\" must be an integer or text");
    } else {
        form.port = readText(json, "port", form.port);
    }
    form.secret = readText(json, "secret", form.secret);
    form.host = readText(json, "host", form.host);
    form.path = readText(json, "path", form.path);
    form.serviceName = readText(json, "serviceName", form.serviceName);
    form.sni = readText(json, "sni", form.sni);
    form.alpn = readText(json, "alpn", form.alpn);
    form.publicKey = readText(json, "publicKey", form.publicKey);
    form.shortId = readText(json, "shortId", form.shortId);
    form.spiderX = readText(json, "spiderX", form.spiderX);
    return form;
}

std::string buildLink(const ManualServerForm& form) {
    // Trimming comes first, as a space after "]" would hide the brackets from bareAddress().
    const std::string address = bareAddress(text::trim(form.address));
    // A colon marks an IPv6 literal, which needs brackets to keep it apart from the port: "::1"
    // and "[::1]" both end up as "[::1]:443".
    const std::string hostPart =
        address.find(':') != std::string::npos ? "[" + address + "]" : address;
    const std::string port = portText(form.port);
    const std::string trimmedName = text::trim(form.name);
    // A server without a name is shown under its address, without brackets.
    const std::string name = trimmedName.empty() ? address : trimmedName;
    const std::string fragment = "#" + uri::encodeComponent(name);
    const std::string secret = text::trim(form.secret);
    const std::string server = "@" + hostPart + ":" + port;

    if (form.protocol == "vmess") {
        // Takes the bare address and the unescaped name, since both travel inside Base64-encoded
        // JSON; the host part and fragment built above are for the other protocols.
        return vmessLink(form, address, port, name, secret);
    }
    if (form.protocol == "ss") {
        // The password rides inside the Base64, so it needs no escaping of its own.
        return "ss://" + base64::encodeUrlSafe(form.method + ":" + secret, /*padded=*/false) +
               server + fragment;
    }
    if (form.protocol == "hysteria2") {
        // Built apart from transportParams(), because this protocol has no network or security
        // choice to write; the two fields are added only when filled in.
        Params params;
        if (std::string sni = text::trim(form.sni); !sni.empty()) {
            params.emplace_back("sni", std::move(sni));
        }
        if (std::string alpn = text::trim(form.alpn); !alpn.empty()) {
            params.emplace_back("alpn", std::move(alpn));
        }
        return "hysteria2://" + userInfo(secret) + server + uri::queryText(params) + fragment;
    }
    if (form.protocol == "vless" || form.protocol == "trojan") {
        const std::string credential = form.protocol == "vless" ? secret : userInfo(secret);
        return form.protocol + "://" + credential + server + uri::queryText(transportParams(form)) +
               fragment;
    }
    // fromJson() limits the protocol to the known choices, but a form filled in by code can hold
    // any text, and it ends here.
    throw std::invalid_argument("unknown protocol \"" + form.protocol + "\"");
}

}  // namespace zelvan
