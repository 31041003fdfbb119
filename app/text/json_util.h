#pragma once
// JSON helpers over insertion-ordered objects: key order is part of every output.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace zelvan {

using Json = nlohmann::ordered_json;

namespace json {

// Deepest nesting of arrays and objects that parse accepts. Copying, writing and pruning a
// value recurse once per level, so outside text must not choose the depth.
inline constexpr int kMaxDepth = 512;

// Parses JSON text; absent on any syntax error or nesting deeper than kMaxDepth. Never throws.
std::optional<Json> parse(std::string_view text);
// The object the text holds; absent when it is not JSON or not an object. Never throws.
std::optional<Json> parseObject(std::string_view text);

// Compact and two-space indented text. Invalid UTF-8 inside strings is replaced, never thrown.
std::string compact(const Json& value);
std::string pretty(const Json& value);

// The text form of a value as users and headers see it: a string as it is, numbers in decimal,
// true/false, "null" for null, compact JSON for arrays and objects.
std::string textForm(const Json& value);

// The value when it is a JSON integer that fits in 64 signed bits.
std::optional<std::int64_t> asInt(const Json& value);

// Present and not null.
bool has(const Json& object, std::string_view key);
// object[key] when object is an object that holds key (null included), else nullptr.
const Json* find(const Json& object, std::string_view key);
// object[key] when it is there and not null, else nullptr.
const Json* present(const Json& object, std::string_view key);
Json* present(Json& object, std::string_view key);

// Makes room for `keys` members in an object. Objects keep their members in a vector whose
// elements have a const key, so growing it copies every member (deeply) instead of moving it:
// reserve before inserting into objects that already hold large values.
void reserve(Json& object, std::size_t keys);

// Removes, recursively, every null, every object and array that is (or becomes) empty.
// Empty strings and false stay. A top-level value that becomes empty is left empty.
void prune(Json& value);

}  // namespace json
}  // namespace zelvan
