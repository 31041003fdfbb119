#pragma once
// Base64 (RFC 4648) in both alphabets.

#include <optional>
#include <string>
#include <string_view>

namespace zelvan::base64 {

// Standard alphabet with "=" padding.
std::string encode(std::string_view bytes);
// URL-safe alphabet ("-" and "_"), with or without padding.
std::string encodeUrlSafe(std::string_view bytes, bool padded = true);

// Decodes text in the standard or the URL-safe alphabet (they may be mixed). The length must
// be a multiple of four and "=" may appear only as one or two final characters; any other
// character (white space included) is an error. Absent on error.
std::optional<std::string> decode(std::string_view text);

// `text` with "=" appended until its length is a multiple of four.
std::string padded(std::string_view text);

// The lenient reading used for pasted and downloaded text: white space removed, either
// alphabet, padding optional, then decoded as UTF-8 with malformed bytes replaced.
std::optional<std::string> decodeLenientText(std::string_view text);

}  // namespace zelvan::base64
