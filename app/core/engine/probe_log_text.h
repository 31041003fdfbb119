#pragma once
// How a core's configuration appears in the engine log: a one-line summary, the outbound with
// every secret replaced by "***", and the core's own lines with those secrets masked.

#include <string>
#include <string_view>
#include <vector>

namespace zelvan {

// "outbound=<protocol> tag=<tag> net=<network> sec=<security>" of the first outbound; on an
// unreadable configuration "не разобрал конфиг: " and the reason.
std::string describeProbeConfig(std::string_view config);

// Compact JSON {"outbound": first outbound with secrets masked, "dns": the configuration's dns};
// "" when the configuration cannot be read.
std::string maskedProbeConfig(std::string_view config);

// The credentials of a configuration (the values maskedProbeConfig hides, four characters or
// longer), longest first; none when it cannot be read.
std::vector<std::string> secretValues(std::string_view config);
// `line` with every occurrence of each secret replaced by "***": the core quotes values it
// rejects ("invalid UUID: …").
std::string maskSecretValues(std::string line, const std::vector<std::string>& secrets);

}  // namespace zelvan
