#include <QProcess>

#include "platform/system_commands.h"
#include "platform/system_folder_windows.h"

namespace zelvan {

QString coreExecutableName() {
    return QStringLiteral("xray.exe");
}

void flushDnsCache() {
    const std::wstring ipconfig = win::systemProgramPath(L"ipconfig.exe");
    if (ipconfig.empty()) {
        return;  // never by bare name: see system_folder_windows.h
    }
    QProcess flush;
    flush.setStandardOutputFile(QProcess::nullDevice());
    flush.setStandardErrorFile(QProcess::nullDevice());
    flush.setProgram(QString::fromStdWString(ipconfig));
    flush.setArguments({"/flushdns"});
    flush.startDetached();
}

// Windows takes the tunnel adapter's DNS servers from the core, whose leak filters keep lookups
// on the adapter.
QCoro::Task<std::optional<std::string>> routeDnsThroughTunnel(bool, std::vector<std::string>) {
    co_return std::nullopt;
}

}  // namespace zelvan
