#pragma once
// Reads the stored subscription list straight into records, without building a JSON document
// first: with tens of thousands of servers, building and walking that document is most of what
// reading the list costs at start-up. It reads the list as the records write it and gives up
// (nothing) on whatever it does not expect — a value of another type, a surrogate escape, a byte
// order mark, text that is not JSON — so the document reader then decides, with its own messages.
// What it does read, it reads as the document reader would.

#include <optional>
#include <string_view>
#include <vector>

#include "models/subscription.h"

namespace zelvan::models {

std::optional<std::vector<Subscription>> readStoredList(std::string_view text);

}  // namespace zelvan::models
