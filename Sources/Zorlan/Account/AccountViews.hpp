#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Zorlan/Account/AccountController.hpp"

class QLocale;

namespace zorlan {

// One row of an account screen as its widget draws it: what it is, its text, identifier, states and action. The
// widgets (fonts, colours, spacing) are built over these rows; the rows alone decide what shows.
struct AccountViewRow {
    // `card` starts the signed-in account card: the `email` and `connection` rows after it stand in it (it is
    // shown empty when neither follows), and the action row under it.
    enum class Kind { icon, title, text, note, progress, button, link, message, divider, card, email, connection };
    Kind kind = Kind::text;
    std::string text;
    std::string identifier;  // accessibility identifier, empty when none
    bool enabled = true;
    bool isDefault = false;  // Return presses it
    std::function<void()> action;
};

// The sign-in window's window, as the controller needs it.
class GateWindow {
public:
    virtual ~GateWindow() = default;
    virtual void center() = 0;
    virtual void makeKeyAndOrderFront() = 0;
};

// Shows the one sign-in window: made on first use (and again after the application delegate cleared `window`),
// centred only when new; closing it with its close button only hides it, so the next `show()` brings it back.
class GateWindowController {
public:
    GateWindowController(std::function<std::shared_ptr<GateWindow>()> makeWindow, std::function<void()> activate)
        : makeWindow_(std::move(makeWindow)), activate_(std::move(activate)) {}

    void show();
    std::shared_ptr<GateWindow> window;

private:
    std::function<std::shared_ptr<GateWindow>()> makeWindow_;
    std::function<void()> activate_;
};

// The sign-in screen of the sign-in window.
struct SignInView {
    AccountController& account;
    std::function<const void*()> window;

    std::vector<AccountViewRow> rows() const;
};

// The sign-in window's root: the sign-in screen, its "Выйти из Zorlan" link quitting through `quit`.
struct GateView {
    AccountController& account;
    std::function<const void*()> window;
    std::function<void()> quit;

    std::vector<AccountViewRow> rows() const;
};

// The account section of the settings.
struct AccountView {
    AccountController& account;
    std::function<void()> done;

    std::vector<AccountViewRow> rows() const;
    // The section came on screen.
    void appeared() const;
    // Long date and short time in `locale` (without one: in Russian, the program's language, with the host's
    // region), in local time; "—" without a date.
    static std::string format(const std::optional<double>& date);
    static std::string format(const std::optional<double>& date, const QLocale& locale);
};

}  // namespace zorlan
