/*
 * Checks the path from plain file names to file URLs and back: percent coding, path clean-up, the
 * home folder, and the URL type built on them. A URL holds a decoded path and a folder mark, and
 * the mark shows in the text as a trailing slash. Input that cannot be a local absolute path gives
 * no value. Tests that depend on the home folder replace $HOME for their scope, which changes it
 * for the whole process.
 */
#include "ZorlanFoundation/FileUrl.hpp"

#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

using namespace zorlan;

namespace {

// Sets $HOME for one scope (or removes it) and puts the previous value back.
class ScopedHome {
public:
    // Copies the old value before changing anything, because the pointer from getenv may stop
    // being valid once the environment is modified.
    explicit ScopedHome(std::optional<std::string> value) {
        if (const char* old = std::getenv("HOME")) previous_ = old;
        if (value)
            ::setenv("HOME", value->c_str(), 1);
        else
            ::unsetenv("HOME");
    }
    // An empty previous_ means the variable was not set, so it is removed again; setting it to ""
    // would leave a different state behind.
    ~ScopedHome() {
        if (previous_)
            ::setenv("HOME", previous_->c_str(), 1);
        else
            ::unsetenv("HOME");
    }

private:
    // Holds no value if $HOME was unset, which is distinct from a $HOME set to empty text.
    std::optional<std::string> previous_;
};

}  // namespace

// Decoding works on bytes and refuses the whole text if one % lacks two hex digits. An escaped NUL
// is accepted at this level, and its expected value needs an explicit length of 3, since a plain
// literal would end after "a".
TEST(PercentCodingTest, DecodesEscapesAndRefusesMalformedOnes) {
    const struct { const char* name; std::string input; std::optional<std::string> expected; } cases[] = {
        {"space", "a%20b", "a b"},
        {"cyrillic", "%D0%BE%D1%82%D1%87%D1%91%D1%82", "отчёт"},
        {"lower-case hex", "%c3%a9", "\u00E9"},
        {"plus is not a space", "a+b", "a+b"},
        {"escaped percent", "100%25", "100%"},
        {"no escapes", "plain", "plain"},
        {"empty", "", ""},
        {"percent at the end", "abc%", std::nullopt},
        {"one digit at the end", "abc%4", std::nullopt},
        {"not hex", "%G0", std::nullopt},
        {"second digit not hex", "%0z", std::nullopt},
        {"escaped NUL decodes", "a%00b", std::string("a\0b", 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(percentDecoded(c.input), c.expected);
    }
}

// Each byte outside the kept sets becomes % and two upper-case digits, so a Cyrillic letter of two
// UTF-8 bytes becomes two escapes.
TEST(PercentCodingTest, EncodesEverythingButUnreservedAndAllowedCharacters) {
    const struct { const char* name; std::string input; std::string allowed; std::string expected; } cases[] = {
        {"path keeps slashes", "/Users/me/Отчёт 1.docx", "/",
         "/Users/me/%D0%9E%D1%82%D1%87%D1%91%D1%82%201.docx"},
        {"unreserved kept", "a-b_c.d~e", "", "a-b_c.d~e"},
        {"slash encoded when not allowed", "a/b", "", "a%2Fb"},
        {"reserved characters", "?#%&", "/", "%3F%23%25%26"},
        {"extra allowed characters", "a&b=c", "&=", "a&b=c"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(percentEncoded(c.input, c.allowed), c.expected);
        // The round trip holds because % is in none of the allowed sets here and is itself
        // escaped: "?#%&" gives "%3F%23%25%26". With % allowed, text such as "%41" would not come
        // back unchanged.
        EXPECT_EQ(percentDecoded(percentEncoded(c.input, c.allowed)), c.input);
    }
}

// Works on the text alone. In an absolute path a ".." at the root is dropped, while a relative
// path keeps those it cannot cancel: in "a/../../b" the first ".." removes "a" and the second
// stays, giving "../b". A relative path that cancels out becomes ".", but empty text stays empty.
TEST(PathTest, StandardisesPaths) {
    const struct { const char* input; const char* expected; } cases[] = {
        {"/a/./b/../c//", "/a/c"},
        {"/", "/"},
        {"//", "/"},
        {"/..", "/"},
        {"/../../a", "/a"},
        {"/a/b/../../..", "/"},
        {"/a//b///c", "/a/b/c"},
        {"/a/.hidden/./x", "/a/.hidden/x"},
        {"/a/...", "/a/..."},
        {"a/../../b", "../b"},
        {"./a/", "a"},
        {"a/..", "."},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(standardizedPath(c.input), c.expected);
    }
}

// The extension is what follows the last dot of the last component, as long as that dot neither
// starts nor ends the name. So ".profile" and "name." have none, and the dot in "me.d" does not
// count for "file".
TEST(PathTest, NamesLastComponentAndExtension) {
    const struct { const char* path; const char* last; const char* extension; } cases[] = {
        {"/Users/me/archive.tar.gz", "archive.tar.gz", "gz"},
        {"/Users/me/.profile", ".profile", ""},
        {"/Users/me/Отчёт.docx", "Отчёт.docx", "docx"},
        {"/Users/me/Projects/", "Projects", ""},
        {"/Users/me/name.", "name.", ""},
        {"/Users/me.d/file", "file", ""},
        {"/", "/", ""},
        {"relative.txt", "relative.txt", "txt"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(lastPathComponent(c.path), c.last);
        EXPECT_EQ(pathExtension(c.path), c.extension);
    }
}

TEST(PathTest, FindsTheHomeFolder) {
    {
        // The trailing slash in the variable must be gone from the answer.
        const ScopedHome home(std::string("/home/tester/"));
        EXPECT_EQ(homeDirectory(), "/home/tester");
    }
    {
        // Without $HOME the password database answers (a user without an entry has no home at all).
        const ScopedHome home(std::nullopt);
        const auto fallback = homeDirectory();
        EXPECT_TRUE(fallback.empty() || fallback.front() == '/') << fallback;
    }
}

// The "~" cases depend on the $HOME set here. A trailing slash marks a folder even when the flag
// says false, and the slash is kept out of path(). The NUL case gives its length of 8 so that the
// bytes after the NUL are part of the input.
TEST(FileUrlTest, MakesUrlsFromAbsolutePaths) {
    const ScopedHome home(std::string("/home/tester"));
    const struct {
        const char* name;
        std::string path;
        bool isDirectory;
        std::optional<std::string> expectedPath;
        std::string absolute;
    } cases[] = {
        {"file", "/tmp/Отчёт 1.docx", false, "/tmp/Отчёт 1.docx",
         "file:///tmp/%D0%9E%D1%82%D1%87%D1%91%D1%82%201.docx"},
        {"folder", "/tmp/dir", true, "/tmp/dir", "file:///tmp/dir/"},
        {"trailing slash marks a folder", "/tmp/dir/", false, "/tmp/dir", "file:///tmp/dir/"},
        {"root", "/", false, "/", "file:///"},
        {"characters that need escaping", "/a?b#c%d", false, "/a?b#c%d", "file:///a%3Fb%23c%25d"},
        {"sub-delimiters stay", "/a&b=c+d,e@f", false, "/a&b=c+d,e@f", "file:///a&b=c+d,e@f"},
        {"home", "~", false, "/home/tester", "file:///home/tester"},
        {"inside home", "~/Documents/a.txt", false, "/home/tester/Documents/a.txt",
         "file:///home/tester/Documents/a.txt"},
        {"relative refused", "Documents/a.txt", false, std::nullopt, ""},
        {"other user's home refused", "~root/a", false, std::nullopt, ""},
        {"empty refused", "", false, std::nullopt, ""},
        {"NUL refused", std::string("/tmp/a\0b", 8), false, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto url = FileUrl::fromPath(c.path, c.isDirectory);
        // Must stop the test on a mismatch, since the lines below dereference both the URL and the
        // expected path.
        ASSERT_EQ(url.has_value(), c.expectedPath.has_value());
        if (!url) continue;
        EXPECT_EQ(url->path(), *c.expectedPath);
        EXPECT_EQ(url->absoluteString(), c.absolute);
        EXPECT_EQ(FileUrl::parse(url->absoluteString()), url);  // the text reads back as the same URL
    }
}

// The scheme and "localhost" match in either case, and another host, a query or a fragment is
// refused, not ignored. Checks also apply after decoding: %00 and %FF are well-formed escapes, but
// they yield a NUL and invalid UTF-8, so both are refused. A literal ? or # in a name must
// therefore arrive escaped.
TEST(FileUrlTest, ParsesFileUrlText) {
    const struct {
        const char* name;
        std::string text;
        std::optional<std::string> path;
        bool isDirectory;
    } cases[] = {
        {"plain", "file:///tmp/a.txt", "/tmp/a.txt", false},
        {"localhost", "file://localhost/tmp/a.txt", "/tmp/a.txt", false},
        {"scheme and host in capitals", "FILE://LocalHost/tmp/a.txt", "/tmp/a.txt", false},
        {"escapes decoded", "file:///tmp/%D0%BE%D1%82%D1%87%D1%91%D1%82%201.docx", "/tmp/отчёт 1.docx", false},
        {"raw UTF-8 accepted", "file:///tmp/отчёт.docx", "/tmp/отчёт.docx", false},
        {"folder", "file:///Users/me/Projects/", "/Users/me/Projects", true},
        {"root", "file:///", "/", true},
        {"other host", "file://server/share/a.txt", std::nullopt, false},
        {"other scheme", "https:///tmp/a.txt", std::nullopt, false},
        {"no slashes", "file:/tmp/a.txt", std::nullopt, false},
        {"no path", "file://localhost", std::nullopt, false},
        {"query", "file:///tmp/a.txt?x=1", std::nullopt, false},
        {"fragment", "file:///tmp/a.txt#top", std::nullopt, false},
        {"malformed escape", "file:///tmp/a%2", std::nullopt, false},
        {"non-hex escape", "file:///tmp/a%zz", std::nullopt, false},
        {"escaped NUL", "file:///tmp/a%00.txt", std::nullopt, false},
        {"escape decoding to invalid UTF-8", "file:///tmp/a%FF", std::nullopt, false},
        {"raw space", "file:///tmp/a b", std::nullopt, false},
        {"raw control character", "file:///tmp/a\nb", std::nullopt, false},
        {"empty", "", std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto url = FileUrl::parse(c.text);
        // Compares presence first, so a refused text and an accepted one cannot be mistaken for
        // each other, and the path is read only when there is one.
        ASSERT_EQ(url.has_value(), c.path.has_value());
        if (!url) continue;
        EXPECT_EQ(url->path(), *c.path);
        EXPECT_EQ(url->isDirectory(), c.isDirectory);
    }
}

TEST(FileUrlTest, WorksOnPathComponents) {
    // Dereferencing without a check relies on the path being absolute and free of NULs, which
    // fromPath accepts.
    const auto file = *FileUrl::fromPath("/Users/me/./Docs/../archive.tar.gz");
    EXPECT_EQ(file.standardized().path(), "/Users/me/archive.tar.gz");
    EXPECT_FALSE(file.standardized().isDirectory());
    EXPECT_EQ(file.lastPathComponent(), "archive.tar.gz");
    EXPECT_EQ(file.pathExtension(), "gz");

    // Standardises first so that the parent is taken from "/Users/me/archive.tar.gz" and not from
    // a path with ".." in it.
    const auto parent = file.standardized().deletingLastPathComponent();
    EXPECT_EQ(parent.path(), "/Users/me");
    EXPECT_TRUE(parent.isDirectory());
    EXPECT_EQ(parent.absoluteString(), "file:///Users/me/");
    EXPECT_EQ(FileUrl::fromPath("/a")->deletingLastPathComponent().path(), "/");
    // The root is its own parent, so a loop climbing upward must stop when the path no longer
    // changes.
    EXPECT_EQ(FileUrl::fromPath("/")->deletingLastPathComponent().path(), "/");

    const struct {
        const char* component;
        bool isDirectory;
        const char* path;
        bool expectedDirectory;
    } appends[] = {
        {"Отчёт.docx", false, "/Users/me/Отчёт.docx", false},
        {"Projects", true, "/Users/me/Projects", true},
        {"Projects/", false, "/Users/me/Projects", true},
        {"/leading", false, "/Users/me/leading", false},
        {"a/b", false, "/Users/me/a/b", false},
        {"", false, "/Users/me", false},
    };
    for (const auto& a : appends) {
        SCOPED_TRACE(a.component);
        // The folder mark of the result comes from the flag or a trailing slash in the component,
        // not from the parent: appending "" with false keeps the path "/Users/me" but the result
        // is no longer a folder. A leading slash in the component does not restart at the root.
        const auto appended = parent.appendingPathComponent(a.component, a.isDirectory);
        EXPECT_EQ(appended.path(), a.path);
        EXPECT_EQ(appended.isDirectory(), a.expectedDirectory);
    }
    // The root already ends in a slash, so joining must not give "//tmp".
    EXPECT_EQ(FileUrl::fromPath("/")->appendingPathComponent("tmp").path(), "/tmp");
    EXPECT_EQ(FileUrl::fromPath("/.profile")->pathExtension(), "");
}

// The same path as a file and as a folder makes two different URLs, with the file ordered first,
// so a sorted container can hold both.
TEST(FileUrlTest, OrdersAndComparesByPathThenKind) {
    const auto a = *FileUrl::fromPath("/a");
    const auto aFolder = *FileUrl::fromPath("/a", true);
    const auto b = *FileUrl::fromPath("/b");
    EXPECT_EQ(a, *FileUrl::parse("file:///a"));
    EXPECT_NE(a, aFolder);
    EXPECT_LT(a, b);
    EXPECT_LT(a, aFolder);
}
