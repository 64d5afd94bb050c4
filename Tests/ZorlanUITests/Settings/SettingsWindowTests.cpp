// The settings window: its size, the section picker on the panel's section, Return, and each section's picture.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QScrollBar>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QSlider>

#include <array>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "SettingsTestSupport.hpp"
#include "ZorlanUI/Account/AccountWidget.hpp"
#include "ZorlanUI/Kit/Colours.hpp"
#include "ZorlanUI/Kit/HostWidgetBuilder.hpp"
#include "ZorlanUI/Settings/ModePickerView.hpp"
#include "ZorlanUI/Kit/Icons.hpp"
#include "ZorlanUI/Kit/OwnWindow.hpp"
#include "ZorlanUI/Kit/TextBlock.hpp"
#include "ZorlanUI/Settings/ExtensionSettingsWidget.hpp"
#include "ZorlanUI/Settings/GeneralSettingsView.hpp"
#include "ZorlanUI/Settings/OpeningSettingsView.hpp"
#include "ZorlanUI/Settings/SettingsViewParts.hpp"

namespace zorlan::ui {
namespace {

using testing::SettingsWorld;
using zorlan::testing::screenshot;
using zorlan::testing::settle;

class SettingsWindowTest : public SettingsWorld {
public:
    template <typename T>
    T* shown() {
        QWidget* page = view().section();
        return page ? page->findChild<T*>() : nullptr;
    }
    void choose(SettingsSection section) {
        view().picker()->segment(static_cast<int>(section))->click();
        pump();
    }
};

// A host header of the test: a label.
class LabelBuilder final : public HostWidgetBuilder {
public:
    QWidget* makeWidget(QWidget* parent) const override {
        auto* label = new QLabel(QStringLiteral("Режим рабочего стола"), parent);
        label->setObjectName(QStringLiteral("host-header-label"));
        return label;
    }
};

// The chosen segment is the raised, lighter piece; the others show the grey track.
TEST(SegmentedControlTest, TheChosenSegmentIsTheHighlightedOne) {
    SegmentedControl control(QStringLiteral("card-display"), QStringLiteral("Вид карточек"),
                             {{QStringLiteral("Миниатюры"), {}}, {QStringLiteral("Значки"), {}}});
    int chosen = -1;
    control.chosen = [&](int index) { chosen = index; };
    control.resize(240, 26);
    control.setCurrent(1);
    control.show();
    settle();
    // A point inside each segment, clear of its text.
    const auto lightness = [&](const QImage& picture, int segment) {
        const QRect area = control.segment(segment)->geometry();
        return picture.pixelColor(area.left() + 6, area.center().y()).lightness();
    };
    QImage picture = screenshot(control, "settings", "segmented-second-chosen");
    EXPECT_GT(lightness(picture, 1), lightness(picture, 0) + 8);
    control.segment(0)->click();
    settle();
    EXPECT_EQ(chosen, 0);
    picture = screenshot(control, "settings", "segmented-first-chosen");
    EXPECT_GT(lightness(picture, 0), lightness(picture, 1) + 8);
}

TEST_F(SettingsWindowTest, TheContentIsAsTallAsTheMainScreenAllows) {
    EXPECT_EQ(view().size(), QSize(470, 650));  // the main screen is 900 points high
    sim.removeDisplay(2).removeDisplay(1).addDisplay(3, {0, 0, 1000, 600});
    SettingsViewWidget small(instance, *account);
    EXPECT_EQ(small.size(), QSize(470, 500));
    const auto frame = window().frame();
    EXPECT_DOUBLE_EQ(frame.width, 470);
}

// The mode picker the program puts at the top of the General section.
class PickerBuilder final : public HostWidgetBuilder {
public:
    QWidget* makeWidget(QWidget* parent) const override { return new ModePickerView({}, ModePicker::Facts{}, parent); }
};

// At the window's size the General section, with the mode picker the program puts at its top, fits without
// scrolling, and «Готово» of every section stands wholly inside the window, at the main screen's full height and at a
// short one.
TEST_F(SettingsWindowTest, TheGeneralSectionFitsAndEverySectionsDoneButtonIsInsideTheWindow) {
    instance->hostSettingsHeader = std::make_shared<PickerBuilder>();
    instance->remoteConnectionStatus = RemoteConnectionStatus::online;
    pump();
    for (const bool shortScreen : {false, true}) {
        SCOPED_TRACE(shortScreen ? "a short screen" : "a tall screen");
        if (shortScreen) sim.removeDisplay(2).removeDisplay(1).addDisplay(3, {0, 0, 1000, 600});
        SettingsViewWidget settings(instance, *account);
        settings.QWidget::show();
        for (const SettingsSection section : {SettingsSection::general, SettingsSection::documentTypes,
                                              SettingsSection::opening, SettingsSection::extensions}) {
            settings.picker()->segment(static_cast<int>(section))->click();
            pump();
            settle();
            QWidget* page = settings.section();
            ASSERT_NE(page, nullptr);
            QPushButton* done = nullptr;
            for (auto* button : page->findChildren<QPushButton*>())
                if (button->text() == QStringLiteral("Готово") && button->isVisibleTo(&settings)) done = button;
            ASSERT_NE(done, nullptr) << static_cast<int>(section);
            // Scrolled to the end, the button is inside the scroll view and the window.
            QScrollBar* bar = settings.scrollArea()->verticalScrollBar();
            bar->setValue(bar->maximum());
            settle();
            const QRect button(done->mapTo(&settings, QPoint(0, 0)), done->size());
            const QRect viewport(settings.scrollArea()->viewport()->mapTo(&settings, QPoint(0, 0)),
                                 settings.scrollArea()->viewport()->size());
            EXPECT_TRUE(viewport.contains(button)) << static_cast<int>(section);
            EXPECT_TRUE(settings.rect().contains(button)) << static_cast<int>(section);
            if (section == SettingsSection::general && !shortScreen) {
                EXPECT_EQ(bar->maximum(), 0) << "the General section scrolls by " << bar->maximum() << " points";
            }
        }
    }
}

TEST_F(SettingsWindowTest, ThePickerFollowsTheSectionTheSettingsAreShownWith) {
    QtSettingsWindow& settings = window();
    EXPECT_TRUE(sim.ownWindows().isVisible(settings.ownWindow().number()));
    EXPECT_EQ(view().picker()->objectName(), "settings-section");
    EXPECT_EQ(view().picker()->accessibleName(), "Раздел настроек");
    EXPECT_NE(shown<GeneralSettingsView>(), nullptr);

    instance->showSettings(SettingsSection::account);
    pump();
    EXPECT_EQ(view().shownSection(), SettingsSection::account);
    EXPECT_EQ(view().picker()->current(), 4);
    EXPECT_NE(shown<AccountWidget>(), nullptr);

    choose(SettingsSection::opening);
    EXPECT_EQ(*instance->settingsSection, SettingsSection::opening);
    EXPECT_NE(shown<OpeningSettingsView>(), nullptr);
    EXPECT_GT(catalog.formatCount() + (catalog.isRefreshing(ApplicationCatalog::sample(DocumentGroup::word())) ? 1 : 0),
              0u);

    // Return presses the section's "Готово": the window goes and is kept.
    QKeyEvent returnKey(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(&settings, &returnKey);
    pump();
    EXPECT_FALSE(sim.ownWindows().isVisible(settings.ownWindow().number()));
    instance->showSettings();
    pump();
    EXPECT_EQ(&window(), &settings);
    EXPECT_EQ(view().shownSection(), SettingsSection::opening);
}

// A build whose link does not run still shows the link's row, in the state it stays in: waiting for the account.
TEST_F(SettingsWindowTest, WithTheLinkOffTheGeneralSectionShowsItWaitingForTheAccount) {
    pump();
    auto* general = shown<GeneralSettingsView>();
    ASSERT_NE(general, nullptr);
    EXPECT_TRUE(general->linkBlock()->isVisibleTo(general));
    EXPECT_EQ(general->statusTitle()->text(), "Ожидание аккаунта");
    EXPECT_EQ(general->statusDetail()->text(), "Подключение начнётся после проверки аккаунта Zorlan.");
    EXPECT_TRUE(general->retryButton()->isVisibleTo(general));
    screenshot(view(), "Settings", "general-link-waiting");
}

TEST_F(SettingsWindowTest, TheGeneralSectionShowsTheLinkTheWidthAndAHostsHeader) {
    instance->preferences.modify([](auto& each) { each.cardDisplayMode = CardDisplayMode::thumbnails; });
    pump();
    auto* general = shown<GeneralSettingsView>();
    ASSERT_NE(general, nullptr);
    EXPECT_FALSE(general->linkBlock()->isHidden());
    EXPECT_EQ(general->statusDetail()->text(),
              "Для управления этой панелью с iPhone или iPad выберите вид карточек «Значки».");
    EXPECT_FALSE(general->retryButton()->isHidden());
    EXPECT_TRUE(general->hostHeader()->isHidden());

    instance->preferences.modify([](auto& each) { each.cardDisplayMode = CardDisplayMode::icons; });
    instance->remoteConnectionStatus = RemoteConnectionStatus::online;
    instance->preferences.modify([](auto& each) { each.setPanelFraction(0.155); });
    instance->hostSettingsHeader = std::make_shared<LabelBuilder>();
    pump();
    EXPECT_EQ(general->statusTitle()->text(), "Подключено");
    EXPECT_EQ(general->statusDetail()->text(), "Откройте Zorlan на iPhone или iPad и войдите в тот же аккаунт.");
    EXPECT_TRUE(general->retryButton()->isHidden());
    EXPECT_EQ(general->widthValue()->text(), "16%");
    EXPECT_EQ(general->widthSlider()->value(), 16);
    EXPECT_EQ(general->widthSlider()->minimum(), 15);
    EXPECT_EQ(general->widthSlider()->maximum(), 50);
    EXPECT_FALSE(general->hostHeader()->isHidden());
    EXPECT_NE(general->findChild<QLabel*>("host-header-label"), nullptr);
    const QImage picture = screenshot(view(), "Settings", "general");
    EXPECT_EQ(picture.width(), 470);

    instance->hostSettingsHeader = nullptr;
    pump();
    EXPECT_TRUE(general->hostHeader()->isHidden());
    EXPECT_EQ(general->findChild<QLabel*>("host-header-label"), nullptr);

    zorlan::testing::control<QCheckBox>(*general, "show-group-navigation")->click();
    EXPECT_TRUE(instance->preferences->showsGroupNavigation);
}

// The link's detail line changes with the card view and the link's state, from one line to several, and the retry
// button goes while the link is online; the controls under them stay where they are, so a second click on the card
// picker lands on it again, and the line still shows its whole text.
TEST_F(SettingsWindowTest, TheGeneralSectionsControlsStayInPlaceWhateverTheLinksDetailSays) {
    auto* general = shown<GeneralSettingsView>();
    ASSERT_NE(general, nullptr);
    SettingsViewWidget& settings = view();
    SegmentedControl* cards = general->cardDisplayPicker();
    const std::vector<QWidget*> below = {cards->segment(0),         cards->segment(1),     general->groupNavigation(),
                                         general->edgePicker(),     general->widthSlider(), general->widthValue(),
                                         general->findChild<QPushButton*>()};
    // Each control's frame in the window: x, y, width, height.
    const auto places = [&] {
        std::vector<std::array<int, 4>> found;
        for (QWidget* each : below) {
            const QPoint origin = each->mapTo(&settings, QPoint(0, 0));
            found.push_back({origin.x(), origin.y(), each->width(), each->height()});
        }
        return found;
    };
    const auto centre = [](const std::array<int, 4>& frame) {
        return QPoint(frame[0] + frame[2] / 2, frame[1] + frame[3] / 2);
    };
    // A person's click at a point of the window: it reaches whatever stands there.
    const auto clickAt = [&](QPoint point) {
        QWidget* target = settings.childAt(point);
        ASSERT_NE(target, nullptr);
        zorlan::testing::click(*target, Qt::LeftButton, target->mapFrom(&settings, point));
        pump();
    };
    const std::vector<std::array<int, 4>> first = places();
    const QPoint thumbnails = centre(first[0]), icons = centre(first[1]);
    std::set<int> detailHeights;
    for (const RemoteConnectionStatus status : allRemoteConnectionStatuses) {
        instance->remoteConnectionStatus = status;
        pump();
        for (const auto& [point, mode] : {std::pair{thumbnails, CardDisplayMode::thumbnails},
                                          std::pair{icons, CardDisplayMode::icons}}) {
            SCOPED_TRACE(std::string(toString(status)) + (mode == CardDisplayMode::icons ? ", icons" : ", thumbnails"));
            clickAt(point);
            EXPECT_EQ(instance->preferences->cardDisplayMode, mode);
            const std::vector<std::array<int, 4>> now = places();
            for (std::size_t i = 0; i < below.size(); ++i)
                EXPECT_EQ(now[i], first[i]) << below[i]->metaObject()->className() << " "
                                            << below[i]->objectName().toStdString();
            QLabel* detail = general->statusDetail();
            EXPECT_GE(detail->height(), detail->QLabel::heightForWidth(detail->width())) << "the detail line is cut";
            detailHeights.insert(detail->QLabel::heightForWidth(detail->width()));
        }
    }
    // The texts do take different numbers of lines, or this shows nothing.
    EXPECT_GT(detailHeights.size(), 1u);
    instance->remoteConnectionStatus = RemoteConnectionStatus::online;
    clickAt(icons);
    screenshot(settings, "Settings", "general-steady-icons-online");
    clickAt(thumbnails);
    screenshot(settings, "Settings", "general-steady-thumbnails-online");
    instance->remoteConnectionStatus = RemoteConnectionStatus::serverUnavailable;
    clickAt(icons);
    screenshot(settings, "Settings", "general-steady-icons-server-unavailable");
}

TEST_F(SettingsWindowTest, TheSliderDragsTheWidthAndLeavesAGripsDragAsTheGripSetIt) {
    instance->start(nullptr, std::nullopt);
    pump();
    auto* general = shown<GeneralSettingsView>();
    ASSERT_NE(general, nullptr);
    QSlider* slider = general->widthSlider();

    // The slider alone: its press begins the drag, its release ends and stores it.
    slider->setSliderDown(true);
    EXPECT_TRUE(*instance->resizingPanel);
    slider->setValue(30);
    EXPECT_DOUBLE_EQ(instance->preferences->panelFraction(), 0.3);
    slider->setSliderDown(false);
    EXPECT_FALSE(*instance->resizingPanel);
    pump();
    EXPECT_EQ(general->widthValue()->text(), "30%");

    // The grip drags already: the slider's press leaves that drag alone, its release still ends it.
    ASSERT_TRUE(instance->beginPanelResize());
    slider->setSliderDown(true);
    EXPECT_TRUE(*instance->resizingPanel);
    slider->setValue(25);
    EXPECT_TRUE(*instance->resizingPanel);
    slider->setSliderDown(false);
    EXPECT_FALSE(*instance->resizingPanel);
}

TEST_F(SettingsWindowTest, WhileDocumentsChangeTheEdgeAndWidthAreOffAndTheNoteSaysWhy) {
    auto* general = shown<GeneralSettingsView>();
    ASSERT_NE(general, nullptr);
    EXPECT_TRUE(general->busyNote()->isHidden());
    instance->closingDocuments = true;
    pump();
    EXPECT_FALSE(general->edgeBlock()->isEnabled());
    EXPECT_FALSE(general->widthBlock()->isEnabled());
    EXPECT_TRUE(general->cardDisplayPicker()->isEnabled());
    EXPECT_FALSE(general->busyNote()->isHidden());
    EXPECT_EQ(general->busyNote()->text(), "Настройки можно изменить после завершения операции.");
    screenshot(view(), "Settings", "general-busy");
}

TEST_F(SettingsWindowTest, TheOpeningSectionHasA38PointRowPerGroupAndIsOffOverAReadOnlyStore) {
    choose(SettingsSection::opening);
    auto* opening = shown<OpeningSettingsView>();
    ASSERT_NE(opening, nullptr);
    for (const char* key : {"word", "tables", "presentations", "pdf", "images", "text"}) {
        SCOPED_TRACE(key);
        QComboBox* menu = opening->menu(QString("opening-default-") + key);
        ASSERT_NE(menu, nullptr);
        EXPECT_GE(menu->parentWidget()->height(), 38);
    }
    EXPECT_EQ(opening->menu("opening-default-word")->accessibleName(), "Приложение для Word");
    EXPECT_EQ(opening->menu("opening-default-word")->itemText(0), "Как в macOS");
    EXPECT_TRUE(opening->rowsBox()->isEnabled());
    const QImage picture = screenshot(view(), "Settings", "opening");
    EXPECT_EQ(picture.width(), 470);

    instance->openingSavedSet = true;
    pump();
    EXPECT_FALSE(opening->rowsBox()->isEnabled());
}

// On a Mac a scroll passing over a slider or a pop-up menu moves the page: a notch either way over the panel's width
// or over a group's opening menu leaves the control as it was and stores nothing.
TEST_F(SettingsWindowTest, AScrollOverTheWidthSliderOrAnOpeningMenuChangesNoSetting) {
    // Every group keeps an application that is not installed, shown last and disabled: a notch up over its menu
    // would reach an enabled entry above it whatever the catalog lists.
    const OpeningApplication gone{"com.example.Gone", "Gone", "/Applications/Gone.app"};
    const char* const groups[] = {"word", "tables", "presentations", "pdf", "images", "text"};
    for (const char* key : groups) {
        ASSERT_TRUE(store->repository()
                        .setOpeningDefault(SavedOpeningRule{gone}, *DocumentGroup::fromRawValue(key))
                        .has_value());
    }
    store->publish();
    // Clear of the slider's ends, so that a notch either way would move it.
    instance->preferences.modify([](auto& each) { each.setPanelFraction(0.3); });
    pump();
    const auto stored = [&] {
        std::vector<std::string> found{std::to_string(instance->preferences->panelFraction())};
        for (const char* key : groups) {
            const auto rule = store->library->openingDefault(key);
            found.push_back(std::string(key) + ": " + (rule && rule->application ? rule->application->bundleID : "-"));
        }
        return found;
    };
    const struct {
        SettingsSection section;
        QString identifier;
    } cases[] = {
        {SettingsSection::general, "panel-width-slider"},
        {SettingsSection::opening, "opening-default-word"},
        {SettingsSection::opening, "opening-default-tables"},
        {SettingsSection::opening, "opening-default-presentations"},
        {SettingsSection::opening, "opening-default-pdf"},
        {SettingsSection::opening, "opening-default-images"},
        {SettingsSection::opening, "opening-default-text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.identifier.toStdString());
        choose(c.section);
        // Looked up anew each time: a stored choice builds the opening rows again.
        const auto under = [&] { return zorlan::testing::control(*view().section(), c.identifier); };
        ASSERT_NE(under(), nullptr);
        ASSERT_TRUE(under()->isEnabled());
        const auto value = [&] {
            if (auto* slider = qobject_cast<QSlider*>(under())) return slider->value();
            return qobject_cast<QComboBox*>(under())->currentIndex();
        };
        const int shownBefore = value();
        const auto before = stored();
        for (const QPoint angle : {QPoint(0, 120), QPoint(0, -120)}) {
            zorlan::testing::wheel(*under(), angle);
            pump();
            EXPECT_EQ(value(), shownBefore) << "a notch " << (angle.y() > 0 ? "up" : "down");
            EXPECT_EQ(stored(), before) << "a notch " << (angle.y() > 0 ? "up" : "down");
        }
    }
}

TEST_F(SettingsWindowTest, TheExtensionsSectionStoresTheSwitchAndExplainsABlock) {
    choose(SettingsSection::extensions);
    auto* extensionsView = shown<ExtensionSettingsWidget>();
    ASSERT_NE(extensionsView, nullptr);
    QCheckBox* toggle = zorlan::testing::control<QCheckBox>(*extensionsView, "extension-sublimeTabs");
    ASSERT_NE(toggle, nullptr);
    EXPECT_TRUE(extensionsView->errorText()->isHidden());
    EXPECT_TRUE(extensionsView->busyNote()->isHidden());
    // Sublime Text is not installed: switching is still stored.
    EXPECT_NE(extensionsView->icon(ZorlanExtension::sublimeTabs), nullptr);
    toggle->click();
    pump();
    EXPECT_TRUE(extensions.preferences->isEnabled(ZorlanExtension::sublimeTabs));
    EXPECT_TRUE(toggle->isChecked());
    screenshot(view(), "Settings", "extensions");

    extensions.error = std::string("Не удалось подключить расширение к Sublime Text.");
    instance->collectingWindows = true;
    pump();
    EXPECT_FALSE(toggle->isEnabled());
    EXPECT_FALSE(extensionsView->busyNote()->isHidden());
    EXPECT_EQ(extensionsView->busyNote()->text(), "Переключение доступно после завершения операции с документами.");
    EXPECT_FALSE(extensionsView->errorText()->isHidden());
    EXPECT_EQ(extensionsView->errorText()->palette().color(QPalette::WindowText), colour(ColourRole::orange));
    screenshot(view(), "Settings", "extensions-busy");
}

TEST_F(SettingsWindowTest, AnotherPanelsCollectionBlocksTheExtensionSwitchUntilItEnds) {
    sim.setAccessibilityTrusted(true);
    // A Word document on the other desktop, which the other panel's collection brings over.
    sim.addApplication(10, "com.microsoft.Word", "Microsoft Word");
    mac::SimWindow letter;
    letter.number = 5;
    letter.ownerPID = 10;
    letter.title = "Письмо.docx";
    letter.spaces = {102};
    letter.frame = {100, 100, 600, 500};
    sim.addWindow(letter);
    const auto other = started();
    choose(SettingsSection::extensions);
    auto* extensionsView = shown<ExtensionSettingsWidget>();
    ASSERT_NE(extensionsView, nullptr);
    QCheckBox* toggle = zorlan::testing::control<QCheckBox>(*extensionsView, "extension-sublimeTabs");
    ASSERT_NE(toggle, nullptr);
    ASSERT_TRUE(toggle->isEnabled());

    other->collectAllWindows();
    ASSERT_TRUE(*other->collectingWindows);
    EXPECT_FALSE(toggle->isEnabled());
    EXPECT_FALSE(extensionsView->busyNote()->isHidden());
    screenshot(view(), "Settings", "extensions-busy-elsewhere");

    for (int step = 0; step < 100 && *other->collectingWindows; ++step) executor.advance(0.1);
    ASSERT_FALSE(*other->collectingWindows);
    settle();
    EXPECT_TRUE(toggle->isEnabled());
    EXPECT_TRUE(extensionsView->busyNote()->isHidden());
    other->stop();
}

TEST_F(SettingsWindowTest, TheAccountSectionSectionPicture) {
    account->phase = AccountController::Phase::signedIn;
    account->email = std::string("anna@example.test");
    account->checkedAt = 1'700'000'000.0;
    choose(SettingsSection::account);
    ASSERT_NE(shown<AccountWidget>(), nullptr);
    const QImage picture = screenshot(view(), "Settings", "account");
    EXPECT_EQ(picture.width(), 470);
}

}  // namespace
}  // namespace zorlan::ui
