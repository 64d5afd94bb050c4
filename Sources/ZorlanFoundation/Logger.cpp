#include "ZorlanFoundation/Logger.hpp"

#include <cstdio>
#include <mutex>
#include <utility>

namespace zorlan {

namespace {

void writeToStandardError(const LogRecord& record) {
    std::string line;
    line.reserve(record.subsystem.size() + record.category.size() + record.message.size() + 16);
    line.append(toString(record.level));
    line.append(" [");
    line.append(record.subsystem);
    line.push_back(':');
    line.append(record.category);
    line.append("] ");
    line.append(record.message);
    line.push_back('\n');
    // One write per line, so lines from several threads do not interleave.
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

struct SinkSlot {
    std::mutex mutex;
    LogSink sink = writeToStandardError;
};

SinkSlot& sinkSlot() {
    static SinkSlot slot;
    return slot;
}

LogSink currentSink() {
    auto& slot = sinkSlot();
    const std::lock_guard lock(slot.mutex);
    return slot.sink;
}

}  // namespace

std::string_view toString(LogLevel level) {
    switch (level) {
        case LogLevel::debug:
            return "debug";
        case LogLevel::info:
            return "info";
        case LogLevel::notice:
            return "notice";
        case LogLevel::error:
            return "error";
        case LogLevel::fault:
            return "fault";
    }
    return "info";
}

Logger::Logger(std::string subsystem, std::string category)
    : subsystem_(std::move(subsystem)), category_(std::move(category)) {}

void Logger::log(LogLevel level, std::string_view message) const {
    // The sink runs outside the lock: it may log itself, and a slow sink must not hold up a sink change.
    const LogSink sink = currentSink();
    if (!sink) return;
    sink(LogRecord{level, subsystem_, category_, std::string(message)});
}

LogSink Logger::setSink(LogSink sink) {
    auto& slot = sinkSlot();
    const std::lock_guard lock(slot.mutex);
    return std::exchange(slot.sink, std::move(sink));
}

struct LogCapture::State {
    mutable std::mutex mutex;
    std::vector<LogRecord> records;
};

LogCapture::LogCapture() : state_(std::make_shared<State>()) {
    // The sink shares the state, so a line logged on another thread while the capture ends still lands somewhere.
    previous_ = Logger::setSink([state = state_](const LogRecord& record) {
        const std::lock_guard lock(state->mutex);
        state->records.push_back(record);
    });
}

LogCapture::~LogCapture() {
    Logger::setSink(std::move(previous_));
}

const std::vector<LogRecord>& LogCapture::records() const {
    return state_->records;
}

std::vector<std::string> LogCapture::messages(std::string_view category) const {
    const std::lock_guard lock(state_->mutex);
    std::vector<std::string> result;
    for (const auto& record : state_->records)
        if (category.empty() || record.category == category) result.push_back(record.message);
    return result;
}

}  // namespace zorlan
