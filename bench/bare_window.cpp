// bench_bare_window: the smallest Qt Quick Controls window (Material style, one label), the
// yardstick bench_startup measures zelvan's start-up and memory against. With
// ZELVAN_REPORT_FIRST_FRAME=1 it prints "first-frame <steady-clock ns>" when its first frame is
// swapped, exactly as zelvan does.
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <cstdio>

#include "host/first_frame_report.h"

namespace {

// Shown like zelvan's window: hidden until the host shows it, same size, same style.
constexpr char kWindow[] = R"(
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

ApplicationWindow {
    width: 420
    height: 780
    visible: false
    Material.theme: Material.Dark
    Label {
        anchors.centerIn: parent
        text: "Hello"
    }
}
)";

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));

    QQmlApplicationEngine engine;
    engine.loadData(kWindow);
    QQuickWindow* window = engine.rootObjects().isEmpty()
                               ? nullptr
                               : qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    if (window == nullptr) {
        std::fprintf(stderr, "bench_bare_window: the window could not be loaded\n");
        return 1;
    }
    zelvan::host::reportFirstFrame(window);
    window->show();
    return QGuiApplication::exec();
}
