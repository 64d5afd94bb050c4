/*
 * Converts between file paths and file: URLs, and offers the text operations on paths that this
 * needs. A FileUrl is made from a path or parsed from text; both ways end with a decoded path
 * without trailing slashes, except for the root, and a separate folder flag. Writing the URL
 * encodes the path again and turns the flag back into a final slash. Apart from finding the home
 * directory, the work is on text alone and does not look at the disk.
 */
#include "ZorlanFoundation/FileUrl.hpp"

#include <cstdlib>
#include <vector>

#include <pwd.h>
#include <unistd.h>

#include "ZorlanFoundation/Text.hpp"

namespace zorlan {

namespace {

// Fixed ASCII ranges instead of isalnum, whose answer depends on the locale.
bool isUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

int urlHexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

char asciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Folds only A to Z; other bytes must match exactly, whatever the locale.
bool equalsAsciiCaseInsensitive(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (asciiLower(a[i]) != asciiLower(b[i])) return false;
    return true;
}

// What a path may carry unescaped in a URL: the path characters of RFC 3986 besides the unreserved ones.
constexpr std::string_view pathAllowed = "/!$&'()*+,;=:@";

// A trailing slash marks a folder; the path itself is kept without it, except for the root.
std::string withoutTrailingSlashes(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    return std::string(path);
}

}  // namespace

// Gives raw bytes, which may include NUL or invalid UTF-8, so a caller that needs text must check
// the result. A "+" stays a plus.
std::optional<std::string> percentDecoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        // An escape needs three characters counting the "%": "a%4" has only two left and fails the
        // whole text.
        if (text.size() - i < 3) return std::nullopt;
        const int high = urlHexValue(text[i + 1]);
        const int low = urlHexValue(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        // "%2F" gives 2 * 16 + 15 = 47, a slash.
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return out;
}

std::string percentEncoded(std::string_view text, std::string_view alsoAllowed) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes from 0x80 up are escaped even if `alsoAllowed` lists them: "é" in UTF-8 becomes
        // "%C3%A9". A "%" is escaped too unless the caller allows it, which would make the text
        // impossible to decode back reliably.
        if (isUnreserved(byte) || (byte < 0x80 && alsoAllowed.find(c) != std::string_view::npos)) {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(digits[byte >> 4]);
            out.push_back(digits[byte & 0x0F]);
        }
    }
    return out;
}

std::string lastPathComponent(std::string_view path) {
    if (path.empty()) return {};
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    // A path of slashes alone has been cut down to one by now and answers the root, whose name
    // would otherwise come out empty.
    if (path == "/") return "/";
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string pathExtension(std::string_view path) {
    const std::string name = lastPathComponent(path);
    // The last dot counts: "a.tar.gz" gives "gz", and a name ending in a dot gives an empty
    // extension.
    const auto dot = name.rfind('.');
    // A leading dot names a hidden file (".profile"), not an extension.
    if (dot == std::string::npos || dot == 0) return {};
    return name.substr(dot + 1);
}

// Folds the path as text, without asking about links, so "link/.." vanishes wherever the link
// points. "/a/./b/../c/" gives "/a/c", "/../a" gives "/a" and "a/.." gives ".".
std::string standardizedPath(std::string_view path) {
    if (path.empty()) return {};
    const bool absolute = path.front() == '/';
    // Views into `path`, so no part is copied before the result is put together.
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        auto end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        const auto part = path.substr(start, end - start);
        if (part.empty() || part == ".") {
            // repeated slash or the current folder: nothing to keep
        } else if (part == "..") {
            // A ".." kept at the start of a relative path must not be cancelled by the next one:
            // "../../x" stays as it is.
            if (!parts.empty() && parts.back() != "..")
                parts.pop_back();
            else if (!absolute)
                parts.push_back(part);  // a relative path may climb above its start; the root has nothing above it
        } else {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string out;
    for (const auto part : parts) {
        // An absolute path gets a slash before each part, a relative one only between parts.
        if (absolute || !out.empty()) out.push_back('/');
        out.append(part);
    }
    // Nothing left means the root or the current folder, never an empty path, which is kept for
    // empty input.
    if (out.empty()) return absolute ? "/" : ".";
    return out;
}

// HOME wins when it is set and not empty; the password database is the fallback. An empty answer
// means that neither names a folder.
std::string homeDirectory() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return withoutTrailingSlashes(home);
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf may answer -1 for no fixed limit, hence the fallback size. `pw_dir` points into this
    // buffer, so the path is copied into a string before the function returns.
    std::vector<char> buffer(static_cast<std::size_t>(size > 0 ? size : 16384));
    passwd entry{};
    passwd* result = nullptr;
    // A user without an entry is not an error for getpwuid_r: it returns 0 and leaves `result`
    // null, so both are checked.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result != nullptr &&
        result->pw_dir != nullptr && *result->pw_dir != '\0')
        return withoutTrailingSlashes(result->pw_dir);
    return {};
}

std::optional<FileUrl> FileUrl::fromPath(std::string_view path, bool isDirectory) {
    // A NUL byte would cut the path short wherever it reaches the system.
    if (path.empty() || path.find('\0') != std::string_view::npos) return std::nullopt;
    std::string full;
    if (path.front() == '~') {
        if (path.size() > 1 && path[1] != '/') return std::nullopt;  // "~user" is not expanded
        const std::string home = homeDirectory();
        if (home.empty() || home.front() != '/') return std::nullopt;
        // With "/" as home, "~/x" must become "/x" and not "//x". A bare "~" leaves nothing, which
        // the next line makes the root.
        full = home == "/" ? std::string(path.substr(1)) : home + std::string(path.substr(1));
        if (full.empty()) full = "/";
    } else if (path.front() == '/') {
        full = std::string(path);
    } else {
        return std::nullopt;
    }
    FileUrl url;
    // Read before the trailing slash is cut off below; afterwards the path no longer shows that it
    // named a folder.
    url.isDirectory_ = isDirectory || full.back() == '/';
    url.path_ = withoutTrailingSlashes(full);
    return url;
}

std::optional<FileUrl> FileUrl::parse(std::string_view text) {
    constexpr std::string_view scheme = "file:";
    if (text.size() < scheme.size() || !equalsAsciiCaseInsensitive(text.substr(0, scheme.size()), scheme))
        return std::nullopt;
    auto rest = text.substr(scheme.size());
    if (!rest.starts_with("//")) return std::nullopt;
    rest.remove_prefix(2);
    const auto pathStart = rest.find('/');
    if (pathStart == std::string_view::npos) return std::nullopt;
    const auto host = rest.substr(0, pathStart);
    if (!host.empty() && !equalsAsciiCaseInsensitive(host, "localhost")) return std::nullopt;
    const auto encodedPath = rest.substr(pathStart);
    for (const char c : encodedPath) {
        const auto byte = static_cast<unsigned char>(c);
        // Checked before decoding: a bare "?" or "#" would begin a query or fragment, while "%3F"
        // is a legitimate character of a file name.
        if (c == '?' || c == '#' || byte <= 0x20 || byte == 0x7F) return std::nullopt;
    }
    const auto path = percentDecoded(encodedPath);
    // These checks must follow decoding, since "%00" and broken UTF-8 written as escapes show only
    // then. The path starts with a slash, so it has a last character to read below.
    if (!path || path->find('\0') != std::string::npos || !isValidUtf8(*path)) return std::nullopt;
    FileUrl url;
    url.isDirectory_ = path->back() == '/';
    url.path_ = withoutTrailingSlashes(*path);
    return url;
}

std::string FileUrl::absoluteString() const {
    std::string out = "file://" + percentEncoded(path_, pathAllowed);
    if (isDirectory_ && !out.ends_with('/')) out.push_back('/');
    return out;
}

FileUrl FileUrl::standardized() const {
    FileUrl url = *this;
    url.path_ = standardizedPath(path_);
    return url;
}

std::string FileUrl::lastPathComponent() const {
    // Qualified because the bare name would find this member, which hides the free function.
    return zorlan::lastPathComponent(path_);
}

std::string FileUrl::pathExtension() const {
    return zorlan::pathExtension(path_);
}

FileUrl FileUrl::deletingLastPathComponent() const {
    FileUrl url;
    url.isDirectory_ = true;
    const auto slash = path_.rfind('/');
    if (slash == std::string::npos)
        url.path_ = path_;
    else
        url.path_ = slash == 0 ? "/" : path_.substr(0, slash);
    return url;
}

FileUrl FileUrl::appendingPathComponent(std::string_view component, bool isDirectory) const {
    FileUrl url = *this;
    url.isDirectory_ = isDirectory;
    while (!component.empty() && component.front() == '/') component.remove_prefix(1);
    // A trailing slash marks a folder even if the argument says otherwise, so it is read before
    // being trimmed.
    if (!component.empty() && component.back() == '/') url.isDirectory_ = true;
    while (!component.empty() && component.back() == '/') component.remove_suffix(1);
    // An empty component, or one of slashes alone, leaves the path as it was, but the folder flag
    // already follows the argument.
    if (component.empty()) return url;
    if (!url.path_.ends_with('/')) url.path_.push_back('/');
    // Inner slashes and ".." go in as they stand; standardized() folds them.
    url.path_.append(component);
    return url;
}

}  // namespace zorlan
