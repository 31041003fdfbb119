#pragma once
// The vmess reader: the text after "vmess://" is Base64 of a JSON object of named fields.

#include <string_view>

#include "text/json_util.h"

namespace zelvan::share_link {

// The proxy outbound for a vmess payload (the Base64 alone, without a "#name"). Throws
// LinkError: InvalidArgument when the payload is not Base64 of a JSON object or has no usable
// address or port, Type for a field of the wrong type, Unsupported for a retired transport.
Json vmessOutbound(std::string_view payload);

}  // namespace zelvan::share_link
