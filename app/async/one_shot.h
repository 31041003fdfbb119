#pragma once
// A yes/no result given once and awaited with a time limit.

#include <QCoro/QCoroTask>
#include <QObject>
#include <chrono>
#include <optional>

namespace zelvan {

class OneShot : public QObject {
    Q_OBJECT

public:
    // Only the first result counts.
    void give(bool value);
    bool hasResult() const { return result_.has_value(); }
    // The result, once given; false when `limit` passes first.
    QCoro::Task<bool> wait(std::chrono::milliseconds limit);

signals:
    void given();

private:
    std::optional<bool> result_;
};

}  // namespace zelvan
