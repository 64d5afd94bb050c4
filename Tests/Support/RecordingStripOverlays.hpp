#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "Zorlan/Modes/StripOverlaySeams.hpp"

namespace zorlan::testing {

// A minimap that records what it was shown and asked; a test fires its callbacks as the view would.
class RecordingMinimap final : public StripMinimapSeam {
public:
    std::vector<StripMinimap> shown;
    std::vector<bool> hides;  // the animated flag of each hide
    bool heldFlag = false;
    bool alwaysVisibleFlag = false;
    std::function<void(const std::string&)> journal;  // set by the factory: its calls in order

    bool visibleFlag = false;  // shown with tiles, not hidden since
    void show(const StripMinimap& minimap) override {
        shown.push_back(minimap);
        if (!minimap.tiles.empty()) visibleFlag = true;
    }
    void hide(bool animated) override {
        hides.push_back(animated);
        visibleFlag = false;
        if (journal) journal("minimap hide");
    }
    bool visible() const override { return visibleFlag; }
    bool held() const override { return heldFlag; }
    void setHeld(bool held) override { heldFlag = held; }
    bool alwaysVisible() const override { return alwaysVisibleFlag; }
    void setAlwaysVisible(bool alwaysVisible) override { alwaysVisibleFlag = alwaysVisible; }
};

// A screen indicator keeping the style shown per owner, with every call in order.
class RecordingScreenIndicator final : public StripScreenIndicatorSeam {
public:
    struct Shown {
        std::uint32_t displayID = 0;
        StripGlowStyle style;
    };
    std::map<StripOverlayOwner, Shown> glows;  // what is up now: enabled styles only
    std::vector<StripOverlayOwner> hidden;
    int hideAllCount = 0;
    std::function<void(const std::string&)> journal;

    void show(StripOverlayOwner owner, std::uint32_t displayID, const StripGlowStyle& style) override {
        if (!style.enabled) {
            hide(owner);
            return;
        }
        glows[owner] = {displayID, style};
    }
    void hide(StripOverlayOwner owner) override {
        hidden.push_back(owner);
        glows.erase(owner);
        if (journal) journal("glow hide");
    }
    void hideAll() override {
        ++hideAllCount;
        glows.clear();
    }
};

// A focus decoration keeping the last update per owner.
class RecordingFocusDecoration final : public StripFocusDecorationSeam {
public:
    struct Update {
        std::optional<StripFocusFrame> frame;
        bool border = false;
        bool dim = false;
    };
    std::vector<std::pair<StripOverlayOwner, Update>> updates;
    std::map<StripOverlayOwner, Update> current;  // owners with a ring or dimming up now
    std::vector<StripOverlayOwner> hidden;
    int hideAllCount = 0;
    std::function<void(const std::string&)> journal;

    void update(StripOverlayOwner owner, const std::optional<StripFocusFrame>& frame, bool border, bool dim) override {
        updates.push_back({owner, {frame, border, dim}});
        if (!frame || (!border && !dim))
            current.erase(owner);
        else
            current[owner] = {frame, border, dim};
    }
    void hide(StripOverlayOwner owner) override {
        hidden.push_back(owner);
        current.erase(owner);
        if (journal) journal("decoration hide");
    }
    void hideAll() override {
        ++hideAllCount;
        current.clear();
    }
};

// A tab header keeping every header handed in and the last actions, so a test can press a tab.
class RecordingTabHeader final : public StripTabHeaderSeam {
public:
    std::vector<std::optional<StripTabHeader>> headers;
    Select select;
    Move move;
    std::function<void(const std::string&)> journal;

    void update(const std::optional<StripTabHeader>& header, Select selectAction, Move moveAction) override {
        headers.push_back(header);
        if (journal && !header) journal("tab header cleared");
        select = std::move(selectAction);
        move = std::move(moveAction);
    }
};

// Makes recording overlays and keeps a pointer to each it made (they belong to the caller).
class RecordingStripOverlayFactory final : public StripOverlayFactory {
public:
    std::vector<RecordingMinimap*> minimaps;
    std::vector<RecordingScreenIndicator*> screenIndicators;
    std::vector<RecordingFocusDecoration*> focusDecorations;
    std::vector<RecordingTabHeader*> tabHeaders;
    // Hides of every overlay made and clearings of every tab header, in the order they came; `onCall` sees each.
    std::vector<std::string> calls;
    std::function<void(const std::string&)> onCall;

    std::unique_ptr<StripMinimapSeam> makeMinimap() override { return keep(minimaps); }
    std::unique_ptr<StripScreenIndicatorSeam> makeScreenIndicator() override { return keep(screenIndicators); }
    std::unique_ptr<StripFocusDecorationSeam> makeFocusDecoration() override { return keep(focusDecorations); }
    std::unique_ptr<StripTabHeaderSeam> makeTabHeader() override { return keep(tabHeaders); }

private:
    template <typename T>
    std::unique_ptr<T> keep(std::vector<T*>& made) {
        auto object = std::make_unique<T>();
        object->journal = [this](const std::string& call) {
            calls.push_back(call);
            if (onCall) onCall(call);
        };
        made.push_back(object.get());
        return object;
    }
};

}  // namespace zorlan::testing
