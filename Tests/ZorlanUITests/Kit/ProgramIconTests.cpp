// Wherever the program shows its own icon it shows the one its About panel shows.
#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "OwnWindowWorld.hpp"
#include "Zorlan/Account/AccountController.hpp"
#include "ZorlanCoreTests/AccountSessionFixtures.hpp"
#include "ZorlanUI/Account/GateViewWidget.hpp"
#include "ZorlanUI/Kit/AboutPanel.hpp"
#include "ZorlanUI/Kit/ConfirmationWindow.hpp"

namespace zorlan::ui {
namespace {

// The middle of an icon's picture, well inside its tile, at one size: pictures of one icon drawn at different sizes
// compare there.
QImage middleOf(QWidget& icon, const std::string& name) {
    const QImage picture = zorlan::testing::screenshot(icon, "ProgramIcon", name);
    // Forcing 32 × 32 whatever the aspect ratio lets pictures taken at different sizes line up
    // pixel for pixel. The copy then keeps pixels 6 to 25 on each axis, so a 6-pixel rim on every
    // side takes no part in the comparison.
    return picture.scaled(32, 32, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).copy(6, 6, 20, 20);
}

// How far two pictures of one size are apart: the mean difference of their channels, 0 to 255.
double difference(const QImage& a, const QImage& b) {
    double total = 0;
    // The loop walks a's coordinates and reads b at the same ones, so b must be at least as large
    // as a; middleOf gives both the same size.
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y);
            const QColor q = b.pixelColor(x, y);
            total += std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) + std::abs(p.blue() - q.blue());
        }
    // Three channels per pixel are summed, hence the 3. If red alone is off by 30 everywhere, the
    // result is 10. An empty picture would give 0 / 0, which is not a number and fails the "less
    // than" check of the test.
    return total / (3.0 * a.width() * a.height());
}

PanelAlert question(PanelAlert::Style style) {
    PanelAlert alert;
    alert.style = style;
    alert.messageText = "Закрыть выбранные без сохранения?";
    alert.buttons = {"Отмена", "Закрыть"};
    return alert;
}

class ProgramIconTest : public OwnWindowWorld {
public:
    std::shared_ptr<AccountController> account;
    // Owns the windows the cases open, so the icon pointers found inside them stay valid until the
    // fixture ends. It is declared after account and is therefore destroyed first, which lets a
    // sign-in window go before the controller it was given by reference.
    std::vector<std::unique_ptr<QWidget>> opened;

    ProgramIconTest() {
        AccountController::Dependencies dependencies;
        dependencies.configuration = AccountConfiguration{"https://account.example.test"};
        dependencies.store = std::make_shared<zorlan::testing::MemorySecretStore>();
        dependencies.transport = std::make_shared<zorlan::testing::ScriptedTransport>();
        account = AccountController::create(std::move(dependencies));
        // The phase is set by hand before a window is built, so the sign-in window is made for a
        // signed-out account without any sign-in being run.
        account->phase = AccountController::Phase::signedOut;
        settle();
    }

    QWidget* alertIcon(PanelAlert::Style style) {
        // The vector holds plain QWidget pointers, so the reference has to be cast back to
        // ConfirmationWindow before showOn can be called. The reference is to the widget itself
        // and survives the vector growing.
        auto& window = *opened.emplace_back(std::make_unique<ConfirmationWindow>(question(style), [](long) {}));
        static_cast<ConfirmationWindow&>(window).showOn(nullptr);
        settle();
        return window.findChild<QWidget*>(QStringLiteral("alert-icon"));
    }
};

TEST_F(ProgramIconTest, TheSignInWindowAndTheAlertsShowTheIconTheAboutPanelShows) {
    AboutPanel about(QStringLiteral("Zorlan"), QStringLiteral("1.2.3"), QString());
    about.present();
    settle();
    auto* aboutIcon = about.findChild<QWidget*>(QStringLiteral("about-icon"));
    ASSERT_NE(aboutIcon, nullptr);
    const QImage expected = middleOf(*aboutIcon, "about-panel");

    // Each case opens its window only when its function is called, and receives the fixture so
    // that the window can be stored in opened.
    const struct {
        const char* name;
        std::function<QWidget*(ProgramIconTest&)> icon;
    } cases[] = {
        {"sign-in",
         [](ProgramIconTest& t) {
             auto& gate = *t.opened.emplace_back(std::make_unique<QtGateWindow>(*t.account, [] {}));
             gate.show();
             t.settle();
             return gate.findChild<QWidget*>(QStringLiteral("gate-icon"));
         }},
        {"warning-alert", [](ProgramIconTest& t) { return t.alertIcon(PanelAlert::Style::warning); }},
        {"informational-alert", [](ProgramIconTest& t) { return t.alertIcon(PanelAlert::Style::informational); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget* icon = c.icon(*this);
        ASSERT_NE(icon, nullptr);
        // A mean of 12 out of 255 is just under 5 percent: room for the smoothing of differently
        // sized drawings, but not for a different picture.
        EXPECT_LT(difference(middleOf(*icon, c.name), expected), 12) << "not the program's icon";
    }
}

}  // namespace
}  // namespace zorlan::ui
