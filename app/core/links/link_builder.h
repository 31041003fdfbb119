#pragma once
// The manual-entry form as a plain record, and the share link it stands for. The link is the
// ordinary share-link format, so a server typed in by hand is added exactly as if its link had
// been pasted.

#include <array>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "text/json_util.h"

namespace zelvan {

// What the user entered. Text fields hold the text as typed; every one is trimmed when the
// link is built. The initial values are those of a fresh form; every member has an initializer
// so a designated initializer may name only the fields it sets.
struct ManualServerForm {
    // Choices.
    std::string protocol = "vless";                  // one of kProtocols
    std::string network = "tcp";                     // one of kNetworks
    std::string security = "tls";                    // one of kSecurities
    std::string flow{};                              // "" or "xtls-rprx-vision"
    std::string method = "2022-blake3-aes-128-gcm";  // Shadowsocks cipher, one of kMethods
    std::string xhttpMode = "auto";                  // one of kXhttpModes
    std::string fingerprint = "chrome";              // one of kFingerprints

    // Text fields.
    std::string name{};
    std::string address{};
    std::string port = "443";
    std::string secret{};  // UUID for vless and vmess, else the password
    std::string host{};
    std::string path{};
    std::string serviceName{};
    std::string sni{};
    std::string alpn{};
    std::string publicKey{};
    std::string shortId{};
    std::string spiderX{};

    static constexpr std::array<std::string_view, 5> kProtocols = {"vless", "vmess", "trojan", "ss",
                                                                   "hysteria2"};
    static constexpr std::array<std::string_view, 5> kNetworks = {"tcp", "ws", "grpc",
                                                                  "httpupgrade", "xhttp"};
    static constexpr std::array<std::string_view, 3> kSecurities = {"none", "tls", "reality"};
    static constexpr std::array<std::string_view, 2> kFlows = {"", "xtls-rprx-vision"};
    static constexpr std::array<std::string_view, 6> kMethods = {"2022-blake3-aes-128-gcm",
                                                                 "2022-blake3-aes-256-gcm",
                                                                 "2022-blake3-chacha20-poly1305",
                                                                 "aes-128-gcm",
                                                                 "aes-256-gcm",
                                                                 "chacha20-ietf-poly1305"};
    static constexpr std::array<std::string_view, 4> kXhttpModes = {"auto", "packet-up",
                                                                    "stream-up", "stream-one"};
    static constexpr std::array<std::string_view, 8> kFingerprints = {
        "chrome", "firefox", "safari", "edge", "ios", "android", "random", "randomized"};

    // The secret is a UUID (vless, vmess) rather than a password.
    bool usesUuid() const;
    // The protocol has a transport and a security choice (vless, vmess, trojan).
    bool hasTransport() const;
    // The network carries a path (ws, httpupgrade, xhttp).
    bool usesPath() const;
    // TLS settings apply: a transport with security other than "none", or hysteria2.
    bool tls() const;

    // The networks and the securities a protocol offers, in the order they are listed;
    // Shadowsocks and Hysteria2 offer no security choice.
    static std::vector<std::string_view> networksFor(std::string_view protocol);
    static std::vector<std::string_view> securitiesFor(std::string_view protocol);

    // Switches the protocol and repairs what depends on it: a network or security the new
    // protocol does not offer, a flow outside VLESS, and the HTTPS port for Shadowsocks.
    void setProtocol(std::string next);

    // What keeps the form from being saved, by field name ("address", "port", "secret", "sni",
    // "publicKey"), in the interface language; empty when it may be saved.
    std::map<std::string, std::string> problems() const;

    // Reads a form from a JSON object whose keys are the field names above. Missing keys and
    // nulls keep the initial values; "port" may be a number or a text. Throws DecodeError on
    // a value of the wrong type, a choice outside its list or an unknown key, so a misspelt
    // field is never silently ignored.
    static ManualServerForm fromJson(const Json& json);
};

// The share link for the form. Throws std::invalid_argument when the port is not an integer
// from 1 to 65535 (the form validates it before building).
std::string buildLink(const ManualServerForm& form);

}  // namespace zelvan
