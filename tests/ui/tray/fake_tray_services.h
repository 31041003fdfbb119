/*
 * Stands in for the tray and window services by logging what it is asked and keeping the resulting
 * state in public fields. A call first writes its journal entry, then awaits its fake's CallPlan,
 * and changes state only once that returns, so a held or failed call shows in the journal but not
 * in the fields. Each fake has its own plan, while both can write to one journal, which gives the
 * order of calls across tray and window. The journal is held by reference and must outlive the
 * fakes.
 */
#pragma once
// Tray and window services for tests: each call is recorded in one shared journal, in order, and
// any call can be made to wait for a latch or to fail.

#include <QCoro/QCoroTask>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "async/latch.h"
#include "ui/tray/tray_service.h"
#include "ui/tray/window_service.h"

namespace zelvan::testing {

// Every call to either fake, e.g. "tray.setIcon assets/tray_on.ico" or "window.hide".
using Journal = std::vector<std::string>;

// How the fakes' calls behave, by call name ("setIcon", "hide", …).
class CallPlan {
public:
    // The named call waits until the latch is released (for every call made until then).
    std::shared_ptr<Latch> hold(const std::string& call) {
        auto latch = std::make_shared<Latch>();
        // A second hold on the same name replaces the first latch; calls already waiting on the
        // old one can then be woken only through the pointer returned earlier.
        holds_[call] = latch;
        return latch;
    }
    // Wakes the calls waiting under this name and lets later ones pass without waiting. A name
    // that isn't held is ignored.
    void release(const std::string& call) {
        if (auto found = holds_.find(call); found != holds_.end()) {
            found->second->release();
            holds_.erase(found);
        }
    }
    void fail(const std::string& call) { failing_[call] = true; }
    void heal(const std::string& call) { failing_.erase(call); }

    // Names without a hold or failure pass straight through. The name is taken by value because
    // the coroutine still needs it after suspending.
    QCoro::Task<> run(std::string call) {
        auto held = holds_.find(call);
        if (held != holds_.end()) {
            // This copy keeps the latch alive across the wait, since release() erases the map
            // entry; the iterator must not be used after that.
            const std::shared_ptr<Latch> latch = held->second;
            co_await *latch;
        }
        // Checked after the wait, so a failure can be set while a call is held: hold("hide"),
        // hide(), fail("hide"), release("hide") ends in "hide failed".
        if (failing_.contains(call)) {
            throw std::runtime_error(call + " failed");
        }
    }

private:
    std::map<std::string, std::shared_ptr<Latch>> holds_;
    std::map<std::string, bool> failing_;
};

class FakeTray : public ui::TrayService {
public:
    explicit FakeTray(Journal& journal) : journal_(journal) {}

    QCoro::Task<> setIcon(std::string assetPath) override {
        record("setIcon " + assetPath);
        co_await plan.run("setIcon");
        icon = assetPath;
    }
    QCoro::Task<> setToolTip(std::string text) override {
        // The text stays out of the journal; toolTips has it once the call succeeds.
        record("setToolTip");
        co_await plan.run("setToolTip");
        toolTips.push_back(text);
        toolTip = text;
    }
    QCoro::Task<> setContextMenu(std::vector<ui::TrayMenuItem> items) override {
        record("setContextMenu");
        co_await plan.run("setContextMenu");
        menu = std::move(items);
    }
    QCoro::Task<> popUpContextMenu() override {
        record("popUpContextMenu");
        co_await plan.run("popUpContextMenu");
    }
    QCoro::Task<> removeIcon() override {
        record("removeIcon");
        co_await plan.run("removeIcon");
        removed = true;
    }

    // The label of the menu item with `key`, or "(none)".
    std::string label(const std::string& key) const {
        const ui::TrayMenuItem* item = find(key);
        return item != nullptr ? item->label : "(none)";
    }
    bool enabled(const std::string& key) const {
        // False for a missing key as well as for a disabled item; label() tells the two apart.
        const ui::TrayMenuItem* item = find(key);
        return item != nullptr && item->enabled;
    }
    int calls() const { return calls_; }

    CallPlan plan;
    std::string icon;
    std::string toolTip;
    std::vector<std::string> toolTips;  // every tooltip set, in order
    std::vector<ui::TrayMenuItem> menu;
    bool removed = false;

private:
    void record(std::string entry) {
        // Counts calls as they start, including those that later fail.
        ++calls_;
        journal_.push_back("tray." + std::move(entry));
    }
    // The pointer leads into menu, so it is valid only until the next setContextMenu replaces the
    // items.
    const ui::TrayMenuItem* find(const std::string& key) const {
        for (const ui::TrayMenuItem& item : menu) {
            if (item.key == key) {
                return &item;
            }
        }
        return nullptr;
    }

    Journal& journal_;
    int calls_ = 0;
};

class FakeWindow : public ui::WindowService {
public:
    explicit FakeWindow(Journal& journal) : journal_(journal) {}

    QCoro::Task<> setPreventClose(bool prevent) override {
        // The journal tells the two directions apart, but the plan knows both as
        // "setPreventClose".
        record(prevent ? "preventClose" : "allowClose");
        co_await plan.run("setPreventClose");
        preventClose = prevent;
    }
    QCoro::Task<> hide() override {
        record("hide");
        co_await plan.run("hide");
        visible = false;
    }
    QCoro::Task<> show() override {
        record("show");
        co_await plan.run("show");
        visible = true;
    }
    QCoro::Task<> focus() override {
        record("focus");
        co_await plan.run("focus");
        focused = true;
    }
    QCoro::Task<> restore() override {
        record("restore");
        co_await plan.run("restore");
        minimized = false;
    }
    QCoro::Task<bool> isMinimized() override {
        // A query, so it leaves no journal entry, though it can still be held or made to fail.
        co_await plan.run("isMinimized");
        co_return minimized;
    }
    QCoro::Task<> destroy() override {
        record("destroy");
        co_await plan.run("destroy");
        destroyed = true;
        visible = false;
    }

    CallPlan plan;
    bool preventClose = false;
    bool visible = true;
    bool minimized = false;
    bool focused = false;
    bool destroyed = false;

private:
    void record(std::string entry) { journal_.push_back("window." + std::move(entry)); }

    Journal& journal_;
};

}  // namespace zelvan::testing
