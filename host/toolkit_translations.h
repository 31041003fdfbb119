#pragma once
// The toolkit's own texts (standard dialog buttons, text-field menus, file dialogs) in the
// interface language. Our screens choose their texts themselves; these come from Qt's catalogues.

#include <QString>
#include <QTranslator>
#include <memory>
#include <vector>

namespace zelvan::host {

class ToolkitTranslations {
public:
    ToolkitTranslations() = default;
    ToolkitTranslations(const ToolkitTranslations&) = delete;
    ToolkitTranslations& operator=(const ToolkitTranslations&) = delete;
    ~ToolkitTranslations();

    // "ru" installs Qt's Russian catalogues, anything else removes them (the toolkit's own
    // language is English). Call again whenever the language changes; repeating the current
    // language changes nothing. False when the Russian catalogues could not be found, which
    // leaves the toolkit in English.
    bool apply(const QString& languageCode);

private:
    void removeAll();

    QString language_;
    std::vector<std::unique_ptr<QTranslator>> installed_;
};

}  // namespace zelvan::host
