// The rows of the sign-in window and of the account section, by the controller's state, and the sign-in window's
// one window.
#include "Zorlan/Account/AccountViews.hpp"

#include <gtest/gtest.h>

#include <QLocale>

#include "ZorlanCoreTests/AccountSessionFixtures.hpp"

namespace zorlan {
namespace {

using Kind = AccountViewRow::Kind;
using Phase = AccountController::Phase;

// The tests write `phase`, `busy`, `message` and the other fields straight into the controller and
// then build the rows anew, so the row rules are checked without running a real sign-in.
class AccountViewsTest : public ::testing::Test {
protected:
    // The store and the transport stay shared with the test, which can seed `store->items` or
    // count `transport->requests` after the controller is made. The expected texts name the host
    // of this URL, account.example.test, without its scheme.
    AccountViewsTest() {
        AccountController::Dependencies dependencies;
        dependencies.configuration = AccountConfiguration{"https://account.example.test"};
        dependencies.store = store;
        dependencies.transport = transport;
        controller = AccountController::create(std::move(dependencies));
    }
    // Looks a row up by its shown text or its identifier; the first match in row order wins and
    // nullptr means there is none. The result points into `rows`, so the vector must outlive it
    // and must not be reassigned while the pointer is in use.
    static const AccountViewRow* find(const std::vector<AccountViewRow>& rows, const std::string& text) {
        for (const auto& row : rows)
            if (row.text == text || (!row.identifier.empty() && row.identifier == text)) return &row;
        return nullptr;
    }

    // Declared first and so destroyed last, after the controller, the transport and the store.
    ManualExecutor executor;
    std::shared_ptr<testing::MemorySecretStore> store = std::make_shared<testing::MemorySecretStore>();
    std::shared_ptr<testing::ScriptedTransport> transport = std::make_shared<testing::ScriptedTransport>();
    std::shared_ptr<AccountController> controller;
};

// Busy outranks the phase: signing in and signed in show the same connecting text while busy, with
// no button. Cancel comes with signing in when not busy, and starting looks just like signed out.
TEST_F(AccountViewsTest, SignInScreenShowsProgressOrTheSignInButtons) {
    const std::string waiting = "Завершите вход на account.example.test в браузере — Zorlan подключится сам.";
    const struct {
        const char* name;
        Phase phase;
        bool busy;
        const char* progress;
        bool cancel, signIn;
    } cases[] = {
        {"signing in, busy", Phase::signingIn, true, "Подключаем аккаунт…", false, false},
        {"signing in", Phase::signingIn, false, waiting.c_str(), true, false},
        {"signed in, busy", Phase::signedIn, true, "Подключаем аккаунт…", false, false},
        {"signed out", Phase::signedOut, false, nullptr, false, true},
        {"starting", Phase::starting, false, nullptr, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        controller->phase = c.phase;
        controller->busy = c.busy;
        const auto rows = SignInView{*controller, {}}.rows();
        // `find` takes a std::string, which must not be built from a null pointer, so a case
        // without progress text skips the search.
        const auto* progress = c.progress ? find(rows, c.progress) : nullptr;
        EXPECT_EQ(progress != nullptr, c.progress != nullptr);
        EXPECT_EQ(find(rows, "gate-cancel") != nullptr, c.cancel);
        const auto* signIn = find(rows, "gate-sign-in");
        EXPECT_EQ(signIn != nullptr, c.signIn);
        if (signIn) {
            EXPECT_TRUE(signIn->isDefault);
            EXPECT_EQ(signIn->text, "Войти или зарегистрироваться");
            EXPECT_TRUE(find(rows, "Выбрать другой аккаунт на сайте"));
        }
        EXPECT_FALSE(find(rows, "gate-message"));
    }
    // The phase is still `starting` from the last case, so the message row is shown beside the
    // sign-in button and not in place of it.
    controller->message = "Не удалось открыть браузер для входа.";
    const auto rows = SignInView{*controller, {}}.rows();
    ASSERT_TRUE(find(rows, "gate-message"));
    EXPECT_EQ(find(rows, "gate-message")->text, "Не удалось открыть браузер для входа.");
}

TEST_F(AccountViewsTest, AccountSectionFollowsThePhase) {
    controller->phase = Phase::starting;
    auto rows = AccountView{*controller, {}}.rows();
    // Checked by place and kind, so this needs at least two rows, with the progress row second.
    EXPECT_EQ(rows[1].kind, Kind::progress);
    EXPECT_FALSE(find(rows, "account-sign-in"));
    EXPECT_TRUE(find(rows, "Готово")->isDefault);

    controller->phase = Phase::signedOut;
    rows = AccountView{*controller, {}}.rows();
    ASSERT_TRUE(find(rows, "account-sign-in"));
    EXPECT_EQ(find(rows, "account-sign-in")->text, "Войти через account.example.test…");

    controller->phase = Phase::signingIn;
    rows = AccountView{*controller, {}}.rows();
    EXPECT_TRUE(find(rows, "Завершите вход на account.example.test в браузере."));
    EXPECT_TRUE(find(rows, "Отменить"));
}

TEST_F(AccountViewsTest, TheConnectionLineFollowsCheckOfflineAndServerError) {
    // Seconds since 1970, which fall in mid-January 2027. That is far enough from New Year for the
    // year checked below to hold in every time zone.
    const double checked = 1'800'000'000;
    // Formatted with the same default locale as the rows, so the comparisons hold whatever the
    // locale of the machine.
    const std::string date = AccountView::format(checked);
    // Without an earlier check the line appears only when offline, so a 503 alone gives none.
    // After a check there is always a line: the server error wins over the plain offline text when
    // both are set, and online shows just the date.
    const struct {
        const char* name;
        std::optional<double> checkedAt;
        bool offline;
        std::optional<int> serverError;
        std::optional<std::string> line;
    } cases[] = {
        {"no check, offline", std::nullopt, true, std::nullopt,
         "Нет связи с account.example.test. Вход сохранён, статус обновится при подключении."},
        {"no check, online", std::nullopt, false, 503, std::nullopt},
        {"checked, offline", checked, true, std::nullopt, "Нет связи с account.example.test. Последняя проверка: " + date},
        {"checked, server error", checked, true, 503,
         "Сервер account.example.test временно не отвечает. Последняя проверка: " + date},
        {"checked, online", checked, false, std::nullopt, "Проверено: " + date},
    };
    controller->phase = Phase::signedIn;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        controller->checkedAt = c.checkedAt;
        controller->offline = c.offline;
        controller->serverError = c.serverError;
        // Stays empty when no row has the connection kind, which is how the case without a line is
        // told from one with an empty text.
        std::optional<std::string> line;
        for (const auto& row : AccountView{*controller, {}}.rows())
            if (row.kind == Kind::connection) line = row.text;
        EXPECT_EQ(line, c.line);
    }
    EXPECT_EQ(AccountView::format(std::nullopt), "—");
    // The locale is given outright, as the year and comma checks are about the Russian form.
    const auto russian = AccountView::format(checked, QLocale(QLocale::Russian, QLocale::Russia));
    EXPECT_NE(russian.find("2027"), std::string::npos) << russian;
    EXPECT_EQ(russian.find(","), std::string::npos) << russian;  // no weekday in front
}

TEST_F(AccountViewsTest, WhileBusyTheSignedInActionsAreDisabledAndAppearingRefreshesOnce) {
    controller->phase = Phase::signedIn;
    controller->busy = true;
    auto rows = AccountView{*controller, {}}.rows();
    // The row is used without a null check: a busy controller must disable these actions, not
    // remove them.
    EXPECT_FALSE(find(rows, "Обновить статус")->enabled);
    EXPECT_FALSE(find(rows, "account-sign-out")->enabled);
    controller->busy = false;
    rows = AccountView{*controller, {}}.rows();
    EXPECT_TRUE(find(rows, "account-sign-out")->enabled);

    // With a refresh token in the store there is a session to refresh. The view is a temporary,
    // gone before the executor runs, so work that `appeared()` leaves queued must not rely on it.
    store->items[std::string(AccountSession::refreshKey)] = "refresh-0";
    AccountView{*controller, {}}.appeared();
    executor.runUntilIdle();
    EXPECT_EQ(transport->requests.size(), 1u);  // the profile's token request, answered as no network
}

// Counts the two calls apart, because a window is centred once when made but brought to the front
// on every show.
class CountingWindow final : public GateWindow {
public:
    void center() override { ++centred; }
    void makeKeyAndOrderFront() override { ++fronted; }
    int centred = 0, fronted = 0;
};

TEST_F(AccountViewsTest, ShowKeepsOneWindowUntilItIsCleared) {
    int made = 0, activations = 0;
    // Both functions capture the counters by reference, so the counters are declared before the
    // gate and outlive it.
    GateWindowController gate(
        [&] {
            ++made;
            return std::make_shared<CountingWindow>();
        },
        [&] { ++activations; });
    gate.show();
    // This copy keeps the first window alive after the reset below. Otherwise the second could be
    // allocated at the same address and the comparison of pointers would prove nothing.
    const auto first = gate.window;
    gate.show();  // also after its close button, which only hides it
    EXPECT_EQ(made, 1);
    EXPECT_EQ(gate.window, first);
    EXPECT_EQ(static_cast<CountingWindow&>(*first).centred, 1);
    EXPECT_EQ(static_cast<CountingWindow&>(*first).fronted, 2);
    EXPECT_EQ(activations, 2);
    gate.window.reset();  // the application delegate closed it
    gate.show();
    EXPECT_EQ(made, 2);
    EXPECT_NE(gate.window, first);
    EXPECT_EQ(static_cast<CountingWindow&>(*gate.window).centred, 1);
}

TEST_F(AccountViewsTest, TheGatesQuitLinkQuitsThroughTheFunctionItWasMadeWith) {
    int quits = 0;
    const auto rows = GateView{*controller, {}, [&] { ++quits; }}.rows();
    const auto* quit = find(rows, "Выйти из Zorlan");
    ASSERT_TRUE(quit);
    ASSERT_TRUE(quit->action);
    quit->action();
    EXPECT_EQ(quits, 1);
    // Both views read the same controller state, so equal counts mean that the quit link does not
    // make the gate longer than the sign-in view.
    const std::size_t signInRows = SignInView{*controller, {}}.rows().size();
    EXPECT_EQ(rows.size(), signInRows);
}

}  // namespace
}  // namespace zorlan
