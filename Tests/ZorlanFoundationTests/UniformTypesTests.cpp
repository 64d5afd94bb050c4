/*
 * Checks that file extensions map to uniform types and that conformance follows the chain of
 * parent types, for plain text, packages and a few direct lookups.
 */
#include "ZorlanFoundation/UniformTypes.hpp"

#include <gtest/gtest.h>

namespace zorlan {
namespace {

TEST(UniformTypesTest, ExtensionsConformToPlainTextThroughTheirParents) {
    const struct {
        const char* extension;
        bool plainText;
        bool package;
    } cases[] = {
        {"txt", true, false},   {"RB", true, false},   {"py", true, false},     {"patch", true, false},
        {"json", false, false}, {"pdf", false, false}, {"", false, false},      {"zzz", false, false},
        {"app", false, true},   {"Key", false, true},  {"bundle", false, true}, {"rtfd", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extension);
        EXPECT_EQ(extensionConformsToPlainText(c.extension), c.plainText);
        EXPECT_EQ(isPackageExtension(c.extension), c.package);
    }
    EXPECT_EQ(uniformTypeForExtension("APP"), kApplicationBundleType);
    EXPECT_EQ(uniformTypeForExtension("DOCX"), "org.openxmlformats.wordprocessingml.document");
    EXPECT_TRUE(typeConforms("public.png", "public.data"));
    EXPECT_TRUE(typeConforms(kApplicationBundleType, kPackageType));
    // Conformance runs from a type up to its parents, not back down: plain text does not conform
    // to source code.
    EXPECT_FALSE(typeConforms(kPlainTextType, "public.source-code"));
}

}  // namespace
}  // namespace zorlan
