// Renders the logo mark into the program's icons: the PNGs of the Linux icon theme and the
// Windows icon file. The outputs are committed; run tools/make-icons.sh after changing the logo.
//
//   zelvan-make-icons LOGO.svg HICOLOR_DIR ICO_FILE
//
// writes HICOLOR_DIR/<n>x<n>/apps/zelvan.png for every theme size and ICO_FILE with every size
// Windows asks for, all 32-bit with alpha.
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QtEndian>
#include <cstdio>
#include <vector>

namespace {

constexpr int kThemeSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};
constexpr int kIcoSizes[] = {16, 20, 24, 32, 40, 48, 64, 96, 128, 256};

QImage render(const QString& svg, int size) {
    QImageReader reader(svg);
    reader.setScaledSize(QSize(size, size));
    QImage image = reader.read();
    if (image.isNull()) {
        std::fprintf(stderr, "cannot render %s: %s\n", qPrintable(svg),
                     qPrintable(reader.errorString()));
        return image;
    }
    return image.convertToFormat(QImage::Format_ARGB32);
}

template <typename T>
void put(QByteArray& out, T value) {
    const T little = qToLittleEndian(value);
    out.append(reinterpret_cast<const char*>(&little), sizeof little);
}

// An icon image as Windows stores it: a 32-bit bottom-up bitmap of twice the height (colour
// rows, then the 1-bit transparency mask rows).
QByteArray dib(const QImage& image) {
    const int size = image.width();
    const int maskStride = ((size + 31) / 32) * 4;
    QByteArray out;
    put<quint32>(out, 40);  // header size
    put<qint32>(out, size);
    put<qint32>(out, size * 2);
    put<quint16>(out, 1);   // planes
    put<quint16>(out, 32);  // bits per pixel
    put<quint32>(out, 0);   // uncompressed
    put<quint32>(out, static_cast<quint32>(size * size * 4 + maskStride * size));
    put<qint32>(out, 0);
    put<qint32>(out, 0);
    put<quint32>(out, 0);
    put<quint32>(out, 0);
    for (int y = size - 1; y >= 0; --y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < size; ++x) {
            put<quint8>(out, static_cast<quint8>(qBlue(row[x])));
            put<quint8>(out, static_cast<quint8>(qGreen(row[x])));
            put<quint8>(out, static_cast<quint8>(qRed(row[x])));
            put<quint8>(out, static_cast<quint8>(qAlpha(row[x])));
        }
    }
    for (int y = size - 1; y >= 0; --y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        QByteArray mask(maskStride, '\0');
        for (int x = 0; x < size; ++x) {
            if (qAlpha(row[x]) == 0) {
                mask[x / 8] = static_cast<char>(mask[x / 8] | (0x80 >> (x % 8)));
            }
        }
        out.append(mask);
    }
    return out;
}

QByteArray png(const QImage& image) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out;
}

// The largest image is stored as PNG, as Windows expects for 256 px; the others as bitmaps,
// which every consumer of icon files reads.
QByteArray ico(const std::vector<QImage>& images) {
    std::vector<QByteArray> data;
    for (const QImage& image : images) {
        data.push_back(image.width() >= 256 ? png(image) : dib(image));
    }
    QByteArray out;
    put<quint16>(out, 0);
    put<quint16>(out, 1);  // icon
    put<quint16>(out, static_cast<quint16>(images.size()));
    quint32 offset = static_cast<quint32>(6 + 16 * images.size());
    for (std::size_t at = 0; at < images.size(); ++at) {
        const int size = images[at].width();
        put<quint8>(out, static_cast<quint8>(size >= 256 ? 0 : size));  // 0 means 256
        put<quint8>(out, static_cast<quint8>(size >= 256 ? 0 : size));
        put<quint8>(out, 0);  // no palette
        put<quint8>(out, 0);
        put<quint16>(out, 1);
        put<quint16>(out, 32);
        put<quint32>(out, static_cast<quint32>(data[at].size()));
        put<quint32>(out, offset);
        offset += static_cast<quint32>(data[at].size());
    }
    for (const QByteArray& bytes : data) {
        out.append(bytes);
    }
    return out;
}

bool write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");  // no window: it runs in scripts and on CI
    }
    QGuiApplication app(argc, argv);
    const QStringList args = QGuiApplication::arguments();
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: zelvan-make-icons LOGO.svg HICOLOR_DIR ICO_FILE\n");
        return 2;
    }
    const QString& svg = args[1];
    for (int size : kThemeSizes) {
        const QImage image = render(svg, size);
        const QString path = QStringLiteral("%1/%2x%2/apps/zelvan.png").arg(args[2]).arg(size);
        if (image.isNull() || !write(path, png(image))) {
            return 1;
        }
    }
    std::vector<QImage> images;
    for (int size : kIcoSizes) {
        images.push_back(render(svg, size));
        if (images.back().isNull()) {
            return 1;
        }
    }
    return write(args[3], ico(images)) ? 0 : 1;
}
