// Draws the tray icons: a filled shield in the brand gradient while connected ("on"), a grey
// outline of it otherwise ("off"), each with the Z of the logo mark. Every size is drawn on its
// own pixel grid rather than scaled down, so the 16-pixel images stay sharp.
//
//   draw_tray_icons OUT_DIR
//
// writes tray_on.ico and tray_off.ico (16, 24, 32, 48, 64 and 256 pixels) and tray_on.png and
// tray_off.png (64 pixels). The committed files under assets/ come from this program:
//   cmake --build build/default --target draw_tray_icons
//   build/default/app/ui/tray/draw_tray_icons assets
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int kIcoSizes[] = {16, 24, 32, 48, 64, 256};
constexpr int kPngSize = 64;

const QColor kBrandFrom(0x5B, 0x2E, 0xEA);  // bottom-left
const QColor kBrandTo(0xA8, 0x66, 0xFF);    // top-right
// Reads on light and dark panels alike.
const QColor kOffGrey(0x8C, 0x8C, 0x99);

// The shield on a `size` grid, inset by `inset` pixels on every side.
QPainterPath shield(double size, double inset) {
    const double left = inset;
    const double right = size - inset;
    const double top = inset;
    const double bottom = size - inset;
    const double width = right - left;
    const double height = bottom - top;
    const double mid = left + width / 2;
    const double shoulder = top + height * 0.16;
    QPainterPath path;
    path.moveTo(mid, top);
    path.lineTo(right, shoulder);
    path.cubicTo(right, top + height * 0.58, mid + width * 0.30, top + height * 0.86, mid, bottom);
    path.cubicTo(mid - width * 0.30, top + height * 0.86, left, top + height * 0.58, left,
                 shoulder);
    path.closeSubpath();
    return path;
}

// The Z: top bar, diagonal, bottom bar, drawn as one stroke.
QPainterPath zMark(double size) {
    const double x0 = size * 0.33;
    const double x1 = size * 0.67;
    const double y0 = size * 0.33;
    const double y1 = size * 0.64;
    QPainterPath path;
    path.moveTo(x0, y0);
    path.lineTo(x1, y0);
    path.lineTo(x0, y1);
    path.lineTo(x1, y1);
    return path;
}

QImage draw(int size, bool on) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const double s = size;
    // Thin lines vanish at 16 pixels; below 1.6 pixels they turn to grey smears.
    const double line = std::max(1.6, s / 11.0);
    const double zLine = std::max(1.7, s / 10.0);
    if (on) {
        QLinearGradient gradient(0, s, s, 0);
        gradient.setColorAt(0, kBrandFrom);
        gradient.setColorAt(1, kBrandTo);
        painter.fillPath(shield(s, s / 32.0), gradient);
        painter.setPen(QPen(Qt::white, zLine, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(zMark(s));
    } else {
        const QPainterPath outline = shield(s, s / 32.0 + line / 2);
        QColor wash = kOffGrey;
        wash.setAlphaF(0.22);
        painter.fillPath(outline, wash);
        painter.setPen(QPen(kOffGrey, line, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(outline);
        painter.setPen(QPen(kOffGrey, zLine, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(zMark(s));
    }
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

void put16(QByteArray& out, std::uint16_t value) {
    out.append(static_cast<char>(value & 0xFF));
    out.append(static_cast<char>(value >> 8));
}

void put32(QByteArray& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.append(static_cast<char>((value >> shift) & 0xFF));
    }
}

QByteArray png(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A 32-bit device-independent bitmap as icon files hold it: a BITMAPINFOHEADER whose height
// counts the colour rows and the mask rows, BGRA rows from the bottom up, then the 1-bit
// transparency mask, each of its rows padded to four bytes.
QByteArray dib(const QImage& image) {
    const int w = image.width();
    const int h = image.height();
    const int maskStride = ((w + 31) / 32) * 4;
    QByteArray out;
    put32(out, 40);
    put32(out, static_cast<std::uint32_t>(w));
    put32(out, static_cast<std::uint32_t>(2 * h));
    put16(out, 1);   // planes
    put16(out, 32);  // bits per pixel
    put32(out, 0);   // no compression
    put32(out, static_cast<std::uint32_t>(w * h * 4 + maskStride * h));
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    for (int y = h - 1; y >= 0; --y) {
        for (int x = 0; x < w; ++x) {
            const QRgb pixel = image.pixel(x, y);
            out.append(static_cast<char>(qBlue(pixel)));
            out.append(static_cast<char>(qGreen(pixel)));
            out.append(static_cast<char>(qRed(pixel)));
            out.append(static_cast<char>(qAlpha(pixel)));
        }
    }
    for (int y = h - 1; y >= 0; --y) {
        QByteArray row(maskStride, '\0');
        for (int x = 0; x < w; ++x) {
            if (qAlpha(image.pixel(x, y)) == 0) {
                row[x / 8] = static_cast<char>(row[x / 8] | (0x80 >> (x % 8)));
            }
        }
        out.append(row);
    }
    return out;
}

// The icon file: a directory of entries, then each image; 256 pixels as PNG (as Windows
// expects it), the smaller ones as bitmaps, which every reader understands.
QByteArray ico(bool on) {
    std::vector<QByteArray> images;
    std::vector<int> sizes;
    for (const int size : kIcoSizes) {
        const QImage image = draw(size, on);
        images.push_back(size >= 256 ? png(image) : dib(image));
        sizes.push_back(size);
    }
    QByteArray out;
    put16(out, 0);
    put16(out, 1);  // icon
    put16(out, static_cast<std::uint16_t>(images.size()));
    std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        const int size = sizes[i];
        out.append(static_cast<char>(size >= 256 ? 0 : size));  // 0 means 256
        out.append(static_cast<char>(size >= 256 ? 0 : size));
        out.append('\0');  // no palette
        out.append('\0');
        put16(out, 1);
        put16(out, 32);
        put32(out, static_cast<std::uint32_t>(images[i].size()));
        put32(out, offset);
        offset += static_cast<std::uint32_t>(images[i].size());
    }
    for (const QByteArray& image : images) {
        out.append(image);
    }
    return out;
}

bool write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "draw_tray_icons: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: draw_tray_icons OUT_DIR\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    bool ok = true;
    for (const bool on : {true, false}) {
        const QString name = on ? QStringLiteral("tray_on") : QStringLiteral("tray_off");
        ok = write(out.filePath(name + ".ico"), ico(on)) && ok;
        ok = write(out.filePath(name + ".png"), png(draw(kPngSize, on))) && ok;
    }
    return ok ? 0 : 1;
}
