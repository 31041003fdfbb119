#pragma once

#include <stdexcept>
#include <string>

namespace zelvan {

// A stored or received record holds a value of the wrong JSON type.
class DecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace zelvan
