#pragma once
// The settings as the settings and routing screens see them (the singleton "Settings"): every
// value by its key, the lines derived from them, the core's version and logs, and this
// machine's LAN addresses. Every edit is saved at once; edits that shape the tunnel reconnect
// an active tunnel once, when the settings screen is left, so a series of edits costs one
// reconnect.

#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include "models/app_settings.h"

class QQmlEngine;
class QJSEngine;

namespace zelvan {
class AppController;
}

namespace zelvan::ui {

class SettingsViewModel : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Settings)
    QML_SINGLETON

    // Every setting by its stored key, as last edited.
    Q_PROPERTY(QVariantMap values READ values NOTIFY valuesChanged)
    Q_PROPERTY(QString routingSummary READ routingSummary NOTIFY valuesChanged)
    Q_PROPERTY(QString lanSubtitle READ lanSubtitle NOTIFY valuesChanged)
    Q_PROPERTY(QString aboutSubtitle READ aboutSubtitle NOTIFY valuesChanged)
    Q_PROPERTY(QString defaultPingUrl READ defaultPingUrl CONSTANT)
    // The core's version line, "" until it answered.
    Q_PROPERTY(QString coreVersion READ coreVersion NOTIFY valuesChanged)
    Q_PROPERTY(QStringList lanAddresses READ lanAddresses NOTIFY valuesChanged)
    // A setting that shapes the tunnel was saved since the screen opened (or since the
    // reconnect that leaving it caused).
    Q_PROPERTY(bool tunnelChanged READ tunnelChanged NOTIFY tunnelChangedChanged)

public:
    explicit SettingsViewModel(AppController& controller, QObject* parent = nullptr);
    static SettingsViewModel* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine);

    const QVariantMap& values() const { return values_; }
    QString routingSummary() const;
    QString lanSubtitle() const;
    QString aboutSubtitle() const;
    QString defaultPingUrl() const;
    const QString& coreVersion() const { return coreVersion_; }
    const QStringList& lanAddresses() const { return lanAddresses_; }
    bool tunnelChanged() const { return tunnelChanged_; }

    // The settings screen opened: forgets earlier tunnel edits, asks the core for its version
    // and reads the LAN addresses.
    Q_INVOKABLE void opened();
    // The settings screen went away: an active tunnel reconnects once when a tunnel setting
    // changed meanwhile.
    Q_INVOKABLE void left();

    // Sets a text or switch setting and saves it.
    Q_INVOKABLE void set(const QString& key, const QVariant& value);
    // Sets a whole-number setting from what the user typed; a text that is no number in the
    // setting's range shows the range and changes nothing. True when it was taken.
    Q_INVOKABLE bool setNumber(const QString& key, const QString& typed);
    // Writes the routing screen's switches and lists, and saves them as a tunnel change.
    Q_INVOKABLE void setRouting(bool directTm, bool blockAds, const QString& directDomains,
                                const QString& proxyDomains);
    // Every setting back to its default, except the language.
    Q_INVOKABLE void reset();
    // "min–max" for a whole-number setting.
    Q_INVOKABLE QString rangeHint(const QString& key) const;
    // A choice setting's values as [{key, text}], named in the interface language.
    Q_INVOKABLE QVariantList options(const QString& key) const;
    // The core's recent lines, oldest first; "" when there are none.
    Q_INVOKABLE QString logs() const;

signals:
    void valuesChanged();
    void tunnelChangedChanged();

private:
    // Applies the draft: shows it at once, then stores it through the controller.
    // Shows and stores the draft; `before` is the draft it replaced.
    void save(const AppSettings& before);
    QCoro::Task<> store(AppSettings next);
    QCoro::Task<> readCoreVersion();
    QCoro::Task<> reconnect();
    // Follows the controller's settings when no edit of ours is still being stored.
    void sync();
    void setTunnelChanged(bool changed);

    AppController& controller_;
    // The settings as edited: ahead of the controller's while saves are under way, so an edit
    // made meanwhile builds on the one before it.
    AppSettings draft_;
    int savesUnderWay_ = 0;
    QVariantMap values_;
    QString coreVersion_;
    QStringList lanAddresses_;
    bool tunnelChanged_ = false;
};

}  // namespace zelvan::ui
