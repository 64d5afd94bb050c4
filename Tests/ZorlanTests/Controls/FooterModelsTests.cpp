/*
 * Checks the panel's footer in three layers: models computed from plain values for drawing, the
 * timed sequence that draws attention to a notice, and the actions that change the panel. The
 * sequence runs on a manual executor, so time passes only when a test advances it, and its hooks
 * write each announcement, glow change and dismissal into one list with the time.
 * NoticeAttentionRuns lets a sequence outlast the view that shows it and passes it on to the next.
 * The action tests work on a real controller and check that an automatic dismissal removes only
 * the notice or text it was meant for.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Zorlan/Controls/FooterModel.hpp"
#include "Zorlan/Controls/NoticeAttentionSequence.hpp"
#include "Zorlan/Controls/PermissionCardModel.hpp"
#include "Zorlan/Controls/WideWindowNoticeModel.hpp"
#include "ZorlanTests/Panel/WorkspaceControllerFixture.hpp"

namespace zorlan {
namespace {

TEST(FooterModelTest, TheSpringStartsAtRestPassesItsTargetALittleAndSettlesOnIt) {
    using namespace sidebarFooter;
    EXPECT_DOUBLE_EQ(springProgress(0), 0);
    // Time before the start is held at rest and not extrapolated backwards.
    EXPECT_DOUBLE_EQ(springProgress(-1), 0);
    const double settle = springSettleTime();
    EXPECT_GT(settle, 0.3);
    EXPECT_LT(settle, 1.0);
    // Settled means within a thousandth of the target, so an animation stopped at this moment
    // makes no visible jump.
    EXPECT_NEAR(springProgress(settle), 1, 0.001);
    double peak = 0;
    // Samples the curve every 5 ms up to the settling time, close enough to catch the short
    // stretch above 1.
    for (double t = 0; t < settle; t += 0.005) peak = std::max(peak, springProgress(t));
    // Damping 0.78 overshoots by about a percent; a spring that never passed 1 would be overdamped.
    EXPECT_GT(peak, 1.0);
    EXPECT_LT(peak, 1.05);
}

TEST(FooterModelTest, TheNoticeCardFollowsTheNotice) {
    // All four combinations show that the flags work independently: `warning` alone decides tint
    // and symbol, while `needsAutomation` alone adds the link and stops the automatic dismissal,
    // so the notice stays until it is acted upon.
    const struct {
        bool warning;
        bool needsAutomation;
        ColourRole tint;
        const char* symbol;
        bool link;
        bool autoDismiss;
    } cases[] = {
        {true, true, ColourRole::orange, "exclamationmark.circle.fill", true, false},
        {true, false, ColourRole::orange, "exclamationmark.circle.fill", false, true},
        {false, false, ColourRole::green, "checkmark.circle.fill", false, true},
        {false, true, ColourRole::green, "checkmark.circle.fill", true, false},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(std::to_string(each.warning) + std::to_string(each.needsAutomation));
        const OperationNotice notice{.title = "Не удалось", .detail = "Почему", .warning = each.warning,
                                     .needsAutomation = each.needsAutomation};
        const auto card = NoticeCardModel::make(notice);
        EXPECT_EQ(card.tint, each.tint);
        EXPECT_EQ(card.symbol, each.symbol);
        EXPECT_EQ(card.showsAutomationLink, each.link);
        EXPECT_EQ(card.autoDismiss, each.autoDismiss);
        // The key is the notice's id and not its text, so two notices with the same wording still
        // count as different ones.
        EXPECT_EQ(card.key, notice.id.uuidString());
        EXPECT_EQ(card.title, "Не удалось");
        EXPECT_EQ(card.detail, "Почему");
    }
}

TEST(FooterModelTest, TheMessageBeatsTheDiscoveryNoticeAndTheStatusRowNamesItsState) {
    // With both texts present only the message is shown; the discovery notice gets the line when
    // there is no message, and with neither there is no line at all.
    EXPECT_EQ(MessageLineModel::make(std::string("Собрано: 3"), std::string("Окна неотличимы"))->text, "Собрано: 3");
    EXPECT_EQ(MessageLineModel::make(std::nullopt, std::string("Окна неотличимы"))->text, "Окна неотличимы");
    EXPECT_EQ(MessageLineModel::make(std::nullopt, std::nullopt), std::nullopt);

    EXPECT_EQ(StatusRowModel::make(true, "1.4.2"),
              (StatusRowModel{.dot = ColourRole::green, .text = "Готово к работе", .version = "1.4.2"}));
    // An empty version is shown as a dash, so the row never ends in a blank.
    EXPECT_EQ(StatusRowModel::make(false, ""),
              (StatusRowModel{.dot = ColourRole::orange, .text = "Нужен доступ", .version = "—"}));
}

TEST(FooterModelTest, TheNoticesWhoseAttentionGoesOnAreTheCardsAndTheMessageLines) {
    const OperationNotice notice{.title = "Готово", .detail = "", .warning = false, .needsAutomation = false};
    FooterModel model;
    EXPECT_TRUE(model.attentionKeys().empty());
    model.notice = NoticeCardModel::make(notice);
    model.message = MessageLineModel::make(std::string("Собрано: 3"), std::nullopt);
    // The card is known by the notice's id, the message line by its own text, because a message
    // has no id. A changed text is therefore a new key.
    EXPECT_EQ(model.attentionKeys(), (std::vector<std::string>{notice.id.uuidString(), "Собрано: 3"}));
}

TEST(FooterModelTest, TheAccountBadgeShowsOnlyASignedInAccount) {
    // Being offline doesn't matter without an account: the badge stays hidden.
    EXPECT_FALSE(AccountBadgeModel::make(std::nullopt, true, "zorlan.example").visible);
    const auto online = AccountBadgeModel::make(std::string("anna@example.com"), false, "zorlan.example");
    EXPECT_TRUE(online.visible);
    EXPECT_FALSE(online.offline);
    // The offline help is filled only while the connection is missing, and then names the host
    // passed in.
    EXPECT_EQ(online.offlineHelp, "");
    EXPECT_EQ(online.help, "Аккаунт Zorlan: anna@example.com. Нажмите, чтобы открыть настройки аккаунта.");
    EXPECT_EQ(online.label, "Аккаунт Zorlan anna@example.com");
    const auto offline = AccountBadgeModel::make(std::string("anna@example.com"), true, "zorlan.example");
    EXPECT_TRUE(offline.offline);
    EXPECT_EQ(offline.offlineHelp, "Нет связи с zorlan.example");
}

TEST(WideWindowNoticeModelTest, TheListGrowsFiftyTwoPointsAWindowUpToTwoHundredForty) {
    // Four windows need 4 * 52 = 208 points and still fit; five would need 260 and are held at
    // 240. Only the height is capped: the count and the entries still cover every window.
    const struct {
        std::size_t count;
        double height;
    } cases[] = {{1, 52}, {3, 156}, {4, 208}, {5, 240}, {9, 240}};
    for (const auto& each : cases) {
        SCOPED_TRACE(each.count);
        std::vector<WideWindowNoticeItem> items;
        for (std::size_t i = 0; i < each.count; ++i) items.push_back({.id = i + 1, .application = "Xcode", .title = ""});
        const auto model = WideWindowNoticeModel::make(items);
        EXPECT_DOUBLE_EQ(model.listHeight, each.height);
        EXPECT_EQ(model.count, "Вне колонок: " + std::to_string(each.count));
        EXPECT_EQ(model.entries.size(), each.count);
    }
}

TEST(WideWindowNoticeModelTest, ATitleShowsOnlyWhenItSaysMoreThanTheApplication) {
    // Two different reasons lead to no title: one equal to the application's name would say the
    // same thing twice, and an empty one would leave a blank line.
    const auto model = WideWindowNoticeModel::make({
        {.id = 1, .application = "Xcode", .title = "Project.swift"},
        {.id = 2, .application = "Xcode", .title = "Xcode"},
        {.id = 3, .application = "Finder", .title = ""},
    });
    ASSERT_EQ(model.entries.size(), 3U);
    EXPECT_EQ(model.entries[0].title, std::optional<std::string>("Project.swift"));
    EXPECT_EQ(model.entries[1].title, std::nullopt);
    EXPECT_EQ(model.entries[2].title, std::nullopt);
    EXPECT_EQ(model.entries[2].application, "Finder");
}

TEST(PermissionCardModelTest, ThumbnailsAddTheScreenRecordingLineAndTheLongerExplanation) {
    const auto icons = PermissionCardModel::make(false, false, false, std::nullopt, false);
    ASSERT_EQ(icons.statuses.size(), 1U);
    EXPECT_EQ(icons.statuses[0].title, "Управление окнами");
    EXPECT_EQ(icons.explanation, "Включите универсальный доступ для управления окнами документов.");

    // Of the three flags only the second is false here, and only the line for document thumbnails
    // reads as waiting for access. Window control is allowed, yet the explanation still names both
    // permissions.
    const auto thumbnails = PermissionCardModel::make(true, false, true, std::nullopt, false);
    ASSERT_EQ(thumbnails.statuses.size(), 2U);
    EXPECT_EQ(thumbnails.statuses[0],
              (PermissionStatusLine{.title = "Управление окнами", .allowed = true, .symbol = "checkmark.circle.fill",
                                    .colour = ColourRole::green,
                                    .accessibilityLabel = "Управление окнами: разрешено"}));
    EXPECT_EQ(thumbnails.statuses[1],
              (PermissionStatusLine{.title = "Миниатюры документов", .allowed = false, .symbol = "circle",
                                    .colour = ColourRole::secondary,
                                    .accessibilityLabel = "Миниатюры документов: нужен доступ"}));
    EXPECT_EQ(thumbnails.explanation,
              "Включите универсальный доступ и запись экрана для Zorlan. Миниатюры появятся автоматически.");
}

TEST(PermissionCardModelTest, ARunningSetupStepShowsItsProgressAndHoldsTheSetupButton) {
    const auto idle = PermissionCardModel::make(false, false, false, std::nullopt, true);
    EXPECT_EQ(idle.progress, std::nullopt);
    EXPECT_TRUE(idle.setupEnabled);
    EXPECT_TRUE(idle.helpVisible);
    // The progress text itself is what holds the setup button: there is no separate busy flag, so
    // a step that ends must also clear its text.
    const auto running = PermissionCardModel::make(false, false, false, std::string("Запрашиваем доступ…"), false);
    EXPECT_EQ(running.progress, std::optional<std::string>("Запрашиваем доступ…"));
    EXPECT_FALSE(running.setupEnabled);
    EXPECT_FALSE(running.helpVisible);
}

// ---- The attention sequence, on virtual time ----

class NoticeAttentionSequenceTest : public ::testing::Test {
public:
    // Must stay declared before `started`, whose initial value is read from this clock; members
    // are initialised in the order of declaration.
    ManualExecutor executor;
    std::vector<std::pair<double, std::string>> events;  // (time since start, what happened)
    bool hovered = false;
    // The hooks read this at the moment of each event, so a test that runs several sequences sets
    // it anew before each one to get times counted from zero.
    double started = executor.clock().uptime();

    // The hooks capture the fixture and not its values. Changing `hovered` while a sequence is
    // running therefore takes effect at its next question.
    NoticeAttentionHooks hooks() {
        const auto now = [this] { return executor.clock().uptime() - started; };
        return NoticeAttentionHooks{
            .announce = [this, now](const std::string& text,
                                    int priority) { events.emplace_back(now(), text + "@" + std::to_string(priority)); },
            .setGlow = [this, now](bool glow, double seconds) {
                // Four characters keep two decimals: 0.28 is printed as "0.280000" and cut to
                // "0.28", which makes the events easy to compare as text.
                events.emplace_back(now(), (glow ? "on " : "off ") + std::to_string(seconds).substr(0, 4));
            },
            .hovered = [this] { return hovered; },
            .dismiss = [this, now] { events.emplace_back(now(), "dismiss"); },
        };
    }
    // Gives the time of the first dismissal in the list, or nothing if there is none; it knows
    // only the events since the list was last cleared.
    std::optional<double> dismissedAt() const {
        for (const auto& [at, what] : events)
            if (what == "dismiss") return at;
        return std::nullopt;
    }
};

TEST_F(NoticeAttentionSequenceTest, ItAnnouncesPulsesTwiceAndDismissesAnUnhoveredNoticeAfterTwentyTwoSteps) {
    const auto task = spawn(runNoticeAttention("Готово", true, hooks()));
    executor.advance(10);
    // Stops the test here if events are missing, because the loop below reads them by index.
    ASSERT_GE(events.size(), 6U);
    // One pulse takes 0.8 s: the glow comes on over 0.28 s, starts to fade at 0.38 s and comes on
    // again at 0.8 s. Two pulses give the 1.6 s after which the countdown begins.
    const std::vector<std::pair<double, std::string>> expected = {
        {0, "Готово@90"}, {0, "on 0.28"}, {0.38, "off 0.40"}, {0.8, "on 0.28"}, {1.18, "off 0.40"},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(events[i].first, expected[i].first, 1e-6);
        EXPECT_EQ(events[i].second, expected[i].second);
    }
    // 1.6 s of pulses, then 22 steps of 0.25 s: 5.4 s are used up on the 22nd.
    ASSERT_TRUE(dismissedAt());
    // This comes to 7.1 s. After 21 steps 5.25 s have been counted, still short of 5.4 s, so one
    // more step is needed.
    EXPECT_NEAR(*dismissedAt(), 1.6 + 22 * 0.25, 1e-6);
    // The sixth event is the dismissal; nothing else is told in the rest of the ten seconds.
    EXPECT_EQ(events.size(), 6U);
}

TEST_F(NoticeAttentionSequenceTest, TimeUnderThePointerDoesNotCountAndANoticeWithoutAutoDismissStays) {
    const auto task = spawn(runNoticeAttention("Готово", true, hooks()));
    executor.advance(3);
    hovered = true;
    // These 20 s alone would be far more than the countdown needs, but steps under the pointer are
    // not counted.
    executor.advance(20);
    EXPECT_EQ(dismissedAt(), std::nullopt);
    hovered = false;
    executor.advance(10);
    ASSERT_TRUE(dismissedAt());
    // Five steps counted before the pointer came (1.85 s to 2.85 s), the other seventeen after it left.
    EXPECT_NEAR(*dismissedAt(), 23.1 + 16 * 0.25, 1e-6);

    events.clear();
    const auto staying = spawn(runNoticeAttention("Нужна автоматизация", false, hooks()));
    executor.advance(60);
    EXPECT_EQ(dismissedAt(), std::nullopt);
    // Without automatic dismissal the sequence ends with the second pulse: the last thing told is
    // its fade.
    EXPECT_EQ(events.back().second, "off 0.40");
}

TEST_F(NoticeAttentionSequenceTest, ACancelledSequenceEndsWithTheGlowOffAndNeverDismisses) {
    // The moments fall into different phases: in the first glow, between the pulses, in the
    // countdown, and shortly before the dismissal due at 7.1 s.
    for (const double cancelAt : {0.1, 0.5, 2.0, 6.9}) {
        SCOPED_TRACE(cancelAt);
        events.clear();
        started = executor.clock().uptime();
        auto task = spawn(runNoticeAttention("Готово", true, hooks()));
        executor.advance(cancelAt);
        task.cancel();
        // Runs well past the time of the dismissal, so a sequence that had survived its
        // cancellation would show up.
        executor.advance(20);
        EXPECT_EQ(dismissedAt(), std::nullopt);
        // Only the last glow change matters. At 0.1 s the glow is on and has to be taken back; in
        // the later cases it was already off.
        std::string lastGlow;
        for (const auto& [at, what] : events)
            if (what.starts_with("on") || what.starts_with("off")) lastGlow = what;
        EXPECT_TRUE(lastGlow.starts_with("off")) << lastGlow;
    }
}

// Two views showing one notice in turn, the second taking over at `handOverAt` seconds: what each one was told.
TEST_F(NoticeAttentionSequenceTest, AViewShowingANoticeAlreadyShownTakesItsSequenceOverWhereItStands) {
    const struct {
        const char* name;
        double handOverAt;
        // In the first case the glow is already on, so the second view is told to show it in 0.00
        // s, without animating it again. After that it gets only what is still to come.
        std::vector<std::string> second;  // what the second view is told, in order
    } cases[] = {
        {"while the outline glows", 0.1, {"on 0.00", "off 0.40", "on 0.28", "off 0.40", "dismiss"}},
        {"between the pulses", 0.6, {"on 0.28", "off 0.40", "dismiss"}},
        {"during the countdown", 3, {"dismiss"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NoticeAttentionRuns runs;
        events.clear();
        started = executor.clock().uptime();
        // Only the addresses are used, to tell the two views apart; the values mean nothing.
        int first = 0, second = 0;
        runs.show("notice", "Готово", true, &first, hooks());
        executor.advance(c.handOverAt);
        // Both views write into the same list, so this index marks where the second view's share
        // begins.
        const std::size_t toldFirst = events.size();
        // The first view lets go before the second takes over. The sequence must survive this
        // moment without a holder, or it would start again from the announcement.
        runs.release("notice", &first);
        runs.show("notice", "Готово", true, &second, hooks());
        executor.advance(20);
        std::vector<std::string> told;
        for (std::size_t i = toldFirst; i < events.size(); ++i) told.push_back(events[i].second);
        EXPECT_EQ(told, c.second);
        // The countdown went on: the notice goes when it would have gone with one view.
        ASSERT_TRUE(dismissedAt());
        EXPECT_NEAR(*dismissedAt(), 1.6 + 22 * 0.25, 1e-6);
        // The announcement comes once, from the first view; none of the lists for the second view
        // contains it, so a notice is not read out twice.
        EXPECT_EQ(events.front().second, "Готово@90");
    }
}

TEST_F(NoticeAttentionSequenceTest, AReleasedSequenceReachesNobodyAndAnEndedOneStartsAfreshWhenShownAgain) {
    NoticeAttentionRuns runs;
    int view = 0;
    runs.show("notice", "Готово", true, &view, hooks());
    executor.advance(0.5);
    // A release by a view that no longer holds the notice changes nothing.
    int other = 0;
    // If the holder were not compared, a view that disappears late would silence the one that has
    // taken its place.
    runs.release("notice", &other);
    // At 0.9 s in all, the second pulse, due at 0.8 s, has begun, which shows that the sequence
    // still reaches its view.
    executor.advance(0.4);
    EXPECT_EQ(events.back().second, "on 0.28");
    runs.release("notice", &view);
    events.clear();
    // Long enough for the whole sequence to run out unheard, so the next show() of this notice has
    // an ended one behind it.
    executor.advance(20);
    EXPECT_TRUE(events.empty()) << "nobody shows the notice: nothing is told, nothing dismissed";

    runs.show("notice", "Готово", true, &view, hooks());
    runs.show("message", "Собрано", true, &other, hooks());
    executor.runUntilIdle();
    // Drops the sequences whose keys are not listed. The notice is forgotten in mid-run, while the
    // message goes on.
    runs.keepOnly({"message"});
    EXPECT_FALSE(runs.contains("notice"));
    EXPECT_TRUE(runs.contains("message"));
    events.clear();
    started = executor.clock().uptime();
    runs.show("notice", "Готово", true, &view, hooks());
    executor.runUntilIdle();
    // The announcement and the first glow of the notice. The message's sequence has told its own
    // before the list was cleared and adds nothing at this instant.
    ASSERT_EQ(events.size(), 2U);
    EXPECT_EQ(events.front().second, "Готово@90");
    // Ending by key needs no view: both sequences stop for good, so neither dismisses anything in
    // the 20 s that follow.
    runs.end("notice");
    runs.end("message");
    executor.advance(20);
    EXPECT_EQ(dismissedAt(), std::nullopt);
}

// ---- What the footer's controls do to the panel ----

class FooterActionsTest : public PanelWorld {};

TEST_F(FooterActionsTest, ClosingTheMessageClearsAllFourValuesWithTheFlagsSetBeforeThePublishedOnes) {
    const auto instance = make();
    // The line may come from the message, from the discovery notice or from both; closing must
    // clear both values in each case, or the hidden one would appear in place of the closed one.
    const struct {
        std::optional<std::string> message;
        std::optional<std::string> discovery;
    } cases[] = {{std::string("Собрано: 2"), std::nullopt}, {std::nullopt, std::string("Окна неотличимы")},
                 {std::string("Собрано: 2"), std::string("Окна неотличимы")}};
    for (const auto& each : cases) {
        instance->message = each.message;
        instance->discoveryNotice = each.discovery;
        instance->showingCollectionReport = true;
        instance->discoveryNoticeDismissed = false;
        std::vector<std::pair<bool, bool>> seen;  // the flags as each publication's observer saw them
        // The observers note the flags at the moment a value is published. If closeMessage cleared
        // the texts first, they would record the old pair, true and false, and views reacting to
        // the change would still see the report as shown.
        auto onMessage = instance->message.onChange([&](const auto&) {
            seen.emplace_back(instance->showingCollectionReport, instance->discoveryNoticeDismissed);
        });
        auto onDiscovery = instance->discoveryNotice.onChange([&](const auto&) {
            seen.emplace_back(instance->showingCollectionReport, instance->discoveryNoticeDismissed);
        });
        closeMessage(*instance);
        EXPECT_EQ(*instance->message, std::nullopt);
        EXPECT_EQ(*instance->discoveryNotice, std::nullopt);
        EXPECT_FALSE(instance->showingCollectionReport);
        EXPECT_TRUE(instance->discoveryNoticeDismissed);
        for (const auto& [report, dismissed] : seen) {
            EXPECT_FALSE(report);
            EXPECT_TRUE(dismissed);
        }
    }
}

TEST_F(FooterActionsTest, AnAutomaticDismissLeavesANewerNoticeOrMessageInPlace) {
    const auto instance = make();
    const OperationNotice older{.title = "Старое", .detail = "", .warning = false, .needsAutomation = false};
    const OperationNotice newer{.title = "Новое", .detail = "", .warning = false, .needsAutomation = false};
    instance->operationNotice = newer;
    // This stands for a timer that started with the older notice and runs out late. The id doesn't
    // match the notice now shown, so nothing is closed.
    closeOperationNotice(*instance, older.id);
    EXPECT_EQ(instance->operationNotice->has_value(), true);
    closeOperationNotice(*instance, newer.id);
    EXPECT_EQ(*instance->operationNotice, std::nullopt);
    instance->operationNotice = older;
    // Without an id there is nothing to compare, and whichever notice is shown is closed.
    closeOperationNotice(*instance);
    EXPECT_EQ(*instance->operationNotice, std::nullopt);

    instance->message = std::string("Новое сообщение");
    instance->discoveryNoticeDismissed = false;
    // Text takes the part of the id here. On a mismatch the flag for the discovery notice stays
    // untouched too, not only the message.
    closeMessage(*instance, std::string("Старое сообщение"));
    EXPECT_EQ(*instance->message, std::optional<std::string>("Новое сообщение"));
    EXPECT_FALSE(instance->discoveryNoticeDismissed);
    // The line shows the discovery notice while there is no message.
    instance->message = std::nullopt;
    instance->discoveryNotice = std::string("Окна неотличимы");
    // The text is compared with what the line shows, so with no message the discovery notice is
    // the one that has to match.
    closeMessage(*instance, std::string("Окна неотличимы"));
    EXPECT_EQ(*instance->discoveryNotice, std::nullopt);
    EXPECT_TRUE(instance->discoveryNoticeDismissed);
}

TEST_F(FooterActionsTest, ThePanelsFooterActionsActOnItWhileItLivesAndAutomaticDismissesOnlyOnWhatTheyWereFor) {
    auto instance = make();
    // The actions are made once and used for the rest of the test, so they must read the panel's
    // current values at each call and must not keep it alive.
    const FooterActions actions = panelFooterActions(instance);
    const OperationNotice older{.title = "Старое", .detail = "", .warning = false, .needsAutomation = false};
    const OperationNotice shown{.title = "Новое", .detail = "", .warning = false, .needsAutomation = false};
    instance->operationNotice = shown;
    actions.notice.close(older.id);
    EXPECT_TRUE(instance->operationNotice->has_value());
    actions.notice.close(shown.id);
    EXPECT_FALSE(instance->operationNotice->has_value());
    instance->operationNotice = shown;
    actions.notice.close(std::nullopt);
    EXPECT_FALSE(instance->operationNotice->has_value());

    instance->message = std::string("Собрано: 4");
    // The count in the text has changed since the dismissal was set up, which makes it another
    // message, and so it stays.
    actions.message.close(std::string("Собрано: 3"));
    EXPECT_EQ(*instance->message, std::optional<std::string>("Собрано: 4"));
    actions.message.close(std::nullopt);
    EXPECT_EQ(*instance->message, std::nullopt);

    instance->wideWindowNotice = std::vector<WideWindowNoticeItem>{{.id = 3, .application = "Xcode", .title = ""}};
    actions.dismissWideWindows();
    // Dismissing leaves an empty list of windows behind.
    EXPECT_TRUE(instance->wideWindowNotice->empty());

    // The footer may outlive its panel by a turn: then its controls do nothing.
    instance->stop();
    // Gives up the test's own reference. The calls below have no result to check: each passes by
    // returning without touching the panel that is gone.
    instance.reset();
    actions.notice.close(std::nullopt);
    actions.notice.openAutomationSettings();
    actions.message.close(std::nullopt);
    actions.dismissWideWindows();
    actions.showAccountSettings();
}

}  // namespace
}  // namespace zorlan
