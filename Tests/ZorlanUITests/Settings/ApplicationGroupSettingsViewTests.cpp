// The group settings page drawn: its 42-point headers, the custom group's menu, the store's error, and dragging an
// application row onto a header.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QToolButton>

#include <fstream>
#include <string>
#include <vector>

#include "SettingsTestSupport.hpp"
#include "ZorlanUI/Kit/Colours.hpp"
#include "ZorlanUI/Settings/ApplicationGroupSettingsView.hpp"
#include "ZorlanUI/Settings/SettingsViewParts.hpp"

namespace zorlan::ui {
namespace {

using testing::SettingsWorld;
using testing::settingsMouse;
using zorlan::testing::screenshot;
using zorlan::testing::settle;

class GroupSettingsViewTest : public SettingsWorld {
public:
    ApplicationGroupSettingsView* page = nullptr;
    std::vector<std::string> lights;

    GroupSettingsViewTest() {
        sim.addApplication(301, "com.apple.Preview", "Preview");
        sim.addApplication(302, "com.example.Mail", "Почта");
        sim.addApplication(303, "com.example.Notes", "Заметки");
    }
    void open() {
        instance->showSettings(SettingsSection::documentTypes);
        pump();
        page = view().section()->findChild<ApplicationGroupSettingsView*>();
        ASSERT_NE(page, nullptr);
    }
    static QPointF over(QWidget& from, QWidget& target) {
        return from.mapFrom(from.window(), target.mapTo(target.window(), QRectF(target.rect()).center().toPoint()));
    }
};

TEST_F(GroupSettingsViewTest, HeadersAre42PointsAndACustomGroupHasItsMenu) {
    const DocumentGroup custom = DocumentGroup::custom(Uuid::random());
    ASSERT_TRUE(groups->update([&](ApplicationGroupRules& rules) { rules.groups.push_back({custom, "Проекты"}); }));
    pump();
    open();
    for (const auto& group : instance->configurableGroups()) {
        SCOPED_TRACE(group.rawValue());
        QWidget* header = page->header(group);
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(header->parentWidget()->height(), 42);
        EXPECT_EQ(header->objectName().toStdString(), "application-group-header-" + group.rawValue());
        const auto* menu = page->findChild<QToolButton*>(
            QString::fromStdString("application-group-menu-" + group.rawValue()));
        EXPECT_EQ(menu != nullptr, group == custom);
        if (menu) {
            EXPECT_EQ(menu->toolTip(), "Удаление группы возвращает программы к автоматической группировке");
        }
    }
    page->model().toggle(DocumentGroup::pdf());
    pump();
    const QImage picture = screenshot(view(), "Settings", "groups");
    EXPECT_EQ(picture.width(), 470);
}

TEST_F(GroupSettingsViewTest, AReadOnlyStoreDisablesTheListAndSaysSoInOrange) {
    const auto broken = folder.path() / "Groups.json";
    std::ofstream(broken) << "{ not json";
    groups = std::make_unique<ApplicationGroupStore>(broken);
    instance = makeWithRealSettings();
    open();
    EXPECT_FALSE(page->groupList()->isEnabled());
    EXPECT_FALSE(page->errorText()->isHidden());
    EXPECT_EQ(page->errorText()->text(), "Не удалось прочитать группы. Исходный файл сохранён.");
    EXPECT_EQ(page->errorText()->palette().color(QPalette::WindowText), colour(ColourRole::orange));
    screenshot(view(), "Settings", "groups-read-only");
}

TEST_F(GroupSettingsViewTest, AClickOnAHeaderOpensItsApplicationsAndAnotherClosesThem) {
    open();
    QWidget* header = page->header(DocumentGroup::applications());
    ASSERT_NE(header, nullptr);
    zorlan::testing::click(*header);
    pump();
    EXPECT_TRUE(page->model().expanded.contains(DocumentGroup::applications()));
    QLabel* mail = page->findChild<QLabel*>("group-application-com.example.Mail");
    ASSERT_NE(mail, nullptr);
    EXPECT_EQ(mail->parentWidget()->parentWidget()->height(), 30);
    auto* include = page->findChild<QCheckBox*>("group-application-include-com.example.Mail");
    ASSERT_NE(include, nullptr);
    EXPECT_EQ(include->accessibleName(), "Учитывать Почта");
    include->click();
    pump();
    EXPECT_TRUE(groups->rules->excludedApplications.contains("com.example.Mail"));
    screenshot(view(), "Settings", "groups-open");
    zorlan::testing::click(*page->header(DocumentGroup::applications()));
    pump();
    EXPECT_FALSE(page->model().expanded.contains(DocumentGroup::applications()));
}

}  // namespace
}  // namespace zorlan::ui
