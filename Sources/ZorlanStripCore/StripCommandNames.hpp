#pragma once

#include <array>
#include <string_view>

#include "ZorlanStripCore/StripInputPolicy.hpp"

namespace zorlan {

// One named strip command: its stable id (key re-bindings, the shortcut editor) and whether an automation URL
// reaches it as "strip/<word>".
struct StripCommandName {
    std::string_view id;
    StripKeyCommand command;
    bool automated = false;
    std::string_view alias = {};  // the automation word where it is not the id ("next" rather than "focus-right")

    constexpr std::string_view automationWord() const { return alias.empty() ? id : alias; }
};

// Every bindable command in the shortcut editor's order; `fromId` returns the first match, so the order also
// settles lookups. Ids and automation words are pairwise different.
inline constexpr std::array<StripCommandName, 36> stripCommandNames{{
    {"focus-left", StripKeyCommand::focus(-1), true, "previous"},
    {"focus-right", StripKeyCommand::focus(1), true, "next"},
    {"focus-up", StripKeyCommand::focusInColumn(-1), true, "up"},
    {"focus-down", StripKeyCommand::focusInColumn(1), true, "down"},
    {"first", StripKeyCommand::first(), true},
    {"last", StripKeyCommand::last(), true},
    {"jump-1", StripKeyCommand::jump(0)},
    {"jump-2", StripKeyCommand::jump(1)},
    {"jump-3", StripKeyCommand::jump(2)},
    {"jump-4", StripKeyCommand::jump(3)},
    {"jump-5", StripKeyCommand::jump(4)},
    {"jump-6", StripKeyCommand::jump(5)},
    {"jump-7", StripKeyCommand::jump(6)},
    {"jump-8", StripKeyCommand::jump(7)},
    {"jump-9", StripKeyCommand::jump(8)},
    {"centre", StripKeyCommand::centre(), true},
    {"move-left", StripKeyCommand::moveColumn(-1), true},
    {"move-right", StripKeyCommand::moveColumn(1), true},
    {"move-up", StripKeyCommand::moveWithin(-1)},
    {"move-down", StripKeyCommand::moveWithin(1)},
    {"stack-left", StripKeyCommand::stack(true), true},
    {"stack-right", StripKeyCommand::stack(false), true},
    {"unstack-left", StripKeyCommand::unstack(false), true},
    {"unstack-right", StripKeyCommand::unstack(true), true},
    {"tabs", StripKeyCommand::toggleTabs(), true},
    {"float", StripKeyCommand::toggleFloat(), true},
    {"pin-left", StripKeyCommand::pin(false), true},
    {"pin-right", StripKeyCommand::pin(true), true},
    {"next-display", StripKeyCommand::sendToNextDisplay(), true},
    {"width-cycle", StripKeyCommand::cycleWidth(), true},
    {"full-width", StripKeyCommand::fullWidth(), true},
    {"wider", StripKeyCommand::widen(1), true},
    {"narrower", StripKeyCommand::widen(-1), true},
    {"taller", StripKeyCommand::taller(1)},
    {"shorter", StripKeyCommand::taller(-1)},
    {"equalize", StripKeyCommand::equalize()},
}};

}  // namespace zorlan
