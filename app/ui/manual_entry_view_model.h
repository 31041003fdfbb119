#pragma once
// The manual-entry form (QML type "ManualEntry", one per screen): its values, the choices the
// protocol offers, the problems found when saving, and the add it hands the built link to.

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include "core/links/link_builder.h"

namespace zelvan::ui {

class ManualEntryViewModel : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(ManualEntry)

    // Every field by its name (protocol, network, …, port, secret, …), as last set.
    Q_PROPERTY(QVariantMap form READ form NOTIFY formChanged)
    Q_PROPERTY(QStringList networks READ networks NOTIFY formChanged)
    Q_PROPERTY(QStringList securities READ securities NOTIFY formChanged)
    Q_PROPERTY(bool usesUuid READ usesUuid NOTIFY formChanged)
    Q_PROPERTY(bool hasTransport READ hasTransport NOTIFY formChanged)
    Q_PROPERTY(bool usesPath READ usesPath NOTIFY formChanged)
    Q_PROPERTY(bool tls READ tls NOTIFY formChanged)
    // Messages by field name, from the last press of Save.
    Q_PROPERTY(QVariantMap problems READ problems NOTIFY problemsChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    // Why the last save failed; "" otherwise.
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)

public:
    explicit ManualEntryViewModel(QObject* parent = nullptr);

    QVariantMap form() const;
    QStringList networks() const;
    QStringList securities() const;
    bool usesUuid() const { return form_.usesUuid(); }
    bool hasTransport() const { return form_.hasTransport(); }
    bool usesPath() const { return form_.usesPath(); }
    bool tls() const { return form_.tls(); }
    const QVariantMap& problems() const { return problems_; }
    bool busy() const { return busy_; }
    const QString& error() const { return error_; }

    // The choice lists that do not depend on the protocol.
    Q_INVOKABLE QStringList choices(const QString& field) const;

    // Sets one field; the protocol goes through setProtocol.
    Q_INVOKABLE void set(const QString& field, const QString& value);
    // Switches the protocol and repairs the choices that depend on it.
    Q_INVOKABLE void setProtocol(const QString& protocol);
    // The share link the form stands for; "" while the form has problems.
    Q_INVOKABLE QString link() const;
    // Checks the form and, when it passes, adds its link; `added` or `error` tells the outcome.
    // False when it found problems or a save is already under way.
    Q_INVOKABLE bool save();

signals:
    void formChanged();
    void problemsChanged();
    void busyChanged();
    void errorChanged();
    void added();

private:
    void finished(int ticket, bool added, const QString& error);

    ManualServerForm form_;
    QVariantMap problems_;
    bool busy_ = false;
    QString error_;
    int ticket_ = 0;
};

}  // namespace zelvan::ui
