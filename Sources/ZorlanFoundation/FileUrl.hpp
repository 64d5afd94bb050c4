#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zorlan {

// A "file://" URL or a plain path, as the platform's URL type offers them to the Parts: the path is kept decoded and
// absolute; the URL text is percent-encoded.
class FileUrl {
public:
    FileUrl() = default;
    // From an absolute path ("~" is expanded to the home folder). Relative paths are refused.
    static std::optional<FileUrl> fromPath(std::string_view path, bool isDirectory = false);
    // From "file:///…" or "file://localhost/…" text; percent escapes are decoded. Other schemes, other hosts, a
    // query or fragment, and escapes that decode to NUL or invalid UTF-8 are refused.
    static std::optional<FileUrl> parse(std::string_view text);

    const std::string& path() const { return path_; }
    // "file:///…" with the characters that need it percent-encoded; a trailing "/" for directories.
    std::string absoluteString() const;
    bool isDirectory() const { return isDirectory_; }

    // "." and ".." removed, repeated and trailing slashes removed ("/" stays "/").
    FileUrl standardized() const;
    std::string lastPathComponent() const;
    // Without the leading dot; empty when the last component has none (or is a dot file like ".profile").
    std::string pathExtension() const;
    FileUrl deletingLastPathComponent() const;
    FileUrl appendingPathComponent(std::string_view component, bool isDirectory = false) const;

    friend bool operator==(const FileUrl&, const FileUrl&) = default;
    friend auto operator<=>(const FileUrl&, const FileUrl&) = default;

private:
    std::string path_;
    bool isDirectory_ = false;
};

// Decodes %XX escapes; nullopt for a malformed escape.
std::optional<std::string> percentDecoded(std::string_view text);
// Encodes everything outside unreserved characters and the given extra allowed set.
std::string percentEncoded(std::string_view text, std::string_view alsoAllowed = "/");

// Path helpers on plain strings (POSIX paths).
std::string lastPathComponent(std::string_view path);
std::string pathExtension(std::string_view path);
std::string standardizedPath(std::string_view path);
// $HOME, else the password database's entry.
std::string homeDirectory();

}  // namespace zorlan
