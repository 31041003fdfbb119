#include "core/subscription/yaml_document.h"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <string>

#include "text/text.h"

namespace zelvan {
namespace {

// The deepest nesting of flow collections ("[", "{") outside quotes, quotes taken to end with
// their line: checked before the library sees the text, since its reader recurses on them.
// Brackets inside quotes are no nesting, and the library reads none there either.
int flowDepth(std::string_view text) {
    int depth = 0;
    int deepest = 0;
    char quote = 0;
    for (const char c : text) {
        if (quote != 0) {
            if (c == quote || c == '\n') {
                quote = 0;
            }
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

Json scalar(const YAML::Node& node) {
    const std::string& value = node.Scalar();
    if (node.Tag() == "!") {
        return value;  // quoted: a string whatever it looks like
    }
    const std::string lower = text::toLower(value);
    if (lower == "true") {
        return true;
    }
    if (lower == "false") {
        return false;
    }
    if (lower == "~" || lower == "null") {
        return nullptr;
    }
    // Only integers written plainly: "007" or "+1" stay text (a password, a short id).
    if (std::optional<std::int64_t> number = text::parseInt(value);
        number && std::to_string(*number) == value) {
        return *number;
    }
    return value;
}

std::optional<Json> toJson(const YAML::Node& node, int depth) {
    if (depth > kMaxYamlDepth) {
        return std::nullopt;
    }
    switch (node.Type()) {
        case YAML::NodeType::Scalar:
            return scalar(node);
        case YAML::NodeType::Sequence: {
            Json array = Json::array();
            for (const YAML::Node& item : node) {
                std::optional<Json> value = toJson(item, depth + 1);
                if (!value) {
                    return std::nullopt;
                }
                array.push_back(std::move(*value));
            }
            return array;
        }
        case YAML::NodeType::Map: {
            Json object = Json::object();
            for (const auto& item : node) {
                std::optional<Json> value = toJson(item.second, depth + 1);
                if (!value) {
                    return std::nullopt;
                }
                // A key that is no scalar (rare, and nothing reads it) is left out.
                if (item.first.IsScalar()) {
                    object[item.first.Scalar()] = std::move(*value);
                }
            }
            return object;
        }
        case YAML::NodeType::Null:
        case YAML::NodeType::Undefined:
            return Json(nullptr);
    }
    return Json(nullptr);
}

}  // namespace

std::optional<Json> readYamlDocument(std::string_view text) {
    if (flowDepth(text) > kMaxYamlDepth) {
        return std::nullopt;
    }
    try {
        const YAML::Node root = YAML::Load(std::string(text));
        return toJson(root, 0);
    } catch (const YAML::Exception&) {
        return std::nullopt;
    }
}

}  // namespace zelvan
