#pragma once

#include <optional>
#include <span>
#include <string>
#include <unordered_map>

#include "Zorlan/Opening/ApplicationCatalog.hpp"
#include "ZorlanCore/OfficeDocumentProvider.hpp"
#include "ZorlanCore/OfficeKind.hpp"
#include "ZorlanCore/OpeningApplication.hpp"
#include "ZorlanCore/SavedOpeningRule.hpp"

namespace zorlan {

// Which rules apply to one saved card at one moment. An opening takes one per file when it starts, and the companion
// compares a fresh one with the one it published before it runs a command.
struct SavedCardOpeningConfiguration {
    std::optional<SavedOpeningRule> rule;           // the card's own rule; none when nothing is stored
    std::optional<SavedOpeningRule> inheritedRule;  // the group default, only while the card's rule names no app

    friend bool operator==(const SavedCardOpeningConfiguration&, const SavedCardOpeningConfiguration&) = default;
};

// How a saved file will open: with which application, and which kind of window the panel then follows.
struct FileOpeningTarget {
    // As read from the installed bundle when the catalog located it, else as chosen; none: nothing to open with.
    std::optional<OpeningApplication> application = std::nullopt;
    std::optional<OfficeKind> managedKind = std::nullopt;  // none: the file is only opened, its window not followed
    bool unavailable = false;                              // the catalog looked for the application and did not find it
    bool waiting = false;                                  // an answer the decision needs is not stored yet

    friend bool operator==(const FileOpeningTarget&, const FileOpeningTarget&) = default;
};

// The choice of the application that opens a saved file, from stored answers only: it never asks Launch Services
// or the file system, so it may run for every card on every rebuild. Missing answers show as `waiting`.
namespace OpeningDecision {

// The catalog's location answers: no entry when the application was not looked up yet, an entry without a value
// when it was recorded as not installed, else the application as read from the installed bundle.
using Locations = std::unordered_map<OpeningApplication, std::optional<OpeningApplication>>;

struct Inputs {
    std::string kind;                                  // the reference's kind text
    std::optional<SavedOpeningRule> cardRule;          // none: nothing stored for the card
    std::optional<SavedOpeningRule> groupDefault;      // none: nothing stored for the kind's group
    std::optional<ApplicationCatalog::Format> format;  // none: not stored yet
    Locations locations;
    std::span<const OfficeDocumentProvider> providers;  // the panel's, in its order
    bool sublimeTabs = false;                           // the editor extension is on
};

// The kind of window the panel follows when `application` opens a document of `kind`; none when it does not.
std::optional<OfficeKind> managedKind(const OpeningApplication& application, OfficeKind kind,
                                      std::span<const OfficeDocumentProvider> providers, bool sublimeTabs);

FileOpeningTarget target(const Inputs& inputs);

// The kind's own application, named as the panel names it, without a path.
OpeningApplication ownApplication(OfficeKind kind);

}  // namespace OpeningDecision

}  // namespace zorlan
