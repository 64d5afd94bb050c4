#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace zorlan::ui {

// Keeps a view's child widgets by key across renderings: a key that stays keeps its widget (and what it holds — a
// drag source, an animation, a scroll identity), a new key gets a new widget, and the widget of a key that went is
// let go. A key may come more than once; each time takes a widget of its own. Main thread only.
template <typename Key, typename Widget>
class KeyedChildren {
public:
    // Hides a widget whose key went and deletes it on a coming turn of Qt's loop.
    static void dropWidget(Widget* widget) {
        widget->hide();
        widget->deleteLater();
    }

    // Takes this rendering's keys in order: answers their widgets in that order, made by `make` for the keys that
    // are new; the widgets of keys that went (or were deleted elsewhere) are handed to `drop`.
    std::vector<Widget*> update(const std::vector<Key>& keys, const std::function<Widget*(const Key&)>& make,
                                const std::function<void(Widget*)>& drop = dropWidget) {
        std::multimap<Key, QPointer<Widget>> previous = std::move(byKey_);
        byKey_.clear();
        ordered_.clear();
        for (const Key& key : keys) {
            Widget* widget = nullptr;
            for (auto found = previous.find(key); found != previous.end() && found->first == key;) {
                widget = found->second.data();
                found = previous.erase(found);
                if (widget) break;
            }
            if (!widget) widget = make(key);
            byKey_.emplace(key, widget);
            ordered_.emplace_back(widget);
        }
        for (const auto& [key, widget] : previous)
            if (widget) drop(widget.data());
        return widgets();
    }

    // The widget of `key` (the first, for a key that came more than once); null when it has none.
    Widget* find(const Key& key) const {
        const auto found = byKey_.find(key);
        return found == byKey_.end() ? nullptr : found->second.data();
    }

    // The widgets in the order of the last keys, less any deleted since.
    std::vector<Widget*> widgets() const {
        std::vector<Widget*> list;
        for (const auto& widget : ordered_)
            if (widget) list.push_back(widget.data());
        return list;
    }

private:
    std::multimap<Key, QPointer<Widget>> byKey_;
    std::vector<QPointer<Widget>> ordered_;
};

}  // namespace zorlan::ui
