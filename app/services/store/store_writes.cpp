/*
 * Hands text to the secure store in two ways: as a detached task whose caller goes on at once, or
 * awaited, after a check that the same copy is not there yet.
 */
#include "services/store/store_writes.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDebug>
#include <QString>

#include "async/detach.h"

namespace zelvan {
namespace {

std::string shortHash(const std::string& text) {
    const QByteArray digest = QCryptographicHash::hash(
        QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size())),
        QCryptographicHash::Sha256);
    return digest.toHex().left(12).toStdString();
}

}  // namespace

void writeInBackground(SecureStore& store, std::string key, std::string value) {
    // Built first, because the next statement moves `key` away.
    std::string context = "store: " + key + ": ";
    detach(store.write(std::move(key), std::move(value)), std::move(context));
}

QCoro::Task<> backUpUnreadable(SecureStore& store, std::string key, std::string text,
                               std::string reason) {
    const std::string backupKey = key + ".unreadable-" + shortHash(text);
    qWarning().noquote() << QString::fromStdString("store: \"" + key + "\" is unreadable (" +
                                                   reason + "); kept as \"" + backupKey + "\"");
    // The key carries a hash of the text, so an entry found here already holds the same content.
    if (!(co_await store.read(backupKey))) {
        co_await store.write(backupKey, text);
    }
}

}  // namespace zelvan
