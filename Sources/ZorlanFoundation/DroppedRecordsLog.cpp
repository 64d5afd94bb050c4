#include "ZorlanFoundation/DroppedRecordsLog.hpp"

#include <utility>

#include "ZorlanFoundation/Clock.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"
#include "ZorlanFoundation/Text.hpp"

namespace zorlan {

DroppedRecordsLog::DroppedRecordsLog(Logger logger, std::string what, double interval)
    : logger_(std::move(logger)), what_(std::move(what)), interval_(interval) {}

DroppedRecordsLog::~DroppedRecordsLog() { flush(); }

void DroppedRecordsLog::dropped(std::string_view detail) {
    ++untold_;
    if (detail.empty()) lastDetail_.reset();
    else lastDetail_ = escapedForLog(detail);  // reads no further than the cut, however long the detail
    const double now = Clock::current().uptime();
    if (!lastLine_ || !(now - *lastLine_ < interval_)) {
        flush();
        return;
    }
    if (timer_) return;
    // The rest of this interval's drops are told when it ends, so a flood that stops is still counted in time.
    executor_ = &MainExecutor::current();
    timer_ = executor_->schedule(*lastLine_ + interval_ - now, [this] {
        timer_ = 0;
        flush();
    });
}

void DroppedRecordsLog::flush() {
    if (timer_) executor_->cancel(std::exchange(timer_, 0));
    if (untold_ == 0) return;
    std::string line = what_ + ": " + std::to_string(untold_);
    if (lastDetail_) line += ", the last \"" + *lastDetail_ + "\"";
    logger_.notice(line);
    untold_ = 0;
    lastDetail_.reset();
    lastLine_ = Clock::current().uptime();
}

}  // namespace zorlan
