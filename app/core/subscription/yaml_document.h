#pragma once
// A YAML text read into the JSON form the rest of the program reads (for Clash
// configurations). Apart from the other readers: it needs the YAML library, which the Qt-free
// Windows build does not take.

#include <optional>
#include <string_view>

#include "text/json_util.h"

namespace zelvan {

// Deeper nesting than this is refused: real configurations nest a few levels, and the YAML
// library reads nesting by recursion.
inline constexpr int kMaxYamlDepth = 64;

// Mappings become objects (keys in their order), sequences arrays; a plain scalar that reads as
// true/false or an integer becomes one, every other scalar (and every quoted one) a string.
// Absent when the text is not YAML or nests too deeply.
std::optional<Json> readYamlDocument(std::string_view text);

}  // namespace zelvan
