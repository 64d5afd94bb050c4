#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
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

}  // namespace zorlan::testing
