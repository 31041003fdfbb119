/*
 * Passes text to Qt's debug log as UTF-8, without added quotes.
 */
#include "async/diagnostics.h"

#include <QDebug>
#include <QString>

namespace zelvan {

void debugLine(const std::string& line) {
    qDebug().noquote() << QString::fromStdString(line);
}

}  // namespace zelvan
