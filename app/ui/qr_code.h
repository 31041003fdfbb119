#pragma once
// QR codes: a text drawn as one (a server's link, for a phone to scan), and the text read back
// from an image that holds one (a screenshot or photo of a seller's code).

#include <QtQml/qqmlregistration.h>

#include <QImage>
#include <QQuickPaintedItem>
#include <QString>
#include <optional>

namespace zelvan::ui {

// The text's QR code, one pixel per module, with a quiet zone of two modules; a null image when
// the text does not fit in one.
QImage qrCodeImage(const QString& text);

// The text of the first QR code in the image; absent when there is none.
std::optional<QString> readQrCode(const QImage& image);

// Draws `text` as a QR code, dark modules on white, scaled to whole pixels and centred.
class QrCodeItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(QrCode)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    // False when the text does not fit in a QR code.
    Q_PROPERTY(bool valid READ valid NOTIFY textChanged)

public:
    explicit QrCodeItem(QQuickItem* parent = nullptr);

    const QString& text() const { return text_; }
    void setText(const QString& text);
    bool valid() const { return !image_.isNull(); }

    void paint(QPainter* painter) override;

signals:
    void textChanged();

private:
    QString text_;
    QImage image_;
};

}  // namespace zelvan::ui
