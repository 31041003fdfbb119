#include "ui/tray/qt_tray_service.h"

#include <QAction>
#include <QCursor>

#include "platform/desktop_session.h"

namespace zelvan::ui {

QtTrayService::QtTrayService(QObject* parent)
    : TrayService(parent), menu_(std::make_unique<QMenu>()) {
    // The menu is attached as well as popped up on request: panels that show menus themselves
    // (StatusNotifierItem hosts) never report a right click.
    icon_.setContextMenu(menu_.get());
    connect(&icon_, &QSystemTrayIcon::activated, this, &QtTrayService::onActivated);
}

QtTrayService::~QtTrayService() {
    icon_.setContextMenu(nullptr);
}

bool QtTrayService::available() {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

QString QtTrayService::resourceFor(const std::string& assetPath) {
    return desktop::trayIconResource(QStringLiteral(":/") + QString::fromStdString(assetPath));
}

QCoro::Task<> QtTrayService::setIcon(std::string assetPath) {
    const QString resource = resourceFor(assetPath);
    auto found = icons_.find(resource);
    if (found == icons_.end()) {
        found = icons_.insert(resource, QIcon(resource));
    }
    icon_.setIcon(*found);
    if (!removed_ && !icon_.isVisible()) {
        icon_.show();
    }
    co_return;
}

QCoro::Task<> QtTrayService::setToolTip(std::string text) {
    icon_.setToolTip(QString::fromStdString(text));
    co_return;
}

QCoro::Task<> QtTrayService::setContextMenu(std::vector<TrayMenuItem> items) {
    // The old actions go later: this may run inside the handler of one of them.
    const QList<QAction*> old = menu_->actions();
    for (QAction* action : old) {
        menu_->removeAction(action);
        action->deleteLater();
    }
    for (const TrayMenuItem& item : items) {
        QAction* action = nullptr;
        if (item.kind == TrayMenuItem::Kind::Separator) {
            action = menu_->addSeparator();
        } else {
            action = menu_->addAction(QString::fromStdString(item.label));
            const std::string key = item.key;
            // Queued, so whatever the choice starts runs after the menu has finished with it.
            connect(
                action, &QAction::triggered, this, [this, key] { emit menuItemChosen(key); },
                Qt::QueuedConnection);
        }
        action->setEnabled(item.enabled);
    }
    co_return;
}

QCoro::Task<> QtTrayService::popUpContextMenu() {
    // Some platforms have shown the attached menu already by the time they report the click.
    if (!removed_ && !menu_->isVisible()) {
        menu_->popup(QCursor::pos());
    }
    co_return;
}

QCoro::Task<> QtTrayService::removeIcon() {
    removed_ = true;
    menu_->hide();
    icon_.hide();
    co_return;
}

void QtTrayService::onActivated(QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
        case QSystemTrayIcon::Trigger:
            emit leftClicked();
            break;
        case QSystemTrayIcon::Context:
            emit rightClicked();
            break;
        default:
            break;  // double and middle clicks mean nothing here
    }
}

}  // namespace zelvan::ui
