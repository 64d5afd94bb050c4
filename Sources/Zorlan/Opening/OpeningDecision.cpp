#include "Zorlan/Opening/OpeningDecision.hpp"

#include <algorithm>

namespace zorlan::OpeningDecision {

namespace {

bool namesApplication(const std::optional<SavedOpeningRule>& rule) {
    return rule && rule->application;
}

FileOpeningTarget chosen(const OpeningApplication& choice, OfficeKind kind, const Inputs& inputs) {
    FileOpeningTarget result;
    const auto entry = inputs.locations.find(choice);
    const bool looked = entry != inputs.locations.end();
    result.application = looked && entry->second ? *entry->second : choice;
    result.managedKind = managedKind(*result.application, kind, inputs.providers, inputs.sublimeTabs);
    result.unavailable = looked && !entry->second;
    result.waiting = !looked;
    return result;
}

}  // namespace

std::optional<OfficeKind> managedKind(const OpeningApplication& application, OfficeKind kind,
                                      std::span<const OfficeDocumentProvider> providers, bool sublimeTabs) {
    const DocumentGroup group = source(kind);
    for (const auto& provider : providers) {
        if (bundleID(provider.kind) != application.bundleID || source(provider.kind) != group) continue;
        // The editor's windows are followed only through its extension; without it the search goes on.
        if (provider.kind == OfficeKind::sublime && !sublimeTabs) continue;
        return provider.kind;
    }
    return std::nullopt;
}

OpeningApplication ownApplication(OfficeKind kind) {
    return OpeningApplication{std::string(bundleID(kind)), applicationTitle(kind), std::nullopt};
}

FileOpeningTarget target(const Inputs& inputs) {
    const auto kind = officeKindFromString(inputs.kind);
    if (kind == OfficeKind::applications) return FileOpeningTarget{.managedKind = OfficeKind::applications};
    if (!kind || *kind == OfficeKind::folders) return FileOpeningTarget{.managedKind = OfficeKind::folders};

    const auto& format = inputs.format;
    const std::optional<OpeningApplication> systemDefault = format ? format->systemDefault : std::nullopt;

    // An explicit card rule always wins, even for an application that is missing or cannot open the format.
    if (namesApplication(inputs.cardRule)) return chosen(*inputs.cardRule->application, *kind, inputs);

    if (namesApplication(inputs.groupDefault)) {
        const OpeningApplication& fallback = *inputs.groupDefault->application;
        if (!format) return chosen(fallback, *kind, inputs);
        const auto entry = inputs.locations.find(fallback);
        if (entry != inputs.locations.end() && !entry->second) return chosen(fallback, *kind, inputs);
        const bool opensFormat = std::any_of(format->applications.begin(), format->applications.end(),
                                             [&](const auto& each) { return each.bundleID == fallback.bundleID; });
        if (opensFormat) return chosen(fallback, *kind, inputs);
        if (systemDefault) return chosen(*systemDefault, *kind, inputs);
        return FileOpeningTarget{};
    }

    if (!inputs.cardRule && !inputs.groupDefault) {
        // The automatic choice: the system's application only where the panel can follow its windows.
        if (systemDefault && managedKind(*systemDefault, *kind, inputs.providers, inputs.sublimeTabs))
            return chosen(*systemDefault, *kind, inputs);
        return chosen(ownApplication(*kind), *kind, inputs);
    }

    // An empty rule for the card or the group stands for the system's application, which needs the format.
    if (!format) return FileOpeningTarget{.waiting = true};
    if (systemDefault) return chosen(*systemDefault, *kind, inputs);
    return FileOpeningTarget{};
}

}  // namespace zorlan::OpeningDecision
