#pragma once
// Starts a helper program (the core) as a contained child: it never outlives the application,
// however the application ends. Its standard input is written from here, its output comes back
// in chunks, and its end is reported once all of its output has been delivered. Everything
// happens on the thread that owns the object, through its event loop.
//
// Linux starts the child without copying the application's memory (a copy of a large graphical
// process per core costs more than the core's whole start). Start children from the application's
// main thread: the kernel's parent-death signal follows the thread that started the child.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <utility>
#include <vector>

namespace zelvan {

struct SpawnRequest {
    QString program;
    QStringList arguments;
    // Empty: the application's own.
    QString workingDirectory;
    // Set in the child's environment on top of the application's.
    std::vector<std::pair<QString, QString>> environment;
};

class SpawnedProcess : public QObject {
    Q_OBJECT

public:
    enum class Stream { Output, Error };

    SpawnedProcess();
    // Kills a child that still runs and reaps it.
    ~SpawnedProcess() override;

    // Emits started() once the program runs, or startFailed() with a message naming the program
    // and the reason; either may come before this returns. Call once.
    void start(const SpawnRequest& request);
    // 0 until the child runs.
    qint64 pid() const;
    // Queued and written as the child reads; a child that stops reading never blocks us.
    void write(const QByteArray& data);
    // Closes standard input once everything queued is written.
    void closeInput();
    void kill();

signals:
    void started();
    void startFailed(const QString& message);
    void output(zelvan::SpawnedProcess::Stream stream, const QByteArray& data);
    // After the last output; `normal` is false for a child ended by a signal.
    void finished(int exitCode, bool normal);

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace zelvan
