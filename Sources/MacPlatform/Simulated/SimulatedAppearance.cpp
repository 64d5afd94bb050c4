/*
 * Holds the simulated accent colour and dark setting, created on first use, and tells observers
 * when a setter changes either one.
 */
#include "MacPlatform/Simulated/SimulatedMac.hpp"

namespace mac {

// Set by the test's thread, which stands for the main thread, as the observers are told.
class SimulatedMac::SimAppearance final : public Appearance {
public:
    SystemColour controlAccentColor() const override {
        std::lock_guard lock(mutex_);
        return accent_;
    }
    bool isDark() const override {
        std::lock_guard lock(mutex_);
        return dark_;
    }
    zorlan::Subscription observeChanges(std::function<void()> changed) override {
        return changes_.connect([changed = std::move(changed)] { changed(); });
    }

    void set(SystemColour accent, bool dark) {
        {
            // This scope ends before the emit, so an observer can read the new values without
            // deadlocking on the non-recursive mutex.
            std::lock_guard lock(mutex_);
            // Setting the values already held, such as dark off at the start, notifies nobody.
            if (accent_ == accent && dark_ == dark) return;
            accent_ = accent;
            dark_ = dark;
        }
        changes_.emit();
    }

private:
    mutable std::mutex mutex_;
    SystemColour accent_ = kDefaultAccentColour;
    bool dark_ = false;
    zorlan::Signal<> changes_{"SimulatedMac.appearance"};
};

Appearance& SimulatedMac::appearance() {
    std::lock_guard lock(mutex_);
    if (!appearance_) appearance_ = std::make_shared<SimAppearance>();
    return *appearance_;
}

SimulatedMac& SimulatedMac::setAccentColor(SystemColour colour) {
    // The downcast relies on `appearance_` holding the type that `appearance()` creates.
    auto& area = static_cast<SimAppearance&>(appearance());
    area.set(colour, area.isDark());
    return *this;
}

SimulatedMac& SimulatedMac::setDarkAppearance(bool dark) {
    auto& area = static_cast<SimAppearance&>(appearance());
    // Passes the current accent back in, so only the dark setting can differ.
    area.set(area.controlAccentColor(), dark);
    return *this;
}

}  // namespace mac
