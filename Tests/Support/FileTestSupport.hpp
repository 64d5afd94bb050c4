#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ZorlanFoundation/Uuid.hpp"

namespace zorlan::testing {

// A fresh folder under the test temporary directory, removed with everything in it at the end of the scope.
class TemporaryDirectory {
public:
    TemporaryDirectory()
        : path_(std::filesystem::path(::testing::TempDir()) / ("zorlan-" + Uuid::random().uuidString())) {
        std::filesystem::create_directories(path_);
    }
    ~TemporaryDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // The directory with its links resolved, as file services report paths.
    std::string canonicalPath() const { return std::filesystem::canonical(path_).string(); }

    // Writes `contents` to `relative` under the resolved directory, making the folders on the way; the full path.
    std::string write(const std::string& relative, const std::string& contents = "x") const {
        const std::filesystem::path file = std::filesystem::path(canonicalPath()) / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << contents;
        return file.string();
    }

    // Names of the entries directly in `folder` (default: this directory), sorted.
    std::vector<std::string> entries(const std::filesystem::path& folder = {}) const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder.empty() ? path_ : folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::filesystem::path path_;
};

// Sets (or, with nullopt, unsets) an environment variable for the scope and restores its previous state.
class ScopedEnvironment {
public:
    ScopedEnvironment(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
        if (const char* previous = std::getenv(name_.c_str())) previous_ = previous;
        if (value)
            ::setenv(name_.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name_.c_str());
    }
    ~ScopedEnvironment() {
        if (previous_)
            ::setenv(name_.c_str(), previous_->c_str(), 1);
        else
            ::unsetenv(name_.c_str());
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::string name_;
    std::optional<std::string> previous_;
};

// For the scope, the calling thread obeys file permissions as an ordinary user does: the tests run as root, whom
// mode 000 does not stop. The capabilities that bypass permission checks leave the thread's effective set and come
// back at the end; the kernel itself then refuses, with the error a user would get. Without them it changes nothing.
class ScopedFilePermissionsEnforced {
public:
    ScopedFilePermissionsEnforced() {
        if (::syscall(SYS_capget, &header_, saved_) != 0) return;
        __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        active_ = ::syscall(SYS_capset, &header_, lowered) == 0;
        EXPECT_TRUE(active_) << "cannot lower the thread's capabilities";
    }
    ~ScopedFilePermissionsEnforced() {
        if (active_) ::syscall(SYS_capset, &header_, saved_);
    }
    ScopedFilePermissionsEnforced(const ScopedFilePermissionsEnforced&) = delete;
    ScopedFilePermissionsEnforced& operator=(const ScopedFilePermissionsEnforced&) = delete;

private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2]{};
    bool active_ = false;
};

// A named pipe at `path` for the scope. A reader that opens it without O_NONBLOCK waits for a writer; a thread here
// opens it for writing and closes it at once, so such a reader meets an empty pipe instead of hanging the test. The
// pipe is removed at the end.
class NamedPipe {
public:
    explicit NamedPipe(std::filesystem::path path) : path_(std::move(path)) {
        made_ = ::mkfifo(path_.c_str(), 0600) == 0;
        EXPECT_TRUE(made_) << "cannot make a named pipe at " << path_;
        if (!made_) return;
        writer_ = std::thread([path = path_] {
            const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);  // waits until someone opens it to read
            if (fd >= 0) ::close(fd);
        });
    }
    ~NamedPipe() {
        if (!made_) return;
        // A reader of our own releases the writer if the code under test never opened the pipe.
        const int reader = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        writer_.join();
        if (reader >= 0) ::close(reader);
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    NamedPipe(const NamedPipe&) = delete;
    NamedPipe& operator=(const NamedPipe&) = delete;

private:
    std::filesystem::path path_;
    bool made_ = false;
    std::thread writer_;
};

}  // namespace zorlan::testing
