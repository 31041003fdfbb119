/*
 * Turns text into a QR image and back with ZXing, and paints such an image in a QML item. The item
 * encodes once per text change and keeps the small image; paint() only enlarges it, so resizing
 * never encodes again.
 */
#include "ui/qr_code.h"

#include <ZXing/BarcodeFormat.h>
#include <ZXing/BitMatrix.h>
#include <ZXing/CharacterSet.h>
#include <ZXing/DecodeHints.h>
#include <ZXing/MultiFormatWriter.h>
#include <ZXing/ReadBarcode.h>

#include <QDebug>
#include <QPainter>
#include <algorithm>
#include <exception>

namespace zelvan::ui {

QImage qrCodeImage(const QString& text) {
    if (text.isEmpty()) {
        return {};
    }
    try {
        // Size 0 by 0 asks for the smallest image: a code of 21 modules with the margin of 2 on
        // both sides comes out 25 pixels wide.
        const ZXing::BitMatrix matrix = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode)
                                            .setEncoding(ZXing::CharacterSet::UTF8)
                                            .setMargin(2)
                                            .encode(text.toStdString(), 0, 0);
        QImage image(matrix.width(), matrix.height(), QImage::Format_Grayscale8);
        for (int y = 0; y < matrix.height(); ++y) {
            // Rows are fetched one by one because QImage pads each to a multiple of four bytes.
            uchar* row = image.scanLine(y);
            for (int x = 0; x < matrix.width(); ++x) {
                row[x] = matrix.get(x, y) ? 0 : 255;
            }
        }
        return image;
    } catch (const std::exception& error) {
        // Too long for the largest code: the screen says it cannot show one.
        qDebug().noquote() << "qr code:" << error.what();
        return {};
    }
}

std::optional<QString> readQrCode(const QImage& image) {
    if (image.isNull()) {
        return std::nullopt;
    }
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    // The view only points into gray, which must outlive it. The row stride is passed because of
    // padding: a 50-pixel row takes 52 bytes.
    const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(),
                                ZXing::ImageFormat::Lum, static_cast<int>(gray.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setTryHarder(true);
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    if (!result.isValid()) {
        return std::nullopt;
    }
    return QString::fromStdString(result.text());
}

QrCodeItem::QrCodeItem(QQuickItem* parent) : QQuickPaintedItem(parent) {}

void QrCodeItem::setText(const QString& text) {
    if (text == text_) {
        return;
    }
    text_ = text;
    // Encoded before the signal, because valid is announced by textChanged too.
    image_ = qrCodeImage(text_);
    emit textChanged();
    update();
}

void QrCodeItem::paint(QPainter* painter) {
    painter->fillRect(boundingRect(), Qt::white);
    if (image_.isNull()) {
        return;
    }
    // Whole pixels per module keep every edge sharp for a camera.
    const int side = static_cast<int>(std::min(width(), height()));
    // A 25-pixel image in a 260 by 210 item gets scale 8 and is drawn 200 wide at (30, 5). The
    // minimum of 1 keeps an item smaller than the image from dividing down to nothing; the code
    // then sticks out over its edges.
    const int scale = std::max(1, side / image_.width());
    const int drawn = image_.width() * scale;
    const int x = (static_cast<int>(width()) - drawn) / 2;
    const int y = (static_cast<int>(height()) - drawn) / 2;
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter->drawImage(QRect(x, y, drawn, drawn), image_);
}

}  // namespace zelvan::ui
