#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWidget>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Support/ViewTestKit.hpp"
#include "Zorlan/Controls/CardCell.hpp"
#include "ZorlanTests/SavedSets/SavedCardWorld.hpp"
#include "ZorlanUI/Sidebar/CardCell.hpp"
#include "ZorlanUI/Sidebar/DocumentSectionView.hpp"

namespace zorlan::ui::testing {

using zorlan::testing::settle;

// A mouse event as the window system hands it to `widget`, at `local` in its coordinates (fractions kept).
inline void sendMouse(QWidget& widget, QEvent::Type type, QPointF local, Qt::MouseButton button,
                      Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QMouseEvent event(type, local, widget.mapToGlobal(local), button, buttons, modifiers);
    QApplication::sendEvent(&widget, &event);
}

// Sections of one panel instance (made, not started) in a window of the side panel's width, stacked from the top.
class SectionWorld : public SavedCardWorld {
public:
    static constexpr int panelWidth = 236;
    std::shared_ptr<CardDragState> drag = std::make_shared<CardDragState>();
    QWidget host;
    QVBoxLayout* stack = new QVBoxLayout(&host);

    SectionWorld() {
        stack->setContentsMargins(10, 8, 10, 8);
        stack->setSpacing(8);
        stack->addStretch(1);
        host.move(200, 100);
        host.resize(panelWidth + 20, 600);
    }

    // Adds a section for `group` showing `documents` (all the group's cards when none are given).
    DocumentSectionView& section(const DocumentGroup& group, std::vector<OfficeDocument> documents,
                              std::map<std::string, int> windows = {}, bool inSavedSet = false) {
        auto* view = new DocumentSectionView(instance, drag, group, &host);
        view->setInputs({.group = group,
                         .documents = std::move(documents),
                         .applicationWindows = std::move(windows),
                         .inSavedSet = inSavedSet,
                         .selectionVisible = true,
                         .compact = false});
        stack->insertWidget(stack->count() - 1, view);
        host.show();
        settle();
        return *view;
    }

    // The section takes the group's cards as the panel has them now (as the card list would hand them over).
    void update(DocumentSectionView& view, std::map<std::string, int> windows = {}) {
        view.setInputs({.group = view.group(),
                        .documents = instance->cardDocuments(view.group()),
                        .applicationWindows = std::move(windows),
                        .inSavedSet = instance->activeSavedSetID().has_value(),
                        .selectionVisible = true,
                        .compact = false});
        settle();
    }

    static OfficeDocument wordCard(std::uint64_t id, const std::string& title) {
        auto card = window(id, OfficeKind::word, "/Users/me/" + title + ".docx");
        card.title = title;
        return card;
    }
};

}  // namespace zorlan::ui::testing
