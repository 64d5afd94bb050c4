// The side panel's footer (notices, the wide-window notice, the message line, the account badge, the status row) and
// the permission card at the top of the card list.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

#include <memory>
#include <string>
#include <vector>

#include "MacPlatform/Simulated/SimulatedPermissions.hpp"
#include "SidebarTestWorld.hpp"
#include "Support/ViewTestKit.hpp"
#include "Zorlan/Account/AccountController.hpp"
#include "ZorlanCoreTests/AccountSessionFixtures.hpp"
#include "ZorlanUITests/Cards/CardTestSupport.hpp"
#include "ZorlanUI/Kit/Announcer.hpp"
#include "ZorlanUI/Kit/Colours.hpp"
#include "ZorlanUI/Kit/Popover.hpp"
#include "ZorlanUI/Kit/TextBlock.hpp"
#include "ZorlanUI/Sidebar/AccountBadge.hpp"
#include "ZorlanUI/Sidebar/NoticeAttention.hpp"
#include "ZorlanUI/Sidebar/PermissionCard.hpp"
#include "ZorlanUI/Sidebar/SidebarFooter.hpp"
#include "ZorlanUI/Sidebar/WideWindowNoticeView.hpp"

namespace zorlan::ui {
namespace {

using testing::SidebarWorld;
using zorlan::testing::control;
using zorlan::testing::screenshot;

// `colour` at `opacity` over the light window background.
QColor footerBlend(ColourRole role, double opacity) {
    // Each channel is mixed by itself and rounded to the nearest whole: 200 under 100 at 0.07
    // gives 200 × 0.93 + 100 × 0.07 = 193. The `false` asks for the light variant of both colours,
    // so the result fits a panel drawn light.
    const QColor under = ui::colour(ColourRole::windowBackground, false);
    const QColor over = ui::colour(role, false);
    const auto mix = [&](int a, int b) { return static_cast<int>(std::lround(a * (1 - opacity) + b * opacity)); };
    return {mix(under.red(), over.red()), mix(under.green(), over.green()), mix(under.blue(), over.blue())};
}

class SidebarFooterTest : public SidebarWorld {
public:
    std::shared_ptr<zorlan::testing::MemorySecretStore> secrets =
        std::make_shared<zorlan::testing::MemorySecretStore>();
    std::shared_ptr<zorlan::testing::ScriptedTransport> transport =
        std::make_shared<zorlan::testing::ScriptedTransport>();
    std::shared_ptr<AccountController> account;
    // The application version belongs to the whole process, so it is read here, before a test
    // changes it, and put back by the destructor.
    QString savedVersion = QCoreApplication::applicationVersion();

    SidebarFooterTest() {
        AccountController::Dependencies dependencies;
        dependencies.configuration = AccountConfiguration{"https://account.example.test"};
        dependencies.store = secrets;
        dependencies.transport = transport;
        account = AccountController::create(std::move(dependencies));
        clearAnnouncements();
    }
    // The order counts. The instance stops and goes first, if a test made one, then the windows,
    // and what is still pending settles while the account provider is set. The provider is not
    // part of the fixture, so it is cleared last, or the next test would start with an account.
    ~SidebarFooterTest() override {
        // The panel and its badge go before the account does.
        if (instance) instance->stop();
        instance.reset();
        windows.clear();
        zorlan::testing::settle();
        setSidebarAccount(nullptr);
        QCoreApplication::setApplicationVersion(savedVersion);
    }
    // The provider is kept outside the fixture, so it holds the controller weakly: it does not
    // keep it alive and returns null once it is gone. The tests that need an account call this
    // before startOn().
    void withAccount() {
        setSidebarAccount([weak = std::weak_ptr<AccountController>(account)] { return weak.lock(); });
    }

    // Looked up anew on each call, so a footer made again in between is found. The result is
    // dereferenced unchecked: the panel must have been started with startOn().
    SidebarFooter& footer() { return *control<SidebarFooter>(sidebar(), "footer"); }
    void advance(double seconds) {
        executor.advance(seconds);
        pump();
    }
    // Searches the whole side panel, so it also finds the buttons of the permission card. A
    // missing button ends this function, not the test.
    void click(const char* identifier) {
        auto* button = control<QAbstractButton>(sidebar(), identifier);
        ASSERT_NE(button, nullptr);
        button->click();
        pump();
    }
    static OperationNotice notice(std::string title, bool warning = false, bool automation = false) {
        return OperationNotice{.title = std::move(title), .detail = "Подробности", .warning = warning,
                               .needsAutomation = automation};
    }
};

// needsAutomation is what keeps the notice: it is still there after 32 s, while a plain one goes
// after 7.1 s.
TEST_F(SidebarFooterTest, AWarningThatOffersAutomationShowsTheLinkAndStaysUntilClosed) {
    startOn(2);
    instance->operationNotice = notice("Не удалось закрыть документы", true, true);
    pump();
    NoticeCardView* card = footer().noticeCard();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->model().symbol, "exclamationmark.circle.fill");
    EXPECT_EQ(card->model().tint, ColourRole::orange);
    EXPECT_FALSE(control(*card, "notice-open-settings")->isHidden());
    ASSERT_FALSE(announcements().empty());
    EXPECT_EQ(announcements().back().text.toStdString(), "Не удалось закрыть документы");
    EXPECT_EQ(announcements().back().priority, 90);

    advance(2);  // past the pulses: the glow is off and the card shows its own colours
    EXPECT_FALSE(card->attention().glow());
    EXPECT_DOUBLE_EQ(card->attention().glowLevel(), 0);
    const QImage picture = screenshot(qtWindow(), "SidebarFooter", "automation-warning-300");
    // A point 4 pixels in from the card's lower left corner, where its background is expected.
    // Mapped to the window because the picture is of the window.
    const QPoint inside = card->mapTo(&qtWindow(), QPoint(4, card->height() - 4));
    // The card's tint lies over the window background at 0.07, which is what footerBlend() works
    // out.
    EXPECT_TRUE(testing::hasColour(picture, QRect(inside, QSize(1, 1)), footerBlend(ColourRole::orange, 0.07), 3));

    advance(30);
    ASSERT_TRUE(instance->operationNotice->has_value());
    click("notice-open-settings");
    EXPECT_EQ(sim.simulatedPermissions().openedURLs(),
              std::vector<std::string>{"x-apple.systempreferences:com.apple.preference.security?Privacy_Automation"});
    click("notice-close");
    EXPECT_FALSE(instance->operationNotice->has_value());
    // Closing clears the value at once; the card itself is looked for a second later, when it has
    // left the screen.
    advance(1);
    EXPECT_EQ(footer().noticeCard(), nullptr);
}

TEST_F(SidebarFooterTest, APlainNoticeGoesAfterItsPulsesAndCountdownWhileHoveringPausesIt) {
    startOn(2);
    instance->operationNotice = notice("Готово");
    pump();
    ASSERT_NE(footer().noticeCard(), nullptr);
    EXPECT_EQ(footer().noticeCard()->model().symbol, "checkmark.circle.fill");
    EXPECT_EQ(footer().noticeCard()->model().tint, ColourRole::green);
    advance(0.2);
    EXPECT_TRUE(footer().noticeCard()->attention().glow());
    advance(6.8);  // 7.0 s
    EXPECT_TRUE(instance->operationNotice->has_value());
    advance(0.2);  // 1.6 s of pulses and 22 steps of 0.25 s: gone at 7.1 s
    EXPECT_FALSE(instance->operationNotice->has_value());

    instance->operationNotice = notice("Собрано");
    pump();
    // 10 s is longer than the 7.1 s the first notice lasted, so it is the pointer that keeps this
    // one. The pulses run out in that time, which leaves just the countdown for afterwards.
    testing::hover(*footer().noticeCard(), true);
    advance(10);
    EXPECT_TRUE(instance->operationNotice->has_value());
    testing::hover(*footer().noticeCard(), false);
    // The countdown goes on from where the pointer stopped it: nothing had counted yet, so 5.4 s more.
    advance(5.2);
    // 5.2 s here and 5.5 s below lie on either side of those 5.4 s.
    EXPECT_TRUE(instance->operationNotice->has_value());
    advance(0.3);
    EXPECT_FALSE(instance->operationNotice->has_value());
}

// Times from the first notice: replaced at 5 s, checked at 8 s and again at 12.5 s, when the
// second has had 7.5 s. A countdown that closed whatever was on screen would take the second away
// at 7.1 s, when it was 2.1 s old.
TEST_F(SidebarFooterTest, ANewerNoticeOutlivesTheCountdownOfTheOneItReplaced) {
    startOn(2);
    instance->operationNotice = notice("Первое");
    pump();
    advance(5);
    // A warning that does not need automation. It goes by itself like a plain notice, so it is the
    // need for automation and not the warning that makes one stay.
    const auto newer = notice("Второе", true);
    instance->operationNotice = newer;
    pump();
    EXPECT_EQ(footer().noticeCard()->model().key, newer.id.uuidString());
    advance(3);  // the first one's countdown would have ended here
    ASSERT_TRUE(instance->operationNotice->has_value());
    EXPECT_EQ(instance->operationNotice->value().id, newer.id);
    advance(4.5);
    EXPECT_FALSE(instance->operationNotice->has_value());
    std::vector<std::string> read;
    for (const auto& each : announcements()) read.push_back(each.text.toStdString());
    EXPECT_EQ(read, (std::vector<std::string>{"Первое", "Второе"}));
}

TEST_F(SidebarFooterTest, ANoticeAndAMessageShownBeforeThePanelCrossesTheCompactWidthKeepTheirAttention) {
    startOn(3);  // 180 points: compact
    ASSERT_TRUE(sidebar().layout().compact);
    instance->operationNotice = notice("Готово");
    instance->message = std::string("Собрано окон: 2");
    pump();
    const auto readOut = [] {
        std::vector<std::string> read;
        for (const auto& each : announcements()) read.push_back(each.text.toStdString());
        return read;
    };
    const std::vector<std::string> once{"Готово", "Собрано окон: 2"};
    EXPECT_EQ(readOut(), once);
    advance(3);  // past the pulses, 1.4 s into the countdowns

    // Wider, then narrow again: the footer's look does not depend on the width, so it keeps its entries on screen
    // (a footer made anew would show them only a turn later: the notice would blink).
    const QPointer<NoticeCardView> card = footer().noticeCard();
    const QPointer<MessageLineView> line = footer().messageLine();
    // The panel starts compact, so the first crossing goes to the regular layout and the second
    // back. Each takes 0.2 s in the loop, which with the 3 s before makes 3.4 s.
    const struct {
        const char* name;
        double fraction;
        bool compact;
    } crossings[] = {{"regular", 0.2, false}, {"compact again", 0.15, true}};
    for (const auto& crossing : crossings) {
        SCOPED_TRACE(crossing.name);
        instance->setPanelFraction(crossing.fraction);
        pump();
        // Asserted, so that a fraction that does not cross the width cannot let the checks below
        // pass for nothing.
        ASSERT_EQ(sidebar().layout().compact, crossing.compact);
        ASSERT_NE(footer().noticeCard(), nullptr);
        ASSERT_NE(footer().messageLine(), nullptr);
        EXPECT_EQ(footer().noticeCard(), card.data());
        EXPECT_EQ(footer().messageLine(), line.data());
        EXPECT_EQ(readOut(), once);
        advance(0.2);
        EXPECT_FALSE(footer().noticeCard()->attention().glow()) << "no new pulses";
        EXPECT_FALSE(footer().messageLine()->attention().glow());
    }
    // 3.4 s: the countdowns end at 7.1 s after they were shown, as they would have without the crossings.
    advance(3.6);
    // 3.4 + 3.6 = 7.0 s, just short of the end; the next step reaches 7.2 s.
    EXPECT_TRUE(instance->operationNotice->has_value());
    EXPECT_TRUE(instance->message->has_value());
    advance(0.2);
    EXPECT_FALSE(instance->operationNotice->has_value());
    EXPECT_EQ(*instance->message, std::nullopt);
    EXPECT_EQ(readOut(), once);
}

// The message line also shows the discovery notice, so one close button answers for both sources:
// it clears both texts and the report flag and sets discoveryNoticeDismissed.
TEST_F(SidebarFooterTest, TheMessageLineShowsTheDiscoveryNoticeAndClosingItClearsFourValues) {
    startOn(2);
    instance->discoveryNotice = std::string("Некоторые окна пока не отличить от окон других столов");
    instance->showingCollectionReport = true;
    pump();
    ASSERT_NE(footer().messageLine(), nullptr);
    EXPECT_EQ(footer().messageLine()->model().text, "Некоторые окна пока не отличить от окон других столов");
    click("footer-message-close");
    EXPECT_EQ(*instance->discoveryNotice, std::nullopt);
    EXPECT_EQ(*instance->message, std::nullopt);
    EXPECT_FALSE(instance->showingCollectionReport);
    EXPECT_TRUE(instance->discoveryNoticeDismissed);

    // A message closes itself like a notice, and only the text it was shown for.
    instance->discoveryNoticeDismissed = false;
    // The flag has just been put back to false, so finding it true at the end shows that the
    // countdown runs the same dismissal as the button.
    instance->message = std::string("Собрано окон: 3");
    pump();
    advance(5);
    // The first text has had 5 s. After 3 s more its own countdown would have ended, at 7.1 s,
    // while this text is 3 s old; another 4.5 s make it 7.5 s old, and it goes.
    instance->message = std::string("Собрано окон: 4");
    pump();
    advance(3);
    EXPECT_EQ(*instance->message, std::optional<std::string>("Собрано окон: 4"));
    advance(4.5);
    EXPECT_EQ(*instance->message, std::nullopt);
    EXPECT_TRUE(instance->discoveryNoticeDismissed);
    advance(1);
    EXPECT_EQ(footer().messageLine(), nullptr);
}

TEST_F(SidebarFooterTest, TheStatusRowTellsWhetherThePanelHasItsPermissionsAndShowsTheVersion) {
    QCoreApplication::setApplicationVersion(QString());
    startOn(2);
    // Both labels are fetched once and read again after the changes, so the row has to update them
    // in place and not replace them.
    auto* text = control<QLabel>(footer(), "status-text");
    auto* version = control<QLabel>(footer(), "status-version");
    EXPECT_EQ(text->text().toStdString(), "Готово к работе");
    EXPECT_EQ(version->text().toStdString(), "—");
    QWidget& dot = *control(footer(), "status-dot");
    EXPECT_EQ(dot.size(), QSize(5, 5));
    // In a dot 5 by 5 the pixels run from 0 to 4, so (2, 2) is the middle one, away from the edge.
    const QPoint centre = dot.mapTo(&qtWindow(), QPoint(2, 2));
    EXPECT_TRUE(testing::hasColour(screenshot(qtWindow(), "SidebarFooter", "status-ready"), QRect(centre, QSize(1, 1)),
                                   ui::colour(ColourRole::green, false), 12));

    // Thumbnails without screen recording: the panel lacks a permission.
    QCoreApplication::setApplicationVersion(QStringLiteral("2.3.1"));
    // The mode is changed together with captureAllowed, since it is the thumbnails that need
    // screen recording.
    instance->preferences.modify([](WorkspacePreferences& each) { each.cardDisplayMode = CardDisplayMode::thumbnails; });
    instance->captureAllowed = false;
    pump();
    EXPECT_EQ(text->text().toStdString(), "Нужен доступ");
    EXPECT_EQ(version->text().toStdString(), "2.3.1");
    EXPECT_TRUE(testing::hasColour(screenshot(qtWindow(), "SidebarFooter", "status-needs-access"),
                                   QRect(centre, QSize(1, 1)), ui::colour(ColourRole::orange, false), 12));
}

TEST_F(SidebarFooterTest, TheWideWindowNoticeCountsTheWindowsAndListsThemInItsPopover) {
    startOn(2);
    instance->wideWindowNotice = std::vector<WideWindowNoticeItem>{{.id = 7, .application = "Xcode", .title = "Xcode"}};
    pump();
    // Fetched once for the whole test: a new list changes the count in the same view. Its popover
    // can still be asked about after closing, as it is hidden and not deleted.
    WideWindowNotice* row = footer().wideWindowNotice();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(control<QLabel>(*row, "wide-window-count")->text().toStdString(), "Вне колонок: 1");
    click("wide-window-details");
    ASSERT_TRUE(row->showingDetails());
    ASSERT_NE(row->popover(), nullptr);
    EXPECT_TRUE(row->popover()->isVisible());
    EXPECT_EQ(row->popover()->width(), 270);
    EXPECT_EQ(row->list()->height(), 52);
    // A title that says no more than the application is not shown.
    EXPECT_TRUE(row->popover()->findChildren<QWidget*>("wide-window-title").isEmpty());
    screenshot(*row->popover(), "SidebarFooter", "wide-window-popover-one");
    click("wide-window-details");
    EXPECT_FALSE(row->showingDetails());
    EXPECT_FALSE(row->popover()->isVisible());

    std::vector<WideWindowNoticeItem> many;
    // Titles too long for two lines, and enough of them to outgrow the list. The number near the
    // start tells them apart.
    for (std::uint64_t id = 1; id <= 6; ++id)
        many.push_back({.id = id, .application = "Pixelmator Pro",
                        .title = "Макет " + std::to_string(id) +
                                 " с очень длинным названием окна, которое не помещается в две строки списка и "
                                 "потому обрезается в конце"});
    instance->wideWindowNotice = many;
    pump();
    EXPECT_EQ(control<QLabel>(*row, "wide-window-count")->text().toStdString(), "Вне колонок: 6");
    click("wide-window-details");
    // One window gave a height of 52. Six stop at 240 and scroll, which the scroll bar's maximum
    // above 0 shows.
    EXPECT_EQ(row->list()->height(), 240);
    EXPECT_GT(row->list()->verticalScrollBar()->maximum(), 0);
    const auto titles = row->popover()->findChildren<TextBlock*>("wide-window-title");
    ASSERT_EQ(titles.size(), 6);
    // substr() counts bytes, and a Cyrillic letter takes two in UTF-8. The first word takes 10,
    // then come a space, the number and a space, 13 in all; a letter, a space and two letters make
    // 20. The cut falls between letters and has the number inside it.
    EXPECT_EQ(titles.front()->toolTip().toStdString().substr(0, 20), many[0].title.substr(0, 20));
    EXPECT_LE(titles.front()->height(), 2 * titles.front()->fontMetrics().lineSpacing() + 1);
    screenshot(*row->popover(), "SidebarFooter", "wide-window-popover-six");
    // Closing the popover from outside clears the state with it.
    row->popover()->dismiss();
    // The details button was not pressed here, so the row has to learn of the closing from the
    // popover. Otherwise showingDetails() would stay true with nothing on screen.
    EXPECT_FALSE(row->showingDetails());

    // The close button runs the dismissal and nothing else.
    instance->operationNotice = notice("Готово");
    instance->message = std::string("Собрано окон: 2");
    pump();
    click("wide-window-dismiss");
    EXPECT_TRUE(instance->wideWindowNotice->empty());
    EXPECT_TRUE(instance->operationNotice->has_value());
    EXPECT_TRUE(instance->message->has_value());
    advance(1);
    EXPECT_EQ(footer().wideWindowNotice(), nullptr);
}

TEST_F(SidebarFooterTest, TheAccountBadgeShowsTheSignedInAddressAndOpensTheAccountSettings) {
    withAccount();
    startOn(2);
    // An account without an address gives no badge, so the provider alone is not enough.
    EXPECT_EQ(sidebar().findChild<QWidget*>("panel-account"), nullptr);

    account->email = std::string("anna@example.com");
    pump();
    auto* badge = control<QAbstractButton>(sidebar(), "panel-account");
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->accessibleName().toStdString(), "Аккаунт Zorlan anna@example.com");
    EXPECT_EQ(badge->toolTip().toStdString(),
              "Аккаунт Zorlan: anna@example.com. Нажмите, чтобы открыть настройки аккаунта.");
    // The mark stays in the badge and is shown or hidden, so one pointer serves the whole test.
    QWidget* mark = footer().accountBadge()->offlineMark();
    EXPECT_TRUE(mark->isHidden());
    account->offline = true;
    pump();
    EXPECT_FALSE(mark->isHidden());
    EXPECT_EQ(mark->toolTip().toStdString(), "Нет связи с account.example.test");
    // The mark follows the address.
    EXPECT_LT(mark->mapTo(badge, QPoint(0, 0)).x(), badge->width() / 2 + 60);
    screenshot(footer(), "SidebarFooter", "account-offline");
    account->offline = false;
    pump();
    EXPECT_TRUE(mark->isHidden());

    badge->click();
    pump();
    EXPECT_EQ(*instance->settingsSection, SettingsSection::account);
    EXPECT_FALSE(settingsWindows.empty());

    // With the address gone the badge is taken out and not just hidden: findChild() would still
    // find a hidden one.
    account->email = std::nullopt;
    pump();
    EXPECT_EQ(sidebar().findChild<QWidget*>("panel-account"), nullptr);
}

TEST_F(SidebarFooterTest, ThePermissionCardListsThePermissionsTheDisplayNeeds) {
    startOn(2);
    instance->accessibilityAllowed = false;
    pump();
    auto* card = control<PermissionCard>(list(), "permission-card");
    ASSERT_NE(card, nullptr);
    EXPECT_FALSE(list().permissionSlot()->isHidden());
    auto* first = control<PermissionStatusView>(*card, "permission-status-1");
    auto* second = control<PermissionStatusView>(*card, "permission-status-2");
    // The cards show icons at this point, so window control is the one permission asked for and
    // the second line is hidden. isHidden() tells of the widget's own state, not of its parents'.
    EXPECT_FALSE(first->isHidden());
    EXPECT_TRUE(second->isHidden());
    EXPECT_EQ(first->accessibleName().toStdString(), "Управление окнами: нужен доступ");
    EXPECT_EQ(control<QLabel>(*card, "permission-explanation")->text().toStdString(),
              "Включите универсальный доступ для управления окнами документов.");
    screenshot(qtWindow(), "SidebarFooter", "permission-card-icons");

    // Three changes before one pump(): window control is granted while screen recording becomes
    // the missing one, so the card has a reason to stay and the pointers fetched above are read
    // again.
    instance->accessibilityAllowed = true;
    instance->captureAllowed = false;
    instance->preferences.modify([](WorkspacePreferences& each) { each.cardDisplayMode = CardDisplayMode::thumbnails; });
    pump();
    EXPECT_FALSE(second->isHidden());
    EXPECT_EQ(first->accessibleName().toStdString(), "Управление окнами: разрешено");
    EXPECT_EQ(first->line().symbol, "checkmark.circle.fill");
    EXPECT_EQ(second->accessibleName().toStdString(), "Миниатюры документов: нужен доступ");
    EXPECT_EQ(second->line().symbol, "circle");
    EXPECT_EQ(control<QLabel>(*card, "permission-explanation")->text().toStdString(),
              "Включите универсальный доступ и запись экрана для Zorlan. Миниатюры появятся автоматически.");

    // While a setup step runs: its progress, the setup button held, the links still usable.
    instance->permissionRequestDescription = std::string("Запрашиваем запись экрана…");
    pump();
    EXPECT_FALSE(control(*card, "permission-progress")->isHidden());
    EXPECT_FALSE(control(*card, "permission-setup")->isEnabled());
    EXPECT_TRUE(control(*card, "permission-open-settings")->isEnabled());
    EXPECT_TRUE(control(*card, "permission-help-toggle")->isEnabled());
    click("permission-open-settings");
    // back() because the list also holds what was opened before. The ending comes from the
    // instance, so the test follows whichever section it picks.
    EXPECT_EQ(sim.simulatedPermissions().openedURLs().back(),
              "x-apple.systempreferences:com.apple.preference.security?" + instance->permissionSettingsSection());

    EXPECT_TRUE(control(*card, "permission-help")->isHidden());
    click("permission-help-toggle");
    // Checked in two places: the flag in the panel's state and the help text that follows it.
    EXPECT_TRUE(sidebar().state.permissionHelpVisible);
    EXPECT_FALSE(control(*card, "permission-help")->isHidden());
    screenshot(qtWindow(), "SidebarFooter", "permission-card-thumbnails-help");
    click("permission-help-toggle");
    EXPECT_TRUE(control(*card, "permission-help")->isHidden());

    instance->permissionRequestDescription = std::nullopt;
    // With both permissions given and no setup step running there is nothing left to ask for, so
    // the slot in the card list hides.
    instance->captureAllowed = true;
    pump();
    EXPECT_TRUE(list().permissionSlot()->isHidden());
}

TEST_F(SidebarFooterTest, ThePanelWithEveryFooterEntryAtTwoWidths) {
    withAccount();
    QCoreApplication::setApplicationVersion(QStringLiteral("1.8.0"));
    account->email = std::string("anna.petrova@example.com");
    account->offline = true;
    startOn(2);
    instance->documents = std::vector<OfficeDocument>{testing::sidebarCard(1, OfficeKind::word, "Отчёт за квартал")};
    instance->operationNotice = notice("Не удалось закрыть 2 документа", true, true);
    instance->wideWindowNotice =
        std::vector<WideWindowNoticeItem>{{.id = 3, .application = "Xcode", .title = "Project.swift"}};
    instance->message = std::string("Собрано окон: 4");
    pump();
    // Past the 1.6 s of pulses, so the pictures show the entries without their glow. With the two
    // waits of 1 s below it makes 4 s, short of the 7.1 s at which the message would close, so the
    // message is still there for the last checks.
    advance(2);

    // A second panel on the same instance, without a parent and so free to be resized by hand.
    // Being a local, it is destroyed before the fixture's destructor lets the instance and the
    // account go.
    SidebarView wide(instance, std::nullopt);
    wide.resize(320, 760);
    wide.show();
    pump();
    advance(1);
    screenshot(wide, "SidebarFooter", "panel-320x760");
    const auto* footerRow = wide.findChild<SidebarFooter*>("footer");
    ASSERT_NE(footerRow, nullptr);
    EXPECT_EQ(footerRow->layout()->contentsMargins().left(), 12);

    wide.resize(180, 760);
    pump();
    advance(1);
    screenshot(wide, "SidebarFooter", "panel-180x760");
    // Looked up again, so that the check holds whether the panel kept its footer or made another.
    footerRow = wide.findChild<SidebarFooter*>("footer");
    ASSERT_NE(footerRow, nullptr);
    EXPECT_EQ(footerRow->layout()->contentsMargins().left(), 10);
    // Everything the footer shows is still there in the compact panel.
    EXPECT_NE(footerRow->noticeCard(), nullptr);
    EXPECT_NE(footerRow->wideWindowNotice(), nullptr);
    EXPECT_NE(footerRow->messageLine(), nullptr);
    EXPECT_NE(wide.findChild<QWidget*>("panel-account"), nullptr);
}

}  // namespace
}  // namespace zorlan::ui
