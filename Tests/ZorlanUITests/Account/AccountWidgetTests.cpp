// The account section and the sign-in window drawn from the account controller's state.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include <memory>
#include <optional>
#include <string>

#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "Support/ViewTestKit.hpp"
#include "Zorlan/Account/AccountController.hpp"
#include "ZorlanCoreTests/AccountSessionFixtures.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"
#include "ZorlanUI/Account/AccountWidget.hpp"
#include "ZorlanUI/Account/GateViewWidget.hpp"
#include "ZorlanUI/Kit/Colours.hpp"
#include "ZorlanUI/Kit/OwnWindow.hpp"
#include "ZorlanUI/Settings/SettingsViewParts.hpp"

namespace zorlan::ui {
namespace {

using Phase = AccountController::Phase;
using zorlan::testing::screenshot;
using zorlan::testing::settle;

// The widgets run on a real AccountController. Its secret store and network transport are test
// doubles shared with the fixture, so a test can fill the one and read the other after the
// controller has been created. Tests set the controller's phase and other fields directly, then
// call pump() to let the widgets redraw.
class AccountWidgetTest : public ::testing::Test {
public:
    ManualExecutor executor;
    mac::SimulatedMac sim;
    mac::ScopedSystem installed{sim};
    std::shared_ptr<zorlan::testing::MemorySecretStore> secrets = std::make_shared<zorlan::testing::MemorySecretStore>();
    std::shared_ptr<zorlan::testing::ScriptedTransport> transport =
        std::make_shared<zorlan::testing::ScriptedTransport>();
    std::shared_ptr<AccountController> account;
    int dones = 0;
    int quits = 0;

    AccountWidgetTest() {
        sim.addDisplay(1, {0, 0, 1440, 900});
        sim.addApplication(999, "com.zorlan.app", "Zorlan");
        sim.setOwnProcess(999, "com.zorlan.app");
        AccountController::Dependencies dependencies;
        // The button and status texts name the host of this address without its scheme, so they
        // change with it.
        dependencies.configuration = AccountConfiguration{"https://account.example.test"};
        dependencies.store = secrets;
        dependencies.transport = transport;
        account = AccountController::create(std::move(dependencies));
    }
    // Work can pass from the executor to the widgets and back, so the two are drained in turn.
    // Reading a widget after a state change without pumping first could find the old drawing.
    void pump() {
        for (int i = 0; i < 3; ++i) {
            executor.runUntilIdle();
            settle();
        }
    }
    // Gives null when no child of type T has this name, which is how the tests check that a
    // control is absent and not merely hidden.
    template <typename T = QWidget>
    static T* find(QWidget& root, const QString& name) {
        return root.findChild<T*>(name);
    }
    static QAbstractButton* button(QWidget& root, const QString& text) {
        for (auto* each : root.findChildren<QAbstractButton*>())
            if (each->text() == text) return each;
        return nullptr;
    }
    static bool shows(QWidget& root, const QString& text) {
        for (auto* each : root.findChildren<QLabel*>())
            if (each->text() == text) return true;
        return false;
    }
};

TEST_F(AccountWidgetTest, TheSectionDrawsEachPhase) {
    AccountWidget section(*account, [this] { ++dones; });
    section.resize(430, 400);
    section.show();
    // Starting: the spinner alone, no way to sign in yet.
    EXPECT_NE(find<BusyIndicator>(section, "progress"), nullptr);
    EXPECT_EQ(find(section, "account-sign-in"), nullptr);

    // One section lives through all the phases. Controls come and go with the phase, so they are
    // looked up again after a pump instead of being kept from the phase before.
    account->phase = Phase::signedOut;
    pump();
    ASSERT_NE(find(section, "account-sign-in"), nullptr);
    EXPECT_EQ(find<QAbstractButton>(section, "account-sign-in")->text(), "Войти через account.example.test…");
    screenshot(section, "Account", "section-signed-out");

    account->phase = Phase::signedIn;
    account->email = std::string("anna@example.test");
    // This moment falls in the middle of November 2023 in every time zone, so the month check
    // below does not depend on the host's zone.
    account->checkedAt = 1'700'000'000.0;
    pump();
    ASSERT_NE(find<QLabel>(section, "account-connection"), nullptr);
    EXPECT_EQ(find<QLabel>(section, "account-connection")->text().toStdString(),
              "Проверено: " + AccountView::format(1'700'000'000.0));
    // In the program's language whatever the host's: the long date with the Russian month, the time without seconds.
    const QString checked = find<QLabel>(section, "account-connection")->text();
    EXPECT_TRUE(checked.contains(QStringLiteral("ноября 2023"))) << checked.toStdString();
    EXPECT_EQ(checked.count(QLatin1Char(':')), 2) << checked.toStdString();  // after "Проверено" and in the time
    EXPECT_EQ(find<QLabel>(section, "account-email")->text(), "anna@example.test");
    screenshot(section, "Account", "section-signed-in");

    // Being offline takes the place of the last check in this label. The phase is still signedIn,
    // so losing the connection does not sign the user out.
    account->checkedAt = std::nullopt;
    account->offline = true;
    pump();
    EXPECT_EQ(find<QLabel>(section, "account-connection")->text(),
              "Нет связи с account.example.test. Вход сохранён, статус обновится при подключении.");

    account->offline = false;
    account->busy = true;
    pump();
    QAbstractButton* refresh = button(section, "Обновить статус");
    QAbstractButton* signOut = find<QAbstractButton>(section, "account-sign-out");
    ASSERT_NE(refresh, nullptr);
    ASSERT_NE(signOut, nullptr);
    EXPECT_FALSE(refresh->isEnabled());
    EXPECT_FALSE(signOut->isEnabled());
    // The spinner stands between the two buttons, in their row.
    auto* spinner = find<BusyIndicator>(section, "progress");
    ASSERT_NE(spinner, nullptr);
    // x() counts from the parent's left edge, so comparing positions from left to right has
    // meaning for widgets that share a row.
    EXPECT_EQ(spinner->parentWidget(), refresh->parentWidget());
    EXPECT_LT(refresh->x(), spinner->x());
    EXPECT_LT(spinner->x(), signOut->x());
    screenshot(section, "Account", "section-busy");

    // click() does nothing on a disabled button, so this also shows that the section can be left
    // while the account is busy.
    button(section, "Готово")->click();
    EXPECT_EQ(dones, 1);
}

// Signed in, the account card and the actions stand together, 12 points apart; the card is there, empty, before the
// e-mail and the first check are known.
TEST_F(AccountWidgetTest, TheSignedInCardIsAlwaysShownTwelvePointsAboveTheActions) {
    AccountWidget section(*account, {});
    section.resize(430, 400);
    section.show();
    const struct {
        const char* name;
        std::optional<std::string> email;
        std::optional<double> checkedAt;
        const char* screenshot;
    } cases[] = {
        {"e-mail and a check", "anna@example.test", 1'700'000'000.0, nullptr},
        {"nothing known yet", std::nullopt, std::nullopt, "section-signed-in-empty-card"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same section is filled first and then emptied, so the second case checks that the
        // card stays when its values go.
        account->phase = Phase::signedIn;
        account->email = c.email;
        account->checkedAt = c.checkedAt;
        pump();
        QWidget* card = find(section, "account-card");
        ASSERT_NE(card, nullptr);
        EXPECT_GE(card->height(), 24) << "its padding at least";
        QAbstractButton* refresh = button(section, "Обновить статус");
        ASSERT_NE(refresh, nullptr);
        // The card and the buttons have different parents, so both edges are converted to the
        // section's coordinates. The y of height() is the first row below the card: a card whose
        // bottom is at 100 and actions starting at 112 leave a gap of exactly 12.
        const int cardBottom = card->mapTo(&section, QPoint(0, card->height())).y();
        const int actionsTop = refresh->parentWidget()->mapTo(&section, QPoint(0, 0)).y();
        EXPECT_EQ(actionsTop - cardBottom, 12);
        if (!c.screenshot) continue;
        // At its own height, as the settings window shows it.
        section.resize(430, section.sizeHint().height());
        settle();
        screenshot(section, "Account", c.screenshot);
    }
}

TEST_F(AccountWidgetTest, ShownWhileSignedInTheSectionAsksForOneStatusRefresh) {
    // With a stored session, a status refresh asks the service.
    secrets->items["refresh-token"] = "refresh-1";
    account->phase = Phase::signedIn;
    AccountWidget section(*account, {});
    // Built but not yet shown, the section sends nothing even after a pump, so the request found
    // later comes from showing it.
    pump();
    EXPECT_TRUE(transport->requests.empty());
    section.show();
    pump();
    EXPECT_FALSE(transport->requests.empty());
}

TEST_F(AccountWidgetTest, TheSignInScreenShowsProgressTheCancelOrTheSignInButton) {
    SignInWidget gate(*account, {}, [this] { ++quits; });
    EXPECT_EQ(gate.width(), 440);
    account->phase = Phase::signedOut;
    pump();
    auto* signIn = find<QPushButton>(gate, "gate-sign-in");
    ASSERT_NE(signIn, nullptr);
    // In a Qt dialog Enter presses the default button. isDefault() belongs to QPushButton, hence
    // the lookup by that type.
    EXPECT_TRUE(signIn->isDefault());
    EXPECT_EQ(find(gate, "gate-cancel"), nullptr);
    EXPECT_EQ(find(gate, "gate-message"), nullptr);
    const QImage picture = screenshot(gate, "Account", "sign-in");
    EXPECT_EQ(picture.width(), 440);

    account->phase = Phase::signingIn;
    pump();
    EXPECT_EQ(find(gate, "gate-sign-in"), nullptr);
    EXPECT_NE(find(gate, "gate-cancel"), nullptr);
    EXPECT_TRUE(shows(gate, "Завершите вход на account.example.test в браузере — Zorlan подключится сам."));

    // Busy is separate from the phase, which stays signingIn: the progress text changes and the
    // cancel button goes. The message is a further field of its own, so a failure text can stand
    // beside the progress.
    account->busy = true;
    account->message = std::string("Не удалось открыть браузер для входа.");
    pump();
    EXPECT_TRUE(shows(gate, "Подключаем аккаунт…"));
    EXPECT_EQ(find(gate, "gate-cancel"), nullptr);
    auto* message = find<RoundedBox>(gate, "gate-message");
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->fill(), Paint::of(ColourRole::orange, 0.1));
    screenshot(gate, "Account", "sign-in-busy");

    button(gate, "Выйти из Zorlan")->click();
    EXPECT_EQ(quits, 1);
}

TEST_F(AccountWidgetTest, TheSignInWindowIsMadeOnceAndAgainCentredOnceDropped) {
    int activations = 0;
    // The controller makes its window through the factory when it holds none, and keeps it after a
    // close, so the second show() brings back the same object. The other callback runs for a new
    // window and for a reused one, hence the count of 2.
    GateWindowController gate(QtGateWindow::factory(*account, [this] { ++quits; }), [&] { ++activations; });
    gate.show();
    settle();
    auto first = std::dynamic_pointer_cast<QtGateWindow>(gate.window);
    ASSERT_NE(first, nullptr);
    const auto number = first->ownWindow().number();
    EXPECT_TRUE(sim.ownWindows().isVisible(number));
    const mac::Rect frame = sim.ownWindows().frame(number);
    EXPECT_DOUBLE_EQ(frame.width, 440);
    // The display is 1440 wide, so a centred window 440 wide runs from 500 to 940 and its middle
    // is at 720.
    EXPECT_NEAR(frame.midX(), 720, 1);
    first->close();
    settle();
    EXPECT_FALSE(sim.ownWindows().isVisible(number));
    gate.show();
    settle();
    EXPECT_EQ(gate.window, first);
    EXPECT_TRUE(sim.ownWindows().isVisible(number));
    EXPECT_EQ(activations, 2);

    // Both shared owners have to let go before the old window is destroyed. With just gate.window
    // cleared, first would keep it alive next to its successor.
    gate.window = nullptr;
    first.reset();
    gate.show();
    settle();
    ASSERT_NE(gate.window, nullptr);
    auto second = std::dynamic_pointer_cast<QtGateWindow>(gate.window);
    EXPECT_NE(second->ownWindow().number(), number);
    EXPECT_NEAR(sim.ownWindows().frame(second->ownWindow().number()).midX(), 720, 1);
}

}  // namespace
}  // namespace zorlan::ui
