#include "ui/license_texts.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

namespace zelvan::ui {
namespace {

// Every entry's texts are built in; an empty result means a build without them, which the
// licence tests catch.
QString resourceText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

// A line this short ends where its author meant it to.
constexpr qsizetype kShortLine = 50;
// A line indented this far is centred: a title.
constexpr qsizetype kCentred = 15;

qsizetype indentation(const QString& line) {
    qsizetype at = 0;
    while (at < line.size() && line[at].isSpace()) {
        ++at;
    }
    return at;
}

bool isRule(const QString& line) {
    static const QRegularExpression rule(QStringLiteral(R"(^\s*([-=*_])\1{3,}\s*$)"));
    return rule.match(line).hasMatch();
}

bool standsAlone(const QString& line) {
    return line.trimmed().isEmpty() || indentation(line) >= kCentred || isRule(line);
}

bool endsParagraph(const QString& line) {
    return standsAlone(line) || line.size() < kShortLine;
}

bool startsParagraph(const QString& line) {
    static const QRegularExpression item(QStringLiteral(
        R"(^\s*(\(?([0-9]{1,3}|[A-Za-z]|[ivxIVX]{1,4})[.)]|\d+(\.\d+)+\.?|[-*])(\s|$))"));
    return standsAlone(line) || item.match(line).hasMatch();
}

}  // namespace

QString reflowLicenseText(const QString& text) {
    const QStringList lines = text.split(QLatin1Char('\n'));
    QString out;
    out.reserve(text.size());
    for (qsizetype at = 0; at < lines.size(); ++at) {
        const QString& line = lines[at];
        const bool joined = at > 0 && !endsParagraph(lines[at - 1]) && !startsParagraph(line);
        if (joined) {
            out += QLatin1Char(' ') + line.trimmed();
        } else {
            if (at > 0) {
                out += QLatin1Char('\n');
            }
            // Centred for 80 columns, a title would wrap in a narrow window: it starts the line.
            out += indentation(line) >= kCentred ? line.trimmed() : line;
        }
    }
    return out;
}

QString licenseNotice(const LicenseEntry& entry) {
    return resourceText(QStringLiteral(":/licenses/notices/%1.txt")
                            .arg(QString::fromStdString(entry.noticeKey)))
        .trimmed();
}

QString licenseText(const LicenseEntry& entry) {
    return resourceText(
        QStringLiteral(":/licenses/%1.txt").arg(QString::fromStdString(entry.spdx)));
}

QString licensePackageText(const LicenseEntry& entry) {
    return resourceText(
        QStringLiteral(":/licenses/packages/%1.txt").arg(QString::fromStdString(entry.noticeKey)));
}

QString licenseDocument(const LicenseEntry& entry) {
    const QString packageText = licensePackageText(entry);
    if (!packageText.isEmpty()) {
        return reflowLicenseText(packageText.trimmed());
    }
    return licenseNotice(entry) + QStringLiteral("\n\n") + reflowLicenseText(licenseText(entry));
}

}  // namespace zelvan::ui
