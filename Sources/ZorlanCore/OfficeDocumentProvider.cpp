/*
 * Builds the fixed table that ties document kinds to the Apple event codes for their applications,
 * and offers it whole, filtered by preferences or one entry at a time. The private builders cover
 * profiles that several kinds share, while PowerPoint's is written out in the table. supported()
 * creates the table on its first call; active() and provider() return copies, so changing those
 * leaves the shared table alone.
 */
#include "ZorlanCore/OfficeDocumentProvider.hpp"

#include <utility>

namespace zorlan {
namespace {

// Preview and TextEdit speak the standard suite.
OfficeAutomationProfile standardSuite() {
    // savedValue is false because this property tells whether the document is modified: false
    // means there is nothing to save.
    return {.documentClass = "docu",
            .pathProperties = {"ppth"},
            .savedProperty = "imod",
            .readOnlyProperty = std::nullopt,
            .savedValue = false,
            .windowClass = "cwin",
            .nestedWindows = false,
            .windowDocumentProperty = "docu",
            .requireWindowDocument = false,
            .documentIDProperty = std::nullopt};
}

// Numbers and Keynote identify documents by id.
OfficeAutomationProfile iWork() {
    // Starts from the standard profile, so the inverted saved flag and the window codes carry over
    // and a change there reaches these kinds too.
    OfficeAutomationProfile profile = standardSuite();
    profile.pathProperties = {"file"};
    // The trailing spaces belong to the code: fourCharCode gives 0x49442020 with them and only
    // 0x4944 without.
    profile.documentIDProperty = "ID  ";
    return profile;
}

// Word and Excel: documents inside windows, found by their own class and codes.
OfficeAutomationProfile microsoftOffice(std::string documentClass, std::vector<std::string> pathProperties,
                                        std::string savedProperty, std::string readOnlyProperty) {
    // Here the saved property has the opposite sense to the standard suite's: true means saved.
    return {.documentClass = std::move(documentClass),
            .pathProperties = std::move(pathProperties),
            .savedProperty = std::move(savedProperty),
            .readOnlyProperty = std::move(readOnlyProperty),
            .savedValue = true,
            .windowClass = "cwin",
            .nestedWindows = true,
            .windowDocumentProperty = "docu",
            .requireWindowDocument = false,
            .documentIDProperty = std::nullopt};
}

}  // namespace

std::uint32_t fourCharCode(std::string_view code) {
    std::uint32_t value = 0;
    // "docu" builds up as 0x64, 0x646F, 0x646F63, 0x646F6375. Reading the bytes as unsigned keeps
    // one of 0x80 or more from being sign-extended over the higher bits. The length is not
    // checked: a shorter text gives a smaller value, and past four bytes the earliest are shifted
    // out.
    for (unsigned char byte : code) value = (value << 8) | byte;
    return value;
}

const std::vector<OfficeDocumentProvider>& OfficeDocumentProvider::supported() {
    static const std::vector<OfficeDocumentProvider> providers = {
        {OfficeKind::word, microsoftOffice("docu", {"1500"}, "1303", "1556")},
        {OfficeKind::excel, microsoftOffice("X141", {"2558", "1773"}, "1842", "1830")},
        {OfficeKind::numbers, iWork()},
        {OfficeKind::powerPoint, OfficeAutomationProfile{.documentClass = "pptP",
                                                         .pathProperties = {"fNam"},
                                                         .savedProperty = "save",
                                                         .readOnlyProperty = "ptRO",
                                                         .savedValue = true,
                                                         .windowClass = "pDWn",
                                                         .nestedWindows = false,
                                                         .windowDocumentProperty = "pptP",
                                                         .requireWindowDocument = true,
                                                         .documentIDProperty = std::nullopt}},
        {OfficeKind::keynote, iWork()},
        {OfficeKind::pdf, standardSuite()},
        {OfficeKind::images, standardSuite()},
        {OfficeKind::text, standardSuite()},
        {OfficeKind::sublime, std::nullopt},
    };
    return providers;
}

std::vector<OfficeDocumentProvider> OfficeDocumentProvider::active(const ExtensionPreferences& preferences) {
    std::vector<OfficeDocumentProvider> result;
    const bool sublime = preferences.isEnabled(ZorlanExtension::sublimeTabs);
    for (const OfficeDocumentProvider& provider : supported())
        if (provider.kind != OfficeKind::sublime || sublime) result.push_back(provider);
    return result;
}

// Searches the full table, whatever the preferences say. An empty result means the kind has no
// provider, whereas sublime yields a provider whose automation is empty, so a caller that needs a
// profile must test both.
std::optional<OfficeDocumentProvider> OfficeDocumentProvider::provider(OfficeKind kind) {
    for (const OfficeDocumentProvider& provider : supported())
        if (provider.kind == kind) return provider;
    return std::nullopt;
}

}  // namespace zorlan
