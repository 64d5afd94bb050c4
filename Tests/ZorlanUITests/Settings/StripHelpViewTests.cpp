/*
 * Tests the list of strip shortcuts at its real width: it lays the view out in a scrolling page,
 * gathers the chord labels and the spoken lines from the finished widgets, and checks their text
 * and the height of the page.
 */
#include "ZorlanUI/Settings/StripHelpView.hpp"

#include <gtest/gtest.h>

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "Support/ViewTestKit.hpp"
#include "ZorlanUI/Kit/Colours.hpp"

namespace zorlan::ui {
namespace {

using zorlan::testing::accessibleName;
using zorlan::testing::screenshot;

TEST(StripHelpView, ShowsTheChordsWithTheDesktopsModifierSet) {
    // In a scrolling page, as the settings show it: every text takes the height its width needs.
    QScrollArea window;
    window.setWidgetResizable(true);
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(20, 20, 20, 20);
    auto* help = new StripHelpView(StripNavigationShortcut::controlCommand, page);
    layout->addWidget(help);
    window.setWidget(page);
    window.resize(580, 500);
    window.show();
    zorlan::testing::settle();

    QStringList keys;
    QStringList lines;
    // Chord labels are recognised by their width of 150, which holds once the layout has run; a
    // change of that column's width has to be made here too.
    for (QLabel* label : help->findChildren<QLabel*>())
        if (label->width() == 150) keys << label->text();
    for (QWidget* each : help->findChildren<QWidget*>())
        if (!qobject_cast<QLabel*>(each) && !accessibleName(*each).isEmpty()) lines << accessibleName(*each);
    // An assertion rather than an expectation, because front() on an empty list is undefined.
    ASSERT_EQ(keys.size(), 18);
    EXPECT_EQ(keys.front(), "⌃⌘ ← / →");
    for (const QString& each : keys) EXPECT_TRUE(each.startsWith("⌃⌘ ")) << each.toStdString();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.front(), "⌃⌘ ← / →, Соседнее окно слева / справа") << "one element per line";

    // Grabs the page and not the 500-high window, so the image holds the part scrolled out of
    // sight too.
    const QImage image = screenshot(*page, "StripHelpView", "help-control-command");
    EXPECT_GT(image.height(), 600) << "every text wraps to its full height";
}

}  // namespace
}  // namespace zorlan::ui
