/*
 * Turns the account controller's observable state into ordered lists of rows, for a sign-in gate
 * and for an account panel, and opens the gate's window. Nothing here keeps account state: each
 * call to a `rows()` method reads the controller afresh, so the list is a snapshot that has to be
 * built again after a change. Control goes back the other way through the actions stored in rows,
 * which call the controller to sign in, cancel, refresh or sign out. The gate's list is the
 * sign-in list with its closing link given an action.
 */
#include "Zorlan/Account/AccountViews.hpp"

#include <QDateTime>
#include <QLocale>
#include <QString>

#include "ZorlanFoundation/Localization.hpp"

namespace zorlan {

namespace {
using Row = AccountViewRow;
using Kind = AccountViewRow::Kind;
using Phase = AccountController::Phase;
}  // namespace

// The window is made on the first call and reused afterwards, so it is centred only once and a
// later call leaves its position alone. If the factory returns none, `window` stays empty and the
// next call tries again; activation runs in either case.
void GateWindowController::show() {
    if (!window) {
        window = makeWindow_();
        if (window) window->center();
    }
    if (window) window->makeKeyAndOrderFront();
    if (activate_) activate_();
}

// Row actions capture the controller by reference and not the view, because `GateView::rows()`
// calls this on a temporary view that is gone before anyone clicks. The controller must therefore
// outlive the rows.
std::vector<AccountViewRow> SignInView::rows() const {
    const std::string host = account.host();
    const Phase phase = account.phase.get();
    const bool busy = account.busy.get();
    std::vector<Row> rows;
    rows.push_back({Kind::icon, {}, {}, true, false, {}});
    rows.push_back({Kind::title, L("Добро пожаловать в Zorlan"), {}, true, false, {}});
    rows.push_back({Kind::text,
                    L("Войдите в аккаунт Zorlan, чтобы начать работу. Вход и регистрация откроются на сайте " + host +
                      " в вашем браузере; если вы уже вошли там, приложение подключится сразу."),
                    {}, true, false, {}});
    // Either condition replaces the sign-in actions with progress, so a second sign-in can't be
    // started from here. When both hold, the busy text wins.
    if (phase == Phase::signingIn || busy) {
        rows.push_back({Kind::progress,
                        busy ? L("Подключаем аккаунт…")
                             : L("Завершите вход на " + host + " в браузере — Zorlan подключится сам."),
                        {}, true, false, {}});
        // Cancelling is offered only while the browser step is awaited; once `busy` is set, the
        // progress row stands alone.
        if (phase == Phase::signingIn && !busy)
            rows.push_back({Kind::link, L("Отменить"), "gate-cancel", true, false, [&account = account] {
                                account.cancelSignIn();
                            }});
    } else {
        // A local copy lets the actions hold the window callback without holding the view. It is
        // called at the click, so it yields the window of that moment, or null when no callback
        // was given.
        auto window = this->window;
        rows.push_back({Kind::button, L("Войти или зарегистрироваться"), "gate-sign-in", true, true,
                        [&account = account, window] { account.signIn(window ? window() : nullptr, false); }});
        // Differs from the button above only in passing true for `selectAccount`.
        rows.push_back({Kind::link, L("Выбрать другой аккаунт на сайте"), {}, true, false,
                        [&account = account, window] { account.signIn(window ? window() : nullptr, true); }});
    }
    if (const auto& message = account.message.get())
        rows.push_back({Kind::message, *message, "gate-message", true, false, {}});
    rows.push_back({Kind::divider, {}, {}, true, false, {}});
    rows.push_back({Kind::note,
                    L("После входа Zorlan один раз попросит разрешения macOS, нужные для работы с окнами документов. "
                      "Пароль в приложение не вводится."),
                    {}, true, false, {}});
    // Quitting belongs to the application; its widget connects the link.
    rows.push_back({Kind::link, L("Выйти из Zorlan"), {}, true, false, {}});
    return rows;
}

std::vector<AccountViewRow> GateView::rows() const {
    // Relies on the sign-in list ending with its quit link in every phase, which holds because
    // that row is appended after all the branches. A row added behind it would leave the link
    // without an action, or give `quit` to the wrong link.
    std::vector<Row> rows = SignInView{account, window}.rows();
    // The quit link is the last row; the application's entry hands the quitting in.
    if (!rows.empty() && rows.back().kind == Kind::link) rows.back().action = quit;
    return rows;
}

std::string AccountView::format(const std::optional<double>& date) {
    // The program speaks Russian, so its dates do too, whatever the host's language; the host's region still
    // decides the order where Russian has a form for it, as a Mac does for a program in one language.
    return format(date, QLocale(QLocale::Russian, QLocale::system().territory()));
}

// No date gives a dash, so callers can pass an optional straight through.
std::string AccountView::format(const std::optional<double>& date, const QLocale& locale) {
    if (!date) return "—";
    // The date is in seconds since 1970 and Qt wants milliseconds: 1.5 becomes 1500, and anything
    // finer than a millisecond is cut off.
    const QDateTime moment = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(*date * 1000)).toLocalTime();
    // The long date without the weekday some locales put in front of it.
    QString dateFormat = locale.dateFormat(QLocale::LongFormat);
    // A pattern such as "dddd, d MMMM yyyy" becomes "d MMMM yyyy". Editing the pattern instead of
    // the finished text keeps this independent of the weekday's name.
    dateFormat.remove(QStringLiteral("dddd, ")).remove(QStringLiteral("dddd "));
    return (locale.toString(moment.date(), dateFormat) + QStringLiteral(" ") +
            locale.toString(moment.time(), QLocale::ShortFormat))
        .toStdString();
}

// Showing the panel asks for a fresh status, but only in the signed-in phase; in the other phases
// it does nothing.
void AccountView::appeared() const {
    if (account.phase.get() == Phase::signedIn) account.refreshIfSignedIn();
}

std::vector<AccountViewRow> AccountView::rows() const {
    const std::string host = account.host();
    const bool busy = account.busy.get();
    std::vector<Row> rows;
    rows.push_back({Kind::title, L("Аккаунт Zorlan"), {}, true, false, {}});
    // Each phase adds its own middle part; the title before it and the message, note and closing
    // button after it are common to all four. Of these branches only the signed-in one looks at
    // `busy`.
    switch (account.phase.get()) {
        case Phase::starting: rows.push_back({Kind::progress, {}, {}, true, false, {}}); break;
        case Phase::signedOut:
            rows.push_back({Kind::note,
                            L("Вход, регистрация и восстановление пароля проходят на сайте " + host +
                              " — пароль в Zorlan не вводится."),
                            {}, true, false, {}});
            // Null is enough for the window here, since the sign-in flow doesn't use it.
            rows.push_back({Kind::button, L("Войти через " + host + "…"), "account-sign-in", true, false,
                            [&account = account] { account.signIn(nullptr, false); }});
            break;
        case Phase::signingIn:
            rows.push_back({Kind::progress, L("Завершите вход на " + host + " в браузере."), {}, true, false, {}});
            rows.push_back({Kind::link, L("Отменить"), {}, true, false, [&account = account] { account.cancelSignIn(); }});
            break;
        case Phase::signedIn: {
            rows.push_back({Kind::card, {}, {}, true, false, {}});
            // The card can appear without an address, as the e-mail may be absent while signed in.
            if (const auto& email = account.email.get())
                rows.push_back({Kind::email, *email, "account-email", true, false, {}});
            const auto& checkedAt = account.checkedAt.get();
            const bool offline = account.offline.get();
            // Stays empty, and adds no row, when the service is reachable but no check has been
            // recorded yet.
            std::optional<std::string> line;
            if (!checkedAt) {
                if (offline) line = L("Нет связи с " + host + ". Вход сохранён, статус обновится при подключении.");
            } else if (offline) {
                // Tests whether a server error is present, not its value. Offline with an error of
                // 503 says the server isn't responding; offline with none says there is no
                // connection. Both give the time of the last check.
                line = account.serverError.get()
                           ? L("Сервер " + host + " временно не отвечает. Последняя проверка: %1$@", format(checkedAt))
                           : L("Нет связи с " + host + ". Последняя проверка: %1$@", format(checkedAt));
            } else {
                line = L("Проверено: %1$@", format(checkedAt));
            }
            if (line) rows.push_back({Kind::connection, *line, {}, true, false, {}});
            // `refresh` returns a task, so it is spawned and its handle dropped; the result comes
            // back through the controller's published state. The arguments ask for no bootstrap
            // but for visible progress. The button is disabled while busy, as is sign-out below,
            // so neither starts on top of running work.
            rows.push_back({Kind::button, L("Обновить статус"), {}, !busy, false, [&account = account] {
                                (void)spawn(account.refresh(false, true), "AccountView.refresh");
                            }});
            if (busy) rows.push_back({Kind::progress, {}, {}, true, false, {}});
            rows.push_back({Kind::button, L("Выйти из аккаунта"), "account-sign-out", !busy, false,
                            [&account = account] { account.signOut(); }});
            break;
        }
    }
    // Added outside the switch, so a message left by a failed sign-in still shows once the phase
    // is back to signed out.
    if (const auto& message = account.message.get())
        rows.push_back({Kind::message, *message, "account-message", true, false, {}});
    rows.push_back({Kind::note,
                    L("Вход сохраняется между запусками и перезагрузками Mac. Работа с документами от аккаунта сейчас "
                      "не зависит."),
                    {}, true, false, {}});
    rows.push_back({Kind::button, L("Готово"), {}, true, true, done});
    return rows;
}

}  // namespace zorlan
