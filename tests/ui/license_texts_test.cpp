// Every licence entry opens onto its full text: its own copyright lines, then the licence it
// names, as the build took it from the system's licence files.
#include "ui/license_texts.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>
#include <map>
#include <string>

#include "core/license_entries.h"

namespace zelvan::ui {
namespace {

// What the first lines of each entry's licence must say where it has a licence text of its own
// (on Linux every entry, in a vcpkg build those vcpkg does not build); a new entry needs its line
// here.
const std::map<std::string, std::string> kLicenseOpenings = {
    {"Xray-core", "Mozilla Public License Version 2.0"},
    {"Share-link converter", "MIT License"},
    {"Wintun", "Prebuilt Binaries License"},
    {"Qt 6", "GNU LESSER GENERAL PUBLIC LICENSE\n                       Version 3"},
    {"QCoro", "MIT License"},
    {"JSON for Modern C++ (nlohmann/json)", "MIT License"},
    {"libsodium", "ISC License"},
    {"ZXing-C++", "Apache License\n                           Version 2.0"},
    {"yaml-cpp", "MIT License"},
    {"Material Design icons font", "Apache License\n                           Version 2.0"},
};

QString firstLines(const QString& text, int count) {
    return text.section(QLatin1Char('\n'), 0, count - 1);
}

// An entry shown with its copyright lines and the licence it names.
void expectNoticeAndLicence(const LicenseEntry& entry) {
    const auto opening = kLicenseOpenings.find(entry.package);
    ASSERT_NE(opening, kLicenseOpenings.end()) << "no expected licence for this entry";

    const QString text = licenseText(entry);
    EXPECT_GT(text.size(), 500) << "not a whole licence";
    EXPECT_TRUE(firstLines(text, 3).contains(QString::fromStdString(opening->second)))
        << firstLines(text, 3).toStdString();
    // The licence the list names is the one the text is.
    const std::string listed = entry.text.substr(0, entry.text.find('\n'));
    EXPECT_TRUE(firstLines(text, 3).contains(QString::fromStdString(listed).section(' ', 0, 0),
                                             Qt::CaseInsensitive))
        << listed;

    const QString notice = licenseNotice(entry);
    ASSERT_FALSE(notice.isEmpty());
    for (const QString& line : notice.split(QLatin1Char('\n'))) {
        EXPECT_TRUE(line.startsWith(QStringLiteral("Copyright "))) << line.toStdString();
    }
    EXPECT_EQ(licenseDocument(entry), notice + QStringLiteral("\n\n") + reflowLicenseText(text));
}

TEST(LicenseTextsTest, EveryEntryHasItsCopyrightLinesAndTheLicenceItNames) {
    for (const LicenseEntry& entry : licenseEntries()) {
        SCOPED_TRACE(entry.package);
        const QString packageText = licensePackageText(entry);
        if (packageText.isEmpty()) {
            expectNoticeAndLicence(entry);
        } else {
            // A vcpkg build: the library's own copyright file, whole.
            EXPECT_GT(packageText.size(), 500) << "not a whole licence";
            EXPECT_EQ(licenseDocument(entry), reflowLicenseText(packageText.trimmed()));
        }
    }
}

// A vcpkg port's copyright file (the fixture of FreeType's: several licences joined under their
// file names) is shown whole, reflowed like any licence.
TEST(LicenseTextsTest, AnEntryWithItsLibrarysCopyrightFileShowsThatFileWhole) {
    const LicenseEntry entry{"Test package", "MIT License\nhttps://package.example.invalid/", "MIT",
                             "test-package"};
    QFile file(QStringLiteral(ZELVAN_LICENSE_PACKAGE_FIXTURE));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString onDisk = QString::fromUtf8(file.readAll());

    EXPECT_EQ(licensePackageText(entry), onDisk);
    const QString document = licenseDocument(entry);
    EXPECT_EQ(document, reflowLicenseText(onDisk.trimmed()));
    EXPECT_TRUE(document.startsWith(QStringLiteral("LICENSE.TXT:\n"))) << document.toStdString();
    EXPECT_TRUE(document.contains(QStringLiteral("\nFTL.TXT:\n")));
    EXPECT_TRUE(document.contains(QStringLiteral("\nGPLv2.TXT:\n")));
}

TEST(LicenseTextsTest, OneLicenceTextServesEveryEntryUnderIt) {
    const auto& entries = licenseEntries();
    const auto named = [&](const std::string& package) {
        for (const LicenseEntry& entry : entries) {
            if (entry.package == package) {
                return entry;
            }
        }
        ADD_FAILURE() << "no entry " << package;
        return LicenseEntry{};
    };
    const LicenseEntry qcoro = named("QCoro");
    const LicenseEntry json = named("JSON for Modern C++ (nlohmann/json)");
    if (!licensePackageText(qcoro).isEmpty()) {
        GTEST_SKIP() << "a vcpkg build: each library comes with its own file";
    }
    EXPECT_EQ(licenseText(qcoro), licenseText(json));
    EXPECT_NE(licenseNotice(qcoro), licenseNotice(json));
    EXPECT_TRUE(licenseNotice(json).contains(QStringLiteral("Niels Lohmann")));
    EXPECT_TRUE(licenseNotice(named("Qt 6")).contains(QStringLiteral("The Qt Company Ltd.")));
}

// The files break their lines at about 80 columns; the page joins each paragraph so it wraps to
// the window, and keeps every break that carries meaning.
TEST(LicenseTextsTest, ReflowJoinsParagraphsAndKeepsTheirShape) {
    const QString full = QStringLiteral(
        "Permission is hereby granted, free of charge, to any person obtaining a copy");
    const struct {
        const char* name;
        QString text;
        QString reflowed;
    } cases[] = {
        {"a paragraph's lines join, their indentation dropped",
         full + "\n  of this software and\n\nTHE SOFTWARE",
         full + " of this software and\n\nTHE SOFTWARE"},
        {"a short line ends its own line", "1.1. \"Contributor\"\n    means each individual",
         "1.1. \"Contributor\"\n    means each individual"},
        {"items start their own lines",
         full + "\n   a. reverse engineer\n" + full + "\n(c) remove\n" + full + "\n2.1. Grants",
         full + "\n   a. reverse engineer\n" + full + "\n(c) remove\n" + full + "\n2.1. Grants"},
        {"an item's own continuation joins it", "   b. " + full + "\n      parts, except",
         "   b. " + full + " parts, except"},
        {"rules and centred titles keep their lines, titles from the left",
         "Mozilla Public License Version 2.0 and some more words\n"
         "==================================\n"
         "                   GNU LESSER GENERAL PUBLIC LICENSE\n"
         "                       Version 3, 29 June 2007",
         "Mozilla Public License Version 2.0 and some more words\n"
         "==================================\n"
         "GNU LESSER GENERAL PUBLIC LICENSE\n"
         "Version 3, 29 June 2007"},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(reflowLicenseText(testCase.text).toStdString(), testCase.reflowed.toStdString())
            << testCase.name;
    }
}

}  // namespace
}  // namespace zelvan::ui
