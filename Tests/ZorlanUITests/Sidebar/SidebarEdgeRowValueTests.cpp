// The header, the action box and the footer drawing the values they are handed, their presses going to recording
// actions; no panel behind them.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "Support/ViewTestKit.hpp"
#include "Zorlan/Controls/NoticeAttentionSequence.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"
#include "ZorlanUI/Kit/Announcer.hpp"
#include "ZorlanUI/Kit/HostWidgetBuilder.hpp"
#include "ZorlanUI/Kit/TextBlock.hpp"
#include "ZorlanUI/Sidebar/NoticeAttention.hpp"
#include "ZorlanUI/Sidebar/SidebarFooter.hpp"
#include "ZorlanUI/Sidebar/SidebarHeader.hpp"
#include "ZorlanUI/Sidebar/WideWindowNoticeView.hpp"

namespace zorlan::ui {
namespace {

using zorlan::testing::accessibleHint;
using zorlan::testing::accessibleName;
using zorlan::testing::control;
using zorlan::testing::settle;

// A host's mode switch: a new label each time one is asked for.
class EdgeRowsModeSwitch final : public HostWidgetBuilder {
public:
    // The label is made as a child of `parent`, which therefore owns it; the builder keeps no
    // pointer to it. Two calls give two widgets, so a test can tell from the pointer whether the
    // header asked again.
    QWidget* makeWidget(QWidget* parent) const override {
        auto* label = new QLabel(QStringLiteral("Панель | Лента"), parent);
        label->setObjectName(QStringLiteral("mode-switch-label"));
        return label;
    }
};

// A window holding one row at the top, on the manual executor of a simulated Mac.
class EdgeRowWorld : public ::testing::Test {
public:
    // The order of the members matters: `installed` is handed `sim` and has to come after it.
    // `window` is last, so it and the row in it are destroyed first, while the executor and the
    // simulated Mac still exist.
    mac::SimulatedMac sim;
    mac::ScopedSystem installed{sim};
    ManualExecutor executor;
    std::vector<std::string> pressed;
    QWidget window;

    // The stretch takes the spare height of the window, so a row above it keeps its own. The
    // announcements are read through a free function and are not part of the fixture: uncleared,
    // they could bring lines of an earlier test into readOut().
    EdgeRowWorld() {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addStretch(1);
        window.resize(300, 400);
        clearAnnouncements();
    }
    // insertWidget() makes the row a child of `window`, which then owns it; that is why the
    // fixtures can create rows with a bare `new`. Index 0 is above the stretch. The cast holds
    // because the constructor gave the window a QVBoxLayout.
    void place(QWidget* row) {
        static_cast<QVBoxLayout*>(window.layout())->insertWidget(0, row);
        window.show();
        settle();
    }
    void advance(double seconds) {
        executor.advance(seconds);
        settle();
    }
    // ASSERT_NE leaves this function only; after a missing button the test itself goes on.
    // QAbstractButton::click() does nothing on a disabled button, so a recorded press also shows
    // that the button was enabled.
    void click(QWidget& root, const char* identifier) {
        auto* button = control<QAbstractButton>(root, identifier);
        ASSERT_NE(button, nullptr) << identifier;
        button->click();
        settle();
    }
    static std::vector<std::string> readOut() {
        std::vector<std::string> read;
        for (const auto& each : announcements()) read.push_back(each.text.toStdString());
        return read;
    }
};

// ---- The header ----

class HeaderValueTest : public EdgeRowWorld {
public:
    // Initialised after the base class, so `pressed` and `window` exist, and before the
    // constructor body, which needs the finished row for place().
    SidebarHeaderRow* header =
        new SidebarHeaderRow(SidebarHeaderActions{.showSettings = [this] { pressed.push_back("settings"); }});
    HeaderValueTest() { place(header); }
};

// One header goes through the cases in order, and newSwitch describes the step from the case
// before, so moving a case changes what its neighbours expect. The texts and margins expected are
// read from the model: the test holds the drawing to the model, not the model to its inputs.
TEST_F(HeaderValueTest, TheHeaderDrawsTheValueItIsHandedAndMakesASwitchPerBuilder) {
    const auto first = std::make_shared<EdgeRowsModeSwitch>();
    const auto second = std::make_shared<EdgeRowsModeSwitch>();
    const struct {
        const char* name;
        SidebarHeaderModel::Inputs inputs;
        int titlePixels;
        // Looked at only where the model shows a switch. In the first case nothing was shown
        // before, so its switch counts as new.
        bool newSwitch;
    } cases[] = {
        {"regular with the host's switch",
         {.compact = false, .instanceSubtitle = "2 · Студия", .screenName = "Студия", .modeSwitch = first}, 13, true},
        {"the same builder keeps its switch",
         {.compact = false, .instanceSubtitle = "Студия", .screenName = "Студия", .modeSwitch = first}, 13, false},
        {"another builder makes another switch",
         {.compact = false, .instanceSubtitle = "Студия", .screenName = "Студия", .modeSwitch = second}, 13, true},
        {"compact: no switch",
         {.compact = true, .instanceSubtitle = "Студия", .screenName = "Студия", .modeSwitch = second}, 12, false},
        {"regular without a builder",
         {.compact = false, .instanceSubtitle = "", .screenName = "", .modeSwitch = nullptr}, 13, false},
    };
    // A QPointer turns null when its widget is deleted, so a replaced switch leaves no dangling
    // address behind, and a new widget that reuses the old address is not taken for the old one.
    QPointer<QWidget> shownSwitch;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SidebarHeaderModel model = SidebarHeaderModel::make(c.inputs);
        header->setModel(model);
        settle();
        EXPECT_EQ(header->model(), model);
        const QMargins margins = header->layout()->contentsMargins();
        EXPECT_EQ(margins.left(), int(model.leading));
        EXPECT_EQ(margins.right(), int(model.trailing));
        auto* title = control<QLabel>(*header, "sidebar-title");
        EXPECT_EQ(title->text().toStdString(), model.title);
        EXPECT_EQ(title->font().pixelSize(), c.titlePixels);
        auto* subtitle = dynamic_cast<TextBlock*>(control(*header, "sidebar-subtitle"));
        ASSERT_NE(subtitle, nullptr);
        EXPECT_EQ(subtitle->text().toStdString(), model.subtitle);
        EXPECT_EQ(subtitle->toolTip().toStdString(), model.subtitleHelp);
        // Two separate things: the holder named panel-mode-switch stays in the header and is
        // hidden, so it can be dereferenced in the compact case too, while modeSwitch() becomes
        // null.
        EXPECT_EQ(!control(*header, "panel-mode-switch")->isHidden(), model.showsModeSwitch);
        EXPECT_EQ(header->modeSwitch() != nullptr, model.showsModeSwitch);
        if (model.showsModeSwitch) {
            // In the second case both sides are the widget made in the first, so the builder was
            // not asked again; in the third the other builder gives another pointer.
            EXPECT_EQ(header->modeSwitch() != shownSwitch.data(), c.newSwitch);
        }
        shownSwitch = header->modeSwitch();
        auto* settings = control<QAbstractButton>(*header, "panel-settings");
        EXPECT_EQ(accessibleName(*settings).toStdString(), model.settingsLabel);
        EXPECT_EQ(settings->toolTip().toStdString(), model.settingsLabel);
    }
    click(*header, "panel-settings");
    EXPECT_EQ(pressed, std::vector<std::string>{"settings"});
}

// ---- The action box ----

class ActionControlsValueTest : public EdgeRowWorld {
public:
    SidebarActionControls* box = new SidebarActionControls(
        ActionControlsActions{.openFinder = [this] { pressed.push_back("finder"); },
                              .collectAllWindows = [this] { pressed.push_back("collect"); },
                              .stop = [this] { pressed.push_back("stop"); }},
        false);
    ActionControlsValueTest() { place(box); }
    // Found by type because the object name changes with the operation: operation-progress or
    // opening-progress. findChild() also returns hidden widgets, so null means that the row is
    // gone, not just hidden.
    SidebarProgressView* progress() { return box->findChild<SidebarProgressView*>(); }
};

// The same box goes from no row to a row, through a change of its identifiers and back to none.
// "done" has to follow a case with a row, or it would not show that the row is taken out again.
TEST_F(ActionControlsValueTest, TheBoxDrawsTheButtonsAndTheOneProgressRowItIsHanded) {
    const struct {
        const char* name;
        ActionControlsModel::Inputs inputs;
        const char* progress;  // the progress row's identifier, none without one
        const char* stop;
        // Tells the stop button from Escape: opening a folder has the button opening-stop, and yet
        // cancelAction() must return false for it.
        bool escapeStops;
    } cases[] = {
        {"idle", {.accessibilityAllowed = true, .anyKindEnabled = true}, nullptr, nullptr, false},
        {"collecting",
         {.accessibilityAllowed = true, .anyKindEnabled = true, .collectingWindows = true,
          .collectionProgress = "Сбор окон: 1 из 4"},
         "operation-progress", "operation-stop", true},
        {"opening a folder while busy",
         {.mutatingDocuments = true, .accessibilityAllowed = true, .anyKindEnabled = true, .openingSavedSet = true},
         "opening-progress", "opening-stop", false},
        {"closing", {.closingDocuments = true, .saveCloseProgress = "Закрываем документы: 2 из 3"},
         "operation-progress", "operation-stop", true},
        {"done", {.accessibilityAllowed = false}, nullptr, nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ActionControlsModel model = ActionControlsModel::make(c.inputs);
        box->setModel(model);
        settle();
        EXPECT_EQ(control(*box, "panel-finder")->isEnabled(), model.finderEnabled);
        auto* collect = control(*box, "panel-collect-windows");
        EXPECT_EQ(collect->isEnabled(), model.collectEnabled);
        EXPECT_EQ(collect->toolTip().toStdString(), model.collectHelp);
        EXPECT_EQ(accessibleHint(*collect).toStdString(), model.collectHint);
        if (!c.progress) {
            EXPECT_EQ(progress(), nullptr);
            EXPECT_FALSE(box->cancelAction());
            continue;
        }
        ASSERT_NE(progress(), nullptr);
        EXPECT_EQ(progress()->objectName().toStdString(), c.progress);
        EXPECT_EQ(progress()->text()->text().toStdString(), model.progress.text);
        EXPECT_EQ(control<QPushButton>(*progress(), c.stop)->text().toStdString(), model.progress.stopTitle);
        // Cleared so that this case alone counts: otherwise the "stop" of "collecting" would still
        // be there in the later cases.
        pressed.clear();
        // Escape is the stop button's to take only where the model says so.
        EXPECT_EQ(box->cancelAction(), c.escapeStops);
        // The answer and the effect have to agree: true goes with exactly one "stop", false with
        // no press.
        EXPECT_EQ(pressed, c.escapeStops ? std::vector<std::string>{"stop"} : std::vector<std::string>{});
    }
}

TEST_F(ActionControlsValueTest, ThePressesReachTheActions) {
    box->setModel(ActionControlsModel::make(
        {.accessibilityAllowed = true, .anyKindEnabled = true, .collectingWindows = true}));
    settle();
    click(*box, "panel-finder");
    click(*box, "panel-collect-windows");
    click(*progress(), "operation-stop");
    // The parentheses keep the macro from splitting the list at its commas, as braces do not
    // shield them from the preprocessor. A list of one element needs none.
    EXPECT_EQ(pressed, (std::vector<std::string>{"finder", "collect", "stop"}));
}

// ---- The footer ----

class FooterValueTest : public EdgeRowWorld {
public:
    // The argument tells the two ways of closing apart: the close button passes nullopt, the
    // countdown passes the id or the text it was running for.
    std::vector<std::optional<Uuid>> noticeCloses;
    std::vector<std::optional<std::string>> messageCloses;
    // Held by the fixture and shared with the footers, so the pulses and countdowns outlast a
    // footer that is deleted.
    std::shared_ptr<NoticeAttentionRuns> attention = std::make_shared<NoticeAttentionRuns>();
    QPointer<SidebarFooter> footer;

    // By the time this body runs the initialiser of `attention` has run too, so the footer is not
    // handed a null pointer.
    FooterValueTest() { footer = makeFooter(); }
    FooterActions actions() {
        return FooterActions{
            .notice = {.close = [this](const std::optional<Uuid>& id) { noticeCloses.push_back(id); },
                       .openAutomationSettings = [this] { pressed.push_back("automation settings"); }},
            .message = {.close = [this](const std::optional<std::string>& text) { messageCloses.push_back(text); }},
            .dismissWideWindows = [this] { pressed.push_back("dismiss wide windows"); },
            .showAccountSettings = [this] { pressed.push_back("account settings"); },
        };
    }
    SidebarFooter* makeFooter() {
        auto* made = new SidebarFooter(actions(), attention);
        place(made);
        return made;
    }
    // `compact` changes three things: the padding and both arguments of the status row. A notice
    // or a message that is nullopt, or an empty list of windows, leaves its entry out of the
    // footer.
    static FooterModel footerValue(bool compact, std::optional<OperationNotice> notice,
                                   std::vector<WideWindowNoticeItem> wide, std::optional<std::string> message) {
        FooterModel model;
        model.horizontalPadding =
            compact ? sidebarFooter::compactHorizontalPadding : sidebarFooter::regularHorizontalPadding;
        if (notice) model.notice = NoticeCardModel::make(*notice);
        model.wideWindows = std::move(wide);
        model.message = MessageLineModel::make(message, std::nullopt);
        model.status = StatusRowModel::make(!compact, compact ? "" : "1.8.0");
        return model;
    }
    static OperationNotice notice(std::string title, bool automation = false) {
        return OperationNotice{.title = std::move(title), .detail = "Подробности", .warning = automation,
                               .needsAutomation = automation};
    }
};

// The cases go from full to bare on one footer, so the later ones also show that entries no longer
// in the model are removed.
TEST_F(FooterValueTest, TheFooterDrawsTheEntriesAndTheStatusItIsHanded) {
    const std::vector<WideWindowNoticeItem> wide{{.id = 3, .application = "Xcode", .title = "Project.swift"}};
    const struct {
        const char* name;
        FooterModel model;
    } cases[] = {
        {"everything, regular", footerValue(false, notice("Готово"), wide, std::string("Собрано окон: 2"))},
        {"a notice that offers automation, compact", footerValue(true, notice("Нужен доступ", true), {}, std::nullopt)},
        {"nothing but the status", footerValue(false, std::nullopt, {}, std::nullopt)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        footer->setModel(c.model);
        advance(1);  // past the entries' spring
        EXPECT_EQ(footer->layout()->contentsMargins().left(), int(c.model.horizontalPadding));
        ASSERT_EQ(footer->noticeCard() != nullptr, c.model.notice.has_value());
        if (c.model.notice) {
            NoticeCardView& card = *footer->noticeCard();
            EXPECT_EQ(card.model(), *c.model.notice);
            EXPECT_EQ(control<QLabel>(card, "notice-title")->text().toStdString(), c.model.notice->title);
            EXPECT_EQ(control(card, "notice-open-settings")->isHidden(), !c.model.notice->showsAutomationLink);
        }
        EXPECT_EQ(footer->wideWindowNotice() != nullptr, !c.model.wideWindows.empty());
        ASSERT_EQ(footer->messageLine() != nullptr, c.model.message.has_value());
        if (c.model.message) {
            EXPECT_EQ(control<QLabel>(*footer->messageLine(), "footer-message-text")->text().toStdString(),
                      c.model.message->text);
        }
        EXPECT_EQ(control<QLabel>(*footer, "status-text")->text().toStdString(), c.model.status.text);
        EXPECT_EQ(control<QLabel>(*footer, "status-version")->text().toStdString(), c.model.status.version);
    }
}

// The actions here record and change no model, so an entry stays on screen after its own close
// press. The four clicks therefore work on one model, and the message closed by hand still runs
// down afterwards.
TEST_F(FooterValueTest, ThePressesAndTheAutomaticDismissesReachTheActions) {
    const OperationNotice warning = notice("Нужен доступ", true);
    footer->setModel(footerValue(false, warning, {{.id = 3, .application = "Xcode", .title = ""}}, "Собрано окон: 2"));
    settle();
    click(*footer, "notice-open-settings");
    click(*footer, "notice-close");
    click(*footer, "footer-message-close");
    click(*footer, "wide-window-dismiss");
    EXPECT_EQ(pressed, (std::vector<std::string>{"automation settings", "dismiss wide windows"}));
    EXPECT_EQ(noticeCloses, std::vector<std::optional<Uuid>>{std::nullopt});
    EXPECT_EQ(messageCloses, std::vector<std::optional<std::string>>{std::nullopt});

    // The message and a plain notice close themselves, each naming what it was shown for; the warning that offers
    // automation stays.
    noticeCloses.clear();
    messageCloses.clear();
    // Over four times the 7.1 s a countdown takes: the single entry below shows that the message's
    // countdown fires once and does not repeat.
    advance(30);
    EXPECT_TRUE(noticeCloses.empty());
    EXPECT_EQ(messageCloses, std::vector<std::optional<std::string>>{std::string("Собрано окон: 2")});
    messageCloses.clear();
    const OperationNotice plain = notice("Готово");
    footer->setModel(footerValue(false, plain, {}, "Собрано окон: 3"));
    // 1.6 s of pulses and 22 steps of 0.25 s make 7.1 s, so 7.2 s is just past the end. The new
    // text has a countdown of its own, although the message before it had already run out.
    advance(7.2);
    EXPECT_EQ(noticeCloses, std::vector<std::optional<Uuid>>{plain.id});
    EXPECT_EQ(messageCloses, std::vector<std::optional<std::string>>{std::string("Собрано окон: 3")});
}

// One timeline over three footers: made at 0 s, again at 0.1 s and at 3.1 s, with the countdowns
// ending at 7.1 s. The notice is known by its id and the message by its text, so an equal text
// goes on as the same message.
TEST_F(FooterValueTest, AFooterMadeAgainForTheSameNoticesGoesOnWithTheirAttention) {
    const OperationNotice shown = notice("Готово");
    const FooterModel model = footerValue(true, shown, {}, "Собрано окон: 2");
    footer->setModel(model);
    settle();
    const std::vector<std::string> once{"Готово", "Собрано окон: 2"};
    EXPECT_EQ(readOut(), once);
    advance(0.1);
    EXPECT_TRUE(footer->noticeCard()->attention().glow());

    // Made again mid-pulse: the new card glows at once and reads nothing out.
    delete footer.data();
    // Deleting the footer also takes it out of the window's layout, so the new one goes to the top
    // again. It is given the regular padding and the other status next, as the attention must not
    // depend on the look.
    footer = makeFooter();
    footer->setModel(footerValue(false, shown, {}, "Собрано окон: 2"));
    settle();
    EXPECT_EQ(readOut(), once);
    EXPECT_TRUE(footer->noticeCard()->attention().glow());
    advance(3);
    EXPECT_FALSE(footer->noticeCard()->attention().glow());

    // The countdowns end 7.1 s after the notices were first shown.
    delete footer.data();
    footer = makeFooter();
    footer->setModel(model);
    advance(3.9);  // 7.0 s
    EXPECT_TRUE(noticeCloses.empty());
    EXPECT_TRUE(messageCloses.empty());
    advance(0.2);
    EXPECT_EQ(noticeCloses, std::vector<std::optional<Uuid>>{shown.id});
    EXPECT_EQ(messageCloses, std::vector<std::optional<std::string>>{std::string("Собрано окон: 2")});
    EXPECT_EQ(readOut(), once);

    // Once a footer no longer shows the notice, its attention ends: shown again, it is noticed again.
    footer->setModel(footerValue(false, std::nullopt, {}, std::nullopt));
    // No time has to pass here. Deleting a footer left the attention in place; a footer handed a
    // model without the notice ends it.
    settle();
    EXPECT_FALSE(attention->contains(shown.id.uuidString()));
    footer->setModel(model);
    settle();
    EXPECT_EQ(readOut(), (std::vector<std::string>{"Готово", "Собрано окон: 2", "Готово", "Собрано окон: 2"}));
}

}  // namespace
}  // namespace zorlan::ui
