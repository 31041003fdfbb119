#pragma once
// Ties the life of every core the engine starts to the life of the application, so that no core
// outlives it, even when the application is killed or crashes.

#include <QtGlobal>

class QProcess;

namespace zelvan {

class CoreContainment {
public:
    // Call before the process is started: prepares what must happen inside the child.
    static void prepare(QProcess& process);
    // Call right after the process started, with its id. False when the process could not be
    // contained; it then runs normally but may survive an abnormal end of the application.
    // Never throws.
    static bool attach(qint64 pid);
};

}  // namespace zelvan
