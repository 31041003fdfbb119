#pragma once
// One line of the home list: a subscription's header, one of its servers, or the note that it
// has no servers. Holds everything the row shows, so two builds can be compared field by field,
// and a key that names the same line in every build, so the list can update rows in place.

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <string>
#include <vector>

#include "services/controller/app_controller.h"

namespace zelvan::ui {

struct HomeRow {
    static constexpr int kHeader = -1;
    static constexpr int kNote = -2;

    // --- identity: the subscription's id, then "h" (header), "n" (note) or the server's own
    // content (link or configuration, and name; numbered when the same server repeats), so a
    // server keeps its row when a refresh moves it within its subscription
    QByteArray key;

    QString subId;
    int subIndex = 0;
    int kind = kHeader;  // kHeader, kNote, or the index of a server in the subscription

    // --- header
    QString name;
    QString info;       // "until 05.03.2025 · 1.5 GB / 10 GB · 3 servers"
    double usage = -1;  // used share of the traffic, 0…1; negative when there is no limit
    bool expired = false;
    bool locked = false;  // the seller hides the servers' settings
    bool star = false;
    bool collapsed = false;
    bool refreshing = false;
    bool pinging = false;
    QString supportLink;    // empty when the seller offers none
    bool telegram = false;  // the support link opens Telegram
    QString renewUrl;       // empty when there is none
    QString announce;       // trimmed; empty when there is none

    // --- server
    QString title;
    QString subtitle;
    QVariant ping;  // invalid when never measured
    bool selected = false;

    bool operator==(const HomeRow&) const = default;
};

// The rows for the controller's current state: for every subscription its header, then (unless
// collapsed) its servers or the note that there are none.
std::vector<HomeRow> buildHomeRows(const AppController& controller);

// A link that opens Telegram: "tg://" or one of Telegram's web domains.
bool isTelegramLink(const std::string& link);

}  // namespace zelvan::ui
