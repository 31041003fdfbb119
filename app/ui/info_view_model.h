#pragma once
// What the information screen shows (the singleton "Info"): the core's version, the device's
// system and model, its hardware id, and the licences of what the program ships.

#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QVariantList>

class QQmlEngine;
class QJSEngine;

namespace zelvan {
class AppController;
}

namespace zelvan::ui {

class InfoViewModel : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Info)
    QML_SINGLETON

    // The core's version number ("25.3.6"), its whole line when it has none, "" until known.
    Q_PROPERTY(QString coreVersion READ coreVersion NOTIFY coreVersionChanged)
    Q_PROPERTY(QString osName READ osName NOTIFY deviceChanged)
    Q_PROPERTY(QString model READ model NOTIFY deviceChanged)
    Q_PROPERTY(QString hwid READ hwid NOTIFY deviceChanged)
    // { package, license, link } for every component and library shipped, in display order.
    Q_PROPERTY(QVariantList licenses READ licenses CONSTANT)

public:
    explicit InfoViewModel(AppController& controller, QObject* parent = nullptr);
    static InfoViewModel* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine);

    const QString& coreVersion() const { return coreVersion_; }
    QString osName() const;
    QString model() const;
    QString hwid() const;
    QVariantList licenses() const;

    // The screen opened: asks the core for its version.
    Q_INVOKABLE void load();
    // The full licence of the entry at `index` in `licenses`: its copyright lines, then the
    // licence's text; "" for an index outside the list.
    Q_INVOKABLE QString licenseDocument(int index) const;

signals:
    void coreVersionChanged();
    void deviceChanged();

private:
    QCoro::Task<> readCoreVersion();

    AppController& controller_;
    QString coreVersion_;
};

}  // namespace zelvan::ui
