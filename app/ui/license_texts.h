#pragma once
// The full texts behind the licence entries, built into the resources from the system's licence
// files (license_texts.cmake). Kept out of the core: reading them is I/O.

#include <QString>

#include "core/license_entries.h"

namespace zelvan::ui {

// The entry's copyright lines, one a line.
QString licenseNotice(const LicenseEntry& entry);
// The whole licence, opening with its name.
QString licenseText(const LicenseEntry& entry);
// The copyright file the entry's library comes with, whole (a vcpkg build), or nothing.
QString licensePackageText(const LicenseEntry& entry);
// What the licence page shows for an entry, reflowed: its library's copyright file where the
// build has it, otherwise its copyright lines, then the licence.
QString licenseDocument(const LicenseEntry& entry);

// Joins the lines that a licence file broke at about 80 columns into paragraphs, so the text
// wraps to the window instead of leaving a ragged second line under each. A break stays before
// an empty line, an item ("a.", "1.2.", "(c)", "-"), a rule ("-----"), and after a short line; a
// centred line (a title) keeps its own line, starting at the left.
QString reflowLicenseText(const QString& text);

}  // namespace zelvan::ui
