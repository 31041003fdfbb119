/*
 * Parses, queries, prints and prunes ordered JSON values, reporting bad text or a wrong type
 * through an empty optional or a null pointer. Text passes the depth scan before it reaches the
 * library's parser, so parsed values stay shallow enough for the recursive work done on them
 * later. The key lookups all rest on find, and prune and pruneChild call each other to walk a
 * value from the leaves up.
 */
#include "text/json_util.h"

#include <limits>
#include <utility>

namespace zelvan::json {
namespace {

// Nesting depth of arrays and objects in JSON text, counted outside strings; stops counting once
// the limit is passed.
bool nestsTooDeep(std::string_view text) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                // Skips the escaped character, so that \" does not end the string.
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxDepth) {
                return true;
            }
        } else if (c == ']' || c == '}') {
            // Stray closing brackets can take this below zero; the scan judges depth alone and
            // leaves syntax to the parser.
            --depth;
        }
    }
    return false;
}

bool isEmptyContainer(const Json& value) {
    return (value.is_object() || value.is_array()) && value.empty();
}

// Prunes a member or element; true when it should then be dropped.
bool pruneChild(Json& child) {
    if (child.is_null()) {
        return true;
    }
    // Pruning comes before the emptiness test so that emptiness spreads upward: in
    // {"a":{"b":null}} the inner object loses b, becomes empty and is dropped too.
    prune(child);
    return isEmptyContainer(child);
}

}  // namespace

std::optional<Json> parse(std::string_view text) {
    if (nestsTooDeep(text)) {
        return std::nullopt;
    }
    // With exceptions off, a syntax error comes back as a discarded value, which is distinct from
    // a parsed null.
    Json value = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) {
        return std::nullopt;
    }
    return value;
}

std::optional<Json> parseObject(std::string_view text) {
    std::optional<Json> value = parse(text);
    if (!value || !value->is_object()) {
        return std::nullopt;
    }
    return value;
}

std::string compact(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string pretty(const Json& value) {
    return value.dump(2, ' ', false, Json::error_handler_t::replace);
}

std::string textForm(const Json& value) {
    if (value.is_string()) {
        return value.get_ref<const std::string&>();
    }
    return compact(value);
}

std::optional<std::int64_t> asInt(const Json& value) {
    // The unsigned test has to come first, because is_number_integer is true for unsigned values
    // as well. 9223372036854775808 is one past the signed maximum and gives no value.
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(u);
    }
    if (value.is_number_integer()) {
        return value.get<std::int64_t>();
    }
    return std::nullopt;
}

bool has(const Json& object, std::string_view key) {
    const Json* found = find(object, key);
    return found != nullptr && !found->is_null();
}

const Json* find(const Json& object, std::string_view key) {
    if (!object.is_object()) {
        return nullptr;
    }
    const auto it = object.find(std::string(key));
    // The pointer refers into the object itself, so adding or removing members can invalidate it.
    return it == object.end() ? nullptr : &*it;
}

void prune(Json& value) {
    // Containers are rebuilt only from their first dropped child on; most keep every child.
    if (value.is_object()) {
        // The map's own operator[] looks keys up; this walks its vector by position.
        auto& members = static_cast<Json::object_t::Container&>(value.get_ref<Json::object_t&>());
        std::size_t first = 0;
        while (first < members.size() && !pruneChild(members[first].second)) {
            ++first;
        }
        // Nothing to drop at this level; the children have already been pruned in place.
        if (first == members.size()) {
            return;
        }
        Json::object_t kept;
        // One member is known to go, so this is enough room and no append has to regrow the
        // vector.
        kept.reserve(members.size() - 1);
        for (std::size_t i = 0; i < first; ++i) {
            // Keys are unique already: a plain append keeps the order without a search.
            kept.emplace_back(members[i].first, std::move(members[i].second));
        }
        // Starts after the member already found droppable; the ones before it were pruned by the
        // first loop.
        for (std::size_t i = first + 1; i < members.size(); ++i) {
            if (!pruneChild(members[i].second)) {
                kept.emplace_back(members[i].first, std::move(members[i].second));
            }
        }
        value.get_ref<Json::object_t&>() = std::move(kept);
    } else if (value.is_array()) {
        std::erase_if(value.get_ref<Json::array_t&>(),
                      [](Json& element) { return pruneChild(element); });
    }
}

void reserve(Json& object, std::size_t keys) {
    if (object.is_object()) {
        object.get_ref<Json::object_t&>().reserve(keys);
    }
}

const Json* present(const Json& object, std::string_view key) {
    const Json* value = find(object, key);
    return value != nullptr && !value->is_null() ? value : nullptr;
}

Json* present(Json& object, std::string_view key) {
    // Casting const away is sound because the caller's object was not const to begin with.
    return const_cast<Json*>(present(std::as_const(object), key));
}

}  // namespace zelvan::json
