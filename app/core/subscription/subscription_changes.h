#pragma once
// The decisions behind adding and refreshing: what a pasted text asks for, the subscription a
// first download makes, how a later download merges into it, and where new keys go. Pure; the
// controller does the downloads, the storing and the messages.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/server_item.h"
#include "models/subscription.h"
#include "models/subscription_result.h"
#include "text/date_time.h"

namespace zelvan {

// What a pasted (or deep-linked) text asks for.
struct PastedText {
    enum class Kind {
        Blank,            // nothing but white space
        LockedLink,       // `value` is the seller's code
        SubscriptionUrl,  // `value` is the http(s) URL
        Servers,          // `servers` holds the keys of a JSON configuration or share links
        UnreadableJson,   // looks like JSON, yields no server
        UnreadableKey,    // share links none of which converts; `value` says why the first fails
        NotALink,         // anything else, a deep link with broken escapes included
        TooDeep,          // add links wrapped in each other beyond kMaxAddLinkDepth
        TooLarge,         // longer than kMaxPastedBytes
    };
    Kind kind = Kind::Blank;
    std::string value;
    std::vector<ServerItem> servers;
    // Share links left out of `servers` because they do not convert.
    std::size_t unreadable = 0;
};

// Add links wrapped in each other are unwrapped this deep at most: real ones wrap once.
inline constexpr int kMaxAddLinkDepth = 4;
// The longest text read: far above any real configuration or list of keys.
inline constexpr std::size_t kMaxPastedBytes = 8 * 1024 * 1024;

// Deep-link prefixes are matched without regard to case, the text that follows keeps its own;
// an add link's payload is unescaped and read again. Share links that the converter cannot read
// are left out, so no key is stored that could never connect.
PastedText classifyPastedText(std::string_view text);

// A subscription from its first download: the title names it, else the file name the answer
// came as, else the URL's host.
Subscription subscriptionFromDownload(SubscriptionResult result, std::string id, std::string url,
                                      bool lockedLink, const DateTime& now);

// A later download of `subscription` from `url` (its own or one on another of the seller's
// domains): the servers are replaced, measured values follow the server's name (for equal names
// the later server wins), and what the download says replaces what it said before; an absent
// title or expiry keeps the old one.
void mergeDownload(Subscription& subscription, SubscriptionResult result, std::string url,
                   const DateTime& now);

// The most servers one subscription keeps, the first ones of the seller's list: past it every
// screen and command would slow down for servers nobody scrolls to.
inline constexpr std::size_t kMaxServersPerSubscription = 10'000;

// What follows the count of servers added or updated when `unsupported` proxies of the body were
// left out, and `overLimit` servers past kMaxServersPerSubscription: ", 3 of a type Zelvan does
// not support"; "" when none were.
std::string leftOutNote(std::size_t unsupported, std::size_t overLimit = 0);

// Whether the background refresh that runs every `tick` should download the subscription now:
// always, unless its seller set a period of its own that has not passed yet.
bool refreshDue(const Subscription& subscription, const DateTime& now,
                std::chrono::milliseconds tick);

// The position of the first server named `name`; 0 when there is none.
std::int64_t indexOfServerNamed(const std::vector<ServerItem>& servers, std::string_view name);

// A host name made of dot-separated labels of ASCII letters, digits and inner hyphens (1 to 63
// characters each, 253 at most in all) whose last label is not all digits: no address, port,
// path or credentials.
bool isPlainDomainName(std::string_view host);

// `url` with its host replaced by a seller's `domain`; absent when the domain is not a plain
// domain name or the move would leave HTTPS, since seller metadata must not redirect a
// subscription anywhere else.
std::optional<std::string> movedToDomain(std::string_view url, std::string_view domain);

// The URLs a refresh tries in turn: the present one, then the same URL on each of the seller's
// domains that it may move to, without repeats.
std::vector<std::string> refreshCandidates(const Subscription& subscription);

// Moves the subscription's URL to its seller's first domain; unchanged without one, and when
// it may not move there (see movedToDomain).
void applyDomainChange(Subscription& subscription);

// Keys added to the local group. Keys already in the group (the same link, else the same JSON,
// else the same name) are skipped; two equal new keys of one input are both added.
struct LocalAddition {
    std::size_t added = 0;
    // The first added key, or the group's copy of the first key given when none was new.
    std::int64_t selectedIndex = 0;
};
LocalAddition addToLocalGroup(Subscription& group, std::vector<ServerItem> items);

}  // namespace zelvan
