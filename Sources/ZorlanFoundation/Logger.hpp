#pragma once

#include <functional>
#include <memory>
#include <vector>
#include <string>
#include <string_view>

namespace zorlan {

enum class LogLevel { debug, info, notice, error, fault };
std::string_view toString(LogLevel level);

struct LogRecord {
    LogLevel level = LogLevel::info;
    std::string subsystem;
    std::string category;
    std::string message;
};

using LogSink = std::function<void(const LogRecord&)>;

// A named source of log lines, like the platform's unified log: subsystem "com.zorlan.app" and a category per area.
class Logger {
public:
    Logger(std::string subsystem, std::string category);

    void debug(std::string_view message) const { log(LogLevel::debug, message); }
    void info(std::string_view message) const { log(LogLevel::info, message); }
    void notice(std::string_view message) const { log(LogLevel::notice, message); }
    void error(std::string_view message) const { log(LogLevel::error, message); }
    void fault(std::string_view message) const { log(LogLevel::fault, message); }
    void log(LogLevel level, std::string_view message) const;

    const std::string& subsystem() const { return subsystem_; }
    const std::string& category() const { return category_; }

    // Replaces the process-wide sink (standard error by default) and returns the previous one. An empty sink drops
    // every line. The default sink writes "<level> [<subsystem>:<category>] <message>".
    static LogSink setSink(LogSink sink);

private:
    std::string subsystem_;
    std::string category_;
};

// Captures every record while it lives, restoring the previous sink afterwards. Tests only.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    const std::vector<LogRecord>& records() const;
    // The messages only, optionally of one category.
    std::vector<std::string> messages(std::string_view category = {}) const;

private:
    struct State;
    std::shared_ptr<State> state_;
    LogSink previous_;
};

}  // namespace zorlan
