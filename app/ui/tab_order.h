#pragma once
// Tab in the order rows are shown, for a list view whose row items are made and reused as rows
// scroll into view.

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QPointer>
#include <QQuickItem>

namespace zelvan::ui {

// Tab moves through items in the order of their parent's children, and a list view makes and
// reuses its rows' items in the order rows scroll into view. `update()` puts the visible, enabled
// items that show rows (those with an `index` property) back in the rows' order, `last` after them.
class TabOrder : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The list's content item, whose children are the rows' items.
    Q_PROPERTY(QQuickItem* items MEMBER items_ NOTIFY itemsChanged)
    // An item that follows the rows (the list's footer), or null.
    Q_PROPERTY(QQuickItem* last MEMBER last_ NOTIFY lastChanged)

public:
    using QObject::QObject;

    Q_INVOKABLE void update();

signals:
    void itemsChanged();
    void lastChanged();

private:
    QPointer<QQuickItem> items_;
    QPointer<QQuickItem> last_;
};

}  // namespace zelvan::ui
