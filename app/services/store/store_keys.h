/*
 * Fixes the names under which the secure store's entries are saved, so writer and reader share one
 * spelling; an entry saved under a changed name would no longer be found.
 */
#pragma once

namespace zelvan::store_keys {

// Every key the program keeps in the secure store.
inline constexpr const char* kSettings = "settings";
// Also the stem of the keys under which damaged lists are kept.
inline constexpr const char* kSubscriptions = "subscriptions";
inline constexpr const char* kSelected = "selected";
inline constexpr const char* kOnboarded = "onboarded";
inline constexpr const char* kCollapsed = "collapsed";
inline constexpr const char* kLastPushId = "last_push_id";
inline constexpr const char* kDeviceToken = "device_token";
inline constexpr const char* kDeviceSecretKey = "device_sk";
inline constexpr const char* kHwid = "hwid";
inline constexpr const char* kTrayHintShown = "tray_hint_shown";

}  // namespace zelvan::store_keys
