#include "host/toolkit_translations.h"

#include <QCoreApplication>
#include <QDebug>
#include <QLibraryInfo>
#include <QLocale>

namespace zelvan::host {

ToolkitTranslations::~ToolkitTranslations() {
    removeAll();
}

bool ToolkitTranslations::apply(const QString& languageCode) {
    const QString language = languageCode == QLatin1String("ru") ? languageCode : QString();
    if (language == language_) {
        return language.isEmpty() || !installed_.empty();
    }
    removeAll();
    language_ = language;
    if (language.isEmpty()) {
        return true;
    }
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // "qt" gathers every module's catalogue but fails as a whole when one of them is missing;
    // the base module's alone still covers the dialogs and menus.
    for (const char* catalogue : {"qt", "qtbase"}) {
        auto translator = std::make_unique<QTranslator>();
        if (translator->load(QLocale(QLocale::Russian), QLatin1String(catalogue),
                             QLatin1String("_"), folder)) {
            QCoreApplication::installTranslator(translator.get());
            installed_.push_back(std::move(translator));
            return true;
        }
    }
    qWarning().noquote() << "toolkit translations: no Russian catalogue in" << folder;
    return false;
}

void ToolkitTranslations::removeAll() {
    for (const auto& translator : installed_) {
        QCoreApplication::removeTranslator(translator.get());
    }
    installed_.clear();
}

}  // namespace zelvan::host
