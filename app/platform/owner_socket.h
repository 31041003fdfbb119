#pragma once
// Where the window that owns a data folder listens for its later starts and for zelvan-cli.

#include <QString>
#include <filesystem>

namespace zelvan {

// The local socket's name for the data folder `folder` whose instance key is `key`: a place only
// the user can reach, so no one else can stand in for the window.
QString ownerSocketName(const QString& key, const std::filesystem::path& folder);

}  // namespace zelvan
