#include "ui/tab_order.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace zelvan::ui {

void TabOrder::update() {
    if (items_ == nullptr) {
        return;
    }
    // The rows' items as they stand among the children, each with its row.
    const QList<QQuickItem*> children = items_->childItems();
    std::vector<std::pair<int, QQuickItem*>> rows;
    for (QQuickItem* item : children) {
        const QVariant index = item->property("index");
        if (item->isVisible() && item->isEnabled() && index.isValid()) {
            rows.emplace_back(index.toInt(), item);
        }
    }
    if (rows.empty()) {
        return;
    }
    const auto byRow = [](const auto& a, const auto& b) { return a.first < b.first; };
    const bool lastInPlace = last_ == nullptr || last_->parentItem() != items_ ||
                             children.indexOf(last_) > children.indexOf(rows.back().second);
    // Restacking redraws the list: only when the order is wrong, as it is after a reuse.
    if (std::is_sorted(rows.begin(), rows.end(), byRow) && lastInPlace) {
        return;
    }
    std::stable_sort(rows.begin(), rows.end(), byRow);
    for (std::size_t i = 1; i < rows.size(); ++i) {
        rows[i].second->stackAfter(rows[i - 1].second);
    }
    if (last_ != nullptr && last_->parentItem() == items_) {
        last_->stackAfter(rows.back().second);
    }
}

}  // namespace zelvan::ui
