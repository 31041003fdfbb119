#pragma once
// The text a failed platform answer is shown with.

#include <string>
#include <string_view>

namespace zelvan {

// The answer's "detail" when its body is a JSON object that has one, else "Error <status>" in
// the interface language. Never empty, never throws.
std::string platformErrorText(int status, std::string_view body);

}  // namespace zelvan
