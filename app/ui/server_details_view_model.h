#pragma once
// One server as its details screen shows it (QML type "ServerDetails"): which view applies
// (the seller's lock, the fields of a share link, or a JSON configuration), the header's lines,
// the labelled fields, the link and the configuration as indented JSON.

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>
#include <QVariantList>

namespace zelvan::ui {

class ServerDetailsViewModel : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(ServerDetails)

public:
    enum View { Locked, Fields, JsonView };
    Q_ENUM(View)

private:
    Q_PROPERTY(
        QString subscriptionId READ subscriptionId WRITE setSubscriptionId NOTIFY serverChanged)
    Q_PROPERTY(int index READ index WRITE setIndex NOTIFY serverChanged)
    // False when no such server exists (any more).
    Q_PROPERTY(bool found READ found NOTIFY detailsChanged)
    Q_PROPERTY(View view READ view NOTIFY detailsChanged)
    Q_PROPERTY(QString title READ title NOTIFY detailsChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY detailsChanged)
    // "no response", "48 ms", or "" without a measurement.
    Q_PROPERTY(QString pingText READ pingText NOTIFY detailsChanged)
    // { label, value } in display order; empty when the link cannot be read.
    Q_PROPERTY(QVariantList fields READ fields NOTIFY detailsChanged)
    // The share link; "" for a JSON server and for a locked one.
    Q_PROPERTY(QString link READ link NOTIFY detailsChanged)
    // "" for a locked server.
    Q_PROPERTY(QString prettyJson READ prettyJson NOTIFY detailsChanged)

public:
    explicit ServerDetailsViewModel(QObject* parent = nullptr);

    const QString& subscriptionId() const { return subscriptionId_; }
    void setSubscriptionId(const QString& id);
    int index() const { return index_; }
    void setIndex(int index);
    bool found() const { return found_; }
    View view() const { return view_; }
    const QString& title() const { return title_; }
    const QString& subtitle() const { return subtitle_; }
    const QString& pingText() const { return pingText_; }
    const QVariantList& fields() const { return fields_; }
    const QString& link() const { return link_; }
    const QString& prettyJson() const { return prettyJson_; }

signals:
    void serverChanged();
    void detailsChanged();

private:
    // Reads the server again from the controller.
    void read();

    QString subscriptionId_;
    int index_ = -1;
    bool found_ = false;
    View view_ = Locked;
    QString title_;
    QString subtitle_;
    QString pingText_;
    QVariantList fields_;
    QString link_;
    QString prettyJson_;
};

}  // namespace zelvan::ui
