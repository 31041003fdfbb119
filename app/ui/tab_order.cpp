#include "ui/tab_order.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace zelvan::ui {

void TabOrder::update() {
    if (items_ == nullptr)
        return;
    std::vector<std::pair<int, QQuickItem*>> rows;
    for (QQuickItem* item : items_->childItems()) {
        const QVariant index = item->property("index");
        if (item->isVisible() && item->isEnabled() && index.isValid())
            rows.emplace_back(index.toInt(), item);
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 1; i < rows.size(); ++i)
        rows[i].second->stackAfter(rows[i - 1].second);
    if (last_ != nullptr && !rows.empty() && last_->parentItem() == items_)
        last_->stackAfter(rows.back().second);
}

}  // namespace zelvan::ui
