#pragma once
// The start-up benchmark's clock: with ZELVAN_REPORT_FIRST_FRAME=1 a window prints
// "first-frame <steady-clock ns>" when its first frame is on screen. The program and the bare
// window the benchmark compares it with share this, so both are measured the same way.

#include <QQuickWindow>
#include <chrono>
#include <cstdio>

namespace zelvan::host {

inline void reportFirstFrame(QQuickWindow* window) {
    if (qEnvironmentVariableIntValue("ZELVAN_REPORT_FIRST_FRAME") != 1) {
        return;
    }
    // Direct: frameSwapped comes from the render thread, and a queued call would add the main
    // thread's delay.
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [] {
            const auto now = std::chrono::steady_clock::now().time_since_epoch();
            std::printf("first-frame %lld\n",
                        static_cast<long long>(
                            std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
            std::fflush(stdout);
        },
        static_cast<Qt::ConnectionType>(Qt::DirectConnection | Qt::SingleShotConnection));
}

}  // namespace zelvan::host
