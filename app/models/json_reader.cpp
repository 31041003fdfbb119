/*
 * Reads typed fields out of parsed JSON for the record types and turns a type mismatch into a
 * DecodeError. The optional readers share one path: look the key up, return nullopt when nothing
 * is there, check the type, then convert. Defaults are left to the callers, which add them with
 * value_or. The records run requireObject on the whole value before reading keys from it.
 */
#include "models/json_reader.h"

namespace zelvan::models {
namespace {

using json::present;

// Being [[noreturn]], it lets the readers use the value straight after a failed check's branch.
[[noreturn]] void wrongType(std::string_view key, std::string_view expected) {
    throw DecodeError("\"" + std::string(key) + "\" must be " + std::string(expected));
}

}  // namespace

// Hands back the same reference, so the result lives only as long as the argument.
const Json& requireObject(const Json& value, std::string_view what) {
    if (!value.is_object()) {
        throw DecodeError(std::string(what) + " must be an object");
    }
    return value;
}

std::optional<std::string> optText(const Json& object, std::string_view key) {
    const Json* value = present(object, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    if (!value->is_string()) {
        wrongType(key, "text");
    }
    return value->get<std::string>();
}

// A null value throws just like a missing key, since neither holds a string.
std::string requireText(const Json& object, std::string_view key) {
    const Json* value = json::find(object, key);
    if (value == nullptr || !value->is_string()) {
        wrongType(key, "text");
    }
    return value->get<std::string>();
}

std::optional<bool> optFlag(const Json& object, std::string_view key) {
    const Json* value = present(object, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    if (!value->is_boolean()) {
        wrongType(key, "true or false");
    }
    return value->get<bool>();
}

std::optional<std::int64_t> optInteger(const Json& object, std::string_view key) {
    const Json* value = present(object, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    // asInt decides what counts as an integer; its empty result becomes the error.
    std::optional<std::int64_t> number = json::asInt(*value);
    if (!number) {
        wrongType(key, "an integer");
    }
    return number;
}

std::optional<std::vector<std::string>> optTextList(const Json& object, std::string_view key) {
    const Json* value = present(object, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    if (!value->is_array()) {
        wrongType(key, "an array");
    }
    std::vector<std::string> texts;
    texts.reserve(value->size());
    for (const Json& element : *value) {
        // Only the array itself is type-checked; each element goes through textForm whatever its
        // type.
        texts.push_back(json::textForm(element));
    }
    return texts;
}

// The counterpart of optText: the null written here reads back as absent.
Json textOrNull(const std::optional<std::string>& value) {
    return value ? Json(*value) : Json(nullptr);
}

}  // namespace zelvan::models
