#include <QCoreApplication>

#include "platform/log_folder.h"

namespace zelvan {

QString defaultLogFolder() {
    // The program is installed where only administrators write, and runs elevated.
    return QCoreApplication::applicationDirPath() + "/logs";
}

}  // namespace zelvan
