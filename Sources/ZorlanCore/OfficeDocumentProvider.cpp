#include "ZorlanCore/OfficeDocumentProvider.hpp"

namespace zorlan {
namespace {

// Preview and TextEdit speak the standard suite.
OfficeAutomationProfile standardSuite() {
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
    OfficeAutomationProfile profile = standardSuite();
    profile.pathProperties = {"file"};
    profile.documentIDProperty = "ID  ";
    return profile;
}

}  // namespace

std::uint32_t fourCharCode(std::string_view code) {
    std::uint32_t value = 0;
    for (unsigned char byte : code) value = (value << 8) | byte;
    return value;
}

const std::vector<OfficeDocumentProvider>& OfficeDocumentProvider::supported() {
    static const std::vector<OfficeDocumentProvider> providers = {
        {OfficeKind::word, OfficeAutomationProfile{.documentClass = "docu",
                                                   .pathProperties = {"1500"},
                                                   .savedProperty = "1303",
                                                   .readOnlyProperty = "1556",
                                                   .savedValue = true,
                                                   .windowClass = "cwin",
                                                   .nestedWindows = true,
                                                   .windowDocumentProperty = "docu",
                                                   .requireWindowDocument = false,
                                                   .documentIDProperty = std::nullopt}},
        {OfficeKind::excel, OfficeAutomationProfile{.documentClass = "X141",
                                                    .pathProperties = {"2558", "1773"},
                                                    .savedProperty = "1842",
                                                    .readOnlyProperty = "1830",
                                                    .savedValue = true,
                                                    .windowClass = "cwin",
                                                    .nestedWindows = true,
                                                    .windowDocumentProperty = "docu",
                                                    .requireWindowDocument = false,
                                                    .documentIDProperty = std::nullopt}},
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

std::optional<OfficeDocumentProvider> OfficeDocumentProvider::provider(OfficeKind kind) {
    for (const OfficeDocumentProvider& provider : supported())
        if (provider.kind == kind) return provider;
    return std::nullopt;
}

}  // namespace zorlan
