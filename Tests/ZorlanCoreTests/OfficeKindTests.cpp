/*
 * Pins down the fixed tables behind OfficeKind: its text form, the bundle identifier and document
 * group of each kind, and the file extensions a kind accepts. Tests loop over allOfficeKinds where
 * a rule must hold for each kind, and use explicit rows where the exact value matters.
 */
#include "ZorlanCore/OfficeKind.hpp"

#include <gtest/gtest.h>

#include "ZorlanCore/DocumentGroup.hpp"

namespace zorlan {
namespace {

// Converting to text and back must return the same kind, so a kind added to allOfficeKinds is
// covered without a new row here.
TEST(OfficeKindTest, RawValuesAreTheCaseNamesExactly) {
    for (OfficeKind kind : allOfficeKinds) {
        SCOPED_TRACE(toString(kind));
        EXPECT_EQ(officeKindFromString(toString(kind)), kind);
    }
    // Near misses must fail: parsing neither ignores case nor trims spaces, so "powerpoint" and "
    // word" both give nullopt.
    const struct {
        const char* text;
        std::optional<OfficeKind> kind;
    } cases[] = {
        {"powerPoint", OfficeKind::powerPoint},
        {"Word", std::nullopt},
        {"powerpoint", std::nullopt},
        {"", std::nullopt},
        {" word", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(officeKindFromString(c.text), c.kind);
    }
}

// A bundle identifier does not always determine the kind: pdf and images both map to
// "com.apple.Preview". Groups are shared too, as Excel and Numbers both fall under tables.
TEST(OfficeKindTest, BundleIdentifiersAndOwnGroups) {
    const struct {
        OfficeKind kind;
        const char* bundle;
        DocumentGroup group;
    } cases[] = {
        {OfficeKind::word, "com.microsoft.Word", DocumentGroup::word()},
        {OfficeKind::excel, "com.microsoft.Excel", DocumentGroup::tables()},
        {OfficeKind::numbers, "com.apple.iWork.Numbers", DocumentGroup::tables()},
        {OfficeKind::powerPoint, "com.microsoft.Powerpoint", DocumentGroup::presentations()},
        {OfficeKind::keynote, "com.apple.iWork.Keynote", DocumentGroup::presentations()},
        {OfficeKind::pdf, "com.apple.Preview", DocumentGroup::pdf()},
        {OfficeKind::images, "com.apple.Preview", DocumentGroup::images()},
        {OfficeKind::text, "com.apple.TextEdit", DocumentGroup::text()},
        {OfficeKind::sublime, "com.sublimetext.4", DocumentGroup::text()},
        {OfficeKind::folders, "com.apple.finder", DocumentGroup::folders()},
        {OfficeKind::applications, "", DocumentGroup::applications()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(toString(c.kind));
        EXPECT_EQ(bundleID(c.kind), c.bundle);
        EXPECT_EQ(source(c.kind), c.group);
    }
}

TEST(OfficeKindTest, OnlyTheViewerKindsRestrictExtensions) {
    EXPECT_EQ(allowedExtensions(OfficeKind::pdf), (std::set<std::string>{"pdf"}));
    const auto images = allowedExtensions(OfficeKind::images);
    // Fatal if empty, because the lines below dereference the optional.
    ASSERT_TRUE(images.has_value());
    // The exact count catches an accidental addition or removal that the sampled extensions would
    // miss.
    EXPECT_EQ(images->size(), 54u);
    for (const char* extension : {"jpg", "heic", "tiff", "3fr", "x3f", "webp"})
        EXPECT_TRUE(images->contains(extension));
    EXPECT_FALSE(images->contains("pdf"));
    for (OfficeKind kind : allOfficeKinds) {
        if (kind == OfficeKind::pdf || kind == OfficeKind::images) continue;
        // nullopt means no restriction, which is not the same as an empty set that would allow
        // nothing.
        EXPECT_FALSE(allowedExtensions(kind).has_value()) << kind;
    }
}

}  // namespace
}  // namespace zorlan
