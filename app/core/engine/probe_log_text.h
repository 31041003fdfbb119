#pragma once
// How a probe's configuration appears in the engine log: a one-line summary, and the outbound
// with every secret replaced by "***".

#include <string>
#include <string_view>

namespace zelvan {

// "outbound=<protocol> tag=<tag> net=<network> sec=<security>" of the first outbound; on an
// unreadable configuration "не разобрал конфиг: " and the reason.
std::string describeProbeConfig(std::string_view config);

// Compact JSON {"outbound": first outbound with secrets masked, "dns": the configuration's dns};
// "" when the configuration cannot be read.
std::string maskedProbeConfig(std::string_view config);

}  // namespace zelvan
