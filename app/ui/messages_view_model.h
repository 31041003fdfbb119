#pragma once
// The user messages as QML sees them (the singleton "Messages"): the controller's and the
// window's own (App), each once, in the order raised, for the screen in front to show.

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>

class QQmlEngine;
class QJSEngine;

namespace zelvan {
class AppController;
}

namespace zelvan::ui {

class AppState;

class MessagesViewModel : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Messages)
    QML_SINGLETON

public:
    MessagesViewModel(AppController& controller, AppState& app, QObject* parent = nullptr);
    static MessagesViewModel* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine);

signals:
    // ok: a success, else a failure.
    void message(const QString& text, bool ok);
};

}  // namespace zelvan::ui
