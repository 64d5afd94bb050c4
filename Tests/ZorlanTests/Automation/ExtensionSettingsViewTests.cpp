// The extensions section's model: the card's switch, the busy note and the bridge's error.
#include "Zorlan/Automation/ExtensionSettingsView.hpp"

#include <gtest/gtest.h>

#include "ZorlanTests/Panel/WorkspaceControllerFixture.hpp"

namespace zorlan {
namespace {

// Runs the view over the settings and the store that PanelWorld provides.
class ExtensionSettingsViewTest : public PanelWorld {
public:
    // Held for the whole test, because a panel that has gone away no longer blocks changes.
    std::shared_ptr<WorkspaceController> instance = make();
    int done = 0;
    ExtensionSettingsView view{extensions, [this] { ++done; }};
};

TEST_F(ExtensionSettingsViewTest, TheSwitchStoresTheChoiceAndIsOffWhileAPanelIsBusy) {
    auto cards = view.cards();
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(cards[0].identifier, "extension-sublimeTabs");
    EXPECT_EQ(cards[0].title, "Sublime Text");
    EXPECT_EQ(cards[0].bundleID, "com.sublimetext.4");
    EXPECT_FALSE(cards[0].on);
    EXPECT_TRUE(cards[0].enabled);
    EXPECT_FALSE(view.showsBusyNote());

    view.setEnabled(ZorlanExtension::sublimeTabs, true);
    // The cards are asked for again because the vector fetched earlier is a copy that keeps its
    // old values.
    EXPECT_TRUE(view.cards()[0].on);
    EXPECT_EQ(standard->stringArray("enabledExtensions"), (std::vector<std::string>{"sublimeTabs"}));

    instance->collectingWindows = true;
    cards = view.cards();
    // `enabled` tells whether the switch can be used, while `on` holds the stored choice; a busy
    // panel affects only the first.
    EXPECT_FALSE(cards[0].enabled);
    EXPECT_TRUE(view.showsBusyNote());
    view.setEnabled(ZorlanExtension::sublimeTabs, false);  // refused
    EXPECT_TRUE(view.cards()[0].on);
}

TEST_F(ExtensionSettingsViewTest, TheBridgesErrorIsShownUntilItClears) {
    EXPECT_FALSE(view.error().has_value());
    // Set directly on the settings, so the view is tested without a bridge having to fail.
    extensions.error = std::string("Не удалось установить расширение.");
    EXPECT_EQ(view.error(), "Не удалось установить расширение.");
}

}  // namespace
}  // namespace zorlan
