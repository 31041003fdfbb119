#include <QProcess>

#include "platform/system_commands.h"

namespace zelvan {

QString coreExecutableName() {
    return QStringLiteral("xray.exe");
}

void flushDnsCache() {
    QProcess flush;
    flush.setStandardOutputFile(QProcess::nullDevice());
    flush.setStandardErrorFile(QProcess::nullDevice());
    flush.setProgram("ipconfig");
    flush.setArguments({"/flushdns"});
    flush.startDetached();
}

}  // namespace zelvan
