/*
 * Checks how a keyed set of widgets is carried from one rendering to the next: which are kept,
 * made or let go. The helper passes a list of keys with one callback that makes a widget and one
 * that drops it, then reads the widgets' names back. As a name holds the number of the rendering
 * that made it, a reused widget shows as "a@1" and a replacement as "a@2".
 */
#include <gtest/gtest.h>

#include <QWidget>

#include <map>
#include <string>
#include <vector>

#include "ZorlanUI/Kit/KeyedChildren.hpp"

namespace zorlan::ui {

// Children of one parent kept by key, each named by the rendering that made it, and the names of those let go.
struct KeyedChildrenWorld {
    QWidget parent;
    KeyedChildren<std::string, QWidget> children;
    std::vector<std::string> dropped;
    int rendering = 0;

    // Renders `keys`; answers each widget's name ("key@rendering" of the rendering that made it).
    std::vector<std::string> render(const std::vector<std::string>& keys) {
        // Raised before the update, because the making callback reads it: the first rendering's
        // widgets end in "@1".
        ++rendering;
        const auto widgets = children.update(
            keys,
            [this](const std::string& key) {
                auto* widget = new QWidget(&parent);
                widget->setObjectName(QString::fromStdString(key + "@" + std::to_string(rendering)));
                return widget;
            },
            [this](QWidget* widget) {
                // The name has to be taken before the widget is deleted.
                dropped.push_back(widget->objectName().toStdString());
                delete widget;
            });
        std::vector<std::string> names;
        for (QWidget* widget : widgets) names.push_back(widget->objectName().toStdString());
        return names;
    }
};

TEST(KeyedChildrenTest, AKeyThatStaysKeepsItsWidgetANewKeyGetsOneAndAGoneKeyIsLetGo) {
    using Names = std::vector<std::string>;
    // In the last case the first "a" takes the old widget and the second has none left to take, so
    // it gets a new one, "a@2".
    const struct {
        const char* name;
        Names second;
        Names widgets;
        Names dropped;
    } cases[] = {
        {"the same keys", {"a", "b", "c"}, {"a@1", "b@1", "c@1"}, {}},
        {"reordered", {"c", "a", "b"}, {"c@1", "a@1", "b@1"}, {}},
        {"one new between", {"a", "x", "b", "c"}, {"a@1", "x@2", "b@1", "c@1"}, {}},
        {"one gone", {"a", "c"}, {"a@1", "c@1"}, {"b@1"}},
        {"none left", {}, {}, {"a@1", "b@1", "c@1"}},
        {"a key twice takes a widget each time", {"a", "a", "b"}, {"a@1", "a@2", "b@1"}, {"c@1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KeyedChildrenWorld world;
        EXPECT_EQ(world.render({"a", "b", "c"}), (Names{"a@1", "b@1", "c@1"}));
        EXPECT_EQ(world.render(c.second), c.widgets);
        EXPECT_EQ(world.dropped, c.dropped);
        EXPECT_EQ(world.children.widgets().size(), c.widgets.size());
        // For a key listed twice, find answers its first widget, so a repeat right after its twin
        // is skipped: index 1 of a, a, b would expect "a@2" but get "a@1".
        for (std::size_t index = 0; index < c.second.size(); ++index)
            if (index == 0 || c.second[index] != c.second[index - 1]) {
                EXPECT_EQ(world.children.find(c.second[index])->objectName().toStdString(), c.widgets[index]);
            }
    }
}

TEST(KeyedChildrenTest, AWidgetDeletedElsewhereIsMadeAgainAndNeverHandedOut) {
    KeyedChildrenWorld world;
    world.render({"a", "b"});
    // Deleting the widget directly bypasses the drop callback, so the set has to notice by itself
    // that it is gone.
    delete world.children.find("a");
    EXPECT_EQ(world.children.find("a"), nullptr);
    ASSERT_EQ(world.children.widgets().size(), 1u);
    EXPECT_EQ(world.render({"a", "b"}), (std::vector<std::string>{"a@2", "b@1"}));
    // "a" was already gone and "b" was kept, so the drop callback must not have run; it would have
    // been handed a dead widget.
    EXPECT_TRUE(world.dropped.empty());
}

}  // namespace zorlan::ui
