#include "platform/owner_socket.h"

namespace zelvan {

QString ownerSocketName(const QString& key, const std::filesystem::path&) {
    // A named pipe: the key alone, since a pipe's name may not hold a path.
    return key;
}

}  // namespace zelvan
