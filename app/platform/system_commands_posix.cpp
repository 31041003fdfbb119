#include <QProcess>
#include <QStandardPaths>

#include "platform/system_commands.h"

namespace zelvan {

QString coreExecutableName() {
    return QStringLiteral("xray");
}

void flushDnsCache() {
    // systemd-resolved's cache; without it there is no cache of ours to flush.
    const QString resolvectl = QStandardPaths::findExecutable("resolvectl");
    if (resolvectl.isEmpty()) {
        return;
    }
    QProcess flush;
    flush.setStandardOutputFile(QProcess::nullDevice());
    flush.setStandardErrorFile(QProcess::nullDevice());
    flush.setProgram(resolvectl);
    flush.setArguments({"flush-caches"});
    flush.startDetached();
}

}  // namespace zelvan
