#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ZorlanFoundation/Logger.hpp"

namespace zorlan {

class MainExecutor;

// Says in the log that records of one kind from a peer were dropped, without letting the peer fill the log: the
// first drop is told at once, later ones at most once per `interval` seconds of uptime, each line with the number
// dropped since the line before; what is still untold at the end of that interval, at `flush()` or when this goes
// is told then. Lines read "<what>: <count>", followed by ", the last \"<detail>\"" (escaped and cut) when the last
// drop gave a detail. Main executor only.
class DroppedRecordsLog {
public:
    static constexpr double defaultInterval = 60;

    DroppedRecordsLog(Logger logger, std::string what, double interval = defaultInterval);
    ~DroppedRecordsLog();
    DroppedRecordsLog(const DroppedRecordsLog&) = delete;
    DroppedRecordsLog& operator=(const DroppedRecordsLog&) = delete;

    // One record was dropped; `detail` is the peer's text that names it, if any.
    void dropped(std::string_view detail = {});
    // Tells what is still untold now.
    void flush();

private:
    Logger logger_;
    std::string what_;
    double interval_;
    std::uint64_t untold_ = 0;
    std::optional<std::string> lastDetail_;  // escaped and cut
    std::optional<double> lastLine_;  // uptime
    MainExecutor* executor_ = nullptr;
    std::uint64_t timer_ = 0;
};

}  // namespace zorlan
