#pragma once
// Typed reads of record fields: a missing key or null gives absent, a value of another JSON type
// throws DecodeError naming the key.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/decode_error.h"
#include "text/json_util.h"

namespace zelvan::models {

const Json& requireObject(const Json& value, std::string_view what);
std::optional<std::string> optText(const Json& object, std::string_view key);
std::string requireText(const Json& object, std::string_view key);
std::optional<bool> optFlag(const Json& object, std::string_view key);
std::optional<std::int64_t> optInteger(const Json& object, std::string_view key);
// An array (or absent), each element in its text form.
std::optional<std::vector<std::string>> optTextList(const Json& object, std::string_view key);

Json textOrNull(const std::optional<std::string>& value);

}  // namespace zelvan::models
