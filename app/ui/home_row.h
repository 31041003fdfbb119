#pragma once
// One line of the home list: a subscription's header, one of its servers, or the note that it
// has no servers. Holds everything the row shows, so two builds can be compared field by field,
// and a key that names the same line in every build, so the list can update rows in place.
// A subscription's rows are built together from a copy of the subscription and the state around
// it (RowsState), so a list can keep the rows of every subscription whose copy and state are
// unchanged.

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "services/controller/app_controller.h"

namespace zelvan::ui {

struct HomeRow {
    enum class Kind { Header, Note, Server };

    // --- identity: the subscription's id, then "h" (header), "n" (note) or the server's own
    // content (link or configuration, and name; numbered when the same server repeats), so a
    // server keeps its row when a refresh moves it within its subscription
    QByteArray key;

    QString subId;
    int subIndex = 0;
    Kind kind = Kind::Header;
    // A server row's index in its subscription's servers; -1 for a header or a note.
    int serverIndex = -1;

    // --- header
    QString name;
    QString info;       // "until 05.03.2025 · 1.5 GB / 10 GB · 3 servers"
    double usage = -1;  // used share of the traffic, 0…1; negative when there is no limit
    bool expired = false;
    bool locked = false;  // the seller hides the servers' settings
    bool star = false;
    bool collapsed = false;
    bool refreshing = false;
    bool pinging = false;   // a latency run of the subscription is under way
    QString supportLink;    // empty when the seller offers none
    bool telegram = false;  // the support link opens Telegram
    QString renewUrl;       // empty when there is none
    QString announce;       // trimmed; empty when there is none
    QString announceUrl;    // where the announcement leads; empty when nowhere
    // Why the seller's panel refused this device at the last download, with the seller's words;
    // empty when it did not.
    QString refusal;

    // --- server
    // The subscription as the row was built from it, shared by its rows: the server's title and
    // subtitle are made from it when first asked for, so a long list makes no texts it never
    // shows (a subtitle may take a share link's conversion).
    std::shared_ptr<const Subscription> source;
    Ping ping;
    bool selected = false;

    // The server's title and subtitle: made from `source` on first use, else as set.
    const QString& title() const;
    const QString& subtitle() const;
    void setTexts(QString title, QString subtitle);
    // The server of a row built from a source.
    const ServerItem& server() const {
        return source->servers[static_cast<std::size_t>(serverIndex)];
    }

    // title() and subtitle() once made.
    mutable QString madeTitle;
    mutable QString madeSubtitle;
    mutable bool textsMade = false;
};

// What a subscription's rows show besides the subscription itself.
struct RowsState {
    int subIndex = 0;
    bool collapsed = false;
    bool refreshing = false;
    bool pinging = false;
    bool expired = false;
    std::int64_t selected = -1;  // the selected server's index in it, or -1
    std::string refusal;         // see HomeRow::refusal

    bool operator==(const RowsState&) const = default;
};

// `holdsSelection`: the subscription is the one whose server is selected (list().selected()).
RowsState rowsState(const AppController& controller, const Subscription& sub, int subIndex,
                    const DateTime& now, bool holdsSelection);

// A subscription's rows: its header, then (unless collapsed) its servers or the note that there
// are none.
std::vector<HomeRow> subscriptionRows(const std::shared_ptr<const Subscription>& sub,
                                      const RowsState& state);

// The rows for the controller's current state: every subscription's rows in turn.
std::vector<HomeRow> buildHomeRows(const AppController& controller);

// A link that opens Telegram: "tg://" or one of Telegram's web domains.
bool isTelegramLink(const std::string& link);

}  // namespace zelvan::ui
