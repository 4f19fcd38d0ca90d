// The reports that a backend posts while the host is calling it (backend.h): kept in the
// order they arose and delivered by the backend's loop once the call has returned.
#pragma once

#include <functional>
#include <utility>
#include <vector>

namespace musicbox {

class ReportQueue {
public:
    using Report = std::function<void()>;

    // `wake` asks the loop to deliver: called when a report comes to an empty queue.
    explicit ReportQueue(std::function<void()> wake = {}) : wake_(std::move(wake)) {}

    void Post(Report report) {
        reports_.push_back(std::move(report));
        if (reports_.size() == 1 && wake_) wake_();
    }

    // Delivers the oldest report; false when there was none.
    bool DeliverOne() {
        if (reports_.empty()) return false;
        Report report = std::move(reports_.front());
        reports_.erase(reports_.begin());
        report();
        return true;
    }

    // Delivers every report waiting now, oldest first; those posted meanwhile wait for the
    // next turn of the loop.
    void DeliverWaiting() {
        for (const Report& report : std::exchange(reports_, {})) report();
    }

private:
    std::function<void()> wake_;
    std::vector<Report> reports_;
};

}  // namespace musicbox
