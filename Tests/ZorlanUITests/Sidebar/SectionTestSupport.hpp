#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Support/ViewTestKit.hpp"
#include "Zorlan/Controls/CardCell.hpp"
#include "Zorlan/Controls/GroupSection.hpp"
#include "Zorlan/Controls/WorkspaceObservation.hpp"
#include "ZorlanTests/SavedSets/SavedCardWorld.hpp"
#include "ZorlanUI/Kit/AnimationClock.hpp"
#include "ZorlanUI/Kit/TurnRedraw.hpp"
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
// The world stands in for the side panel: it binds the sections' actions to the instance and its card drag, and
// hands every section its model again once per turn after the instance or the drag changed.
class SectionWorld : public SavedCardWorld {
public:
    static constexpr int panelWidth = 236;
    std::shared_ptr<CardDragState> drag = std::make_shared<CardDragState>();
    std::shared_ptr<GroupSectionActions> actions = panelGroupSectionActions(
        instance, drag, [](double seconds, const std::function<void()>& change) { animateChanges(seconds, change); });
    QWidget host;
    QVBoxLayout* stack = new QVBoxLayout(&host);

    SectionWorld() {
        stack->setContentsMargins(10, 8, 10, 8);
        stack->setSpacing(8);
        stack->addStretch(1);
        host.move(200, 100);
        host.resize(panelWidth + 20, 600);
        redraw_.follow(drag->draggedDocumentID);
        redraw_.follow(drag->lastDragTarget);
    }

    // The model of a section with these inputs, as the panel stands now.
    GroupSectionModel modelOf(const GroupSectionInputs& inputs) const {
        return GroupSectionModel::make(
            *instance, inputs,
            CardCellContext{.draggedDocumentID = *drag->draggedDocumentID, .lastDragTarget = *drag->lastDragTarget});
    }

    // Adds a section for `group` showing `documents` (all the group's cards when none are given).
    DocumentSectionView& section(const DocumentGroup& group, std::vector<OfficeDocument> documents,
                                 std::map<std::string, int> windows = {}, bool inSavedSet = false) {
        auto* view = new DocumentSectionView(group, actions, &host);
        shown_.push_back({view, GroupSectionInputs{.group = group,
                                                   .documents = std::move(documents),
                                                   .applicationWindows = std::move(windows),
                                                   .inSavedSet = inSavedSet,
                                                   .selectionVisible = true,
                                                   .compact = false}});
        view->setModel(modelOf(shown_.back().inputs));
        stack->insertWidget(stack->count() - 1, view);
        host.show();
        settle();
        return *view;
    }

    // The section takes the group's cards as the panel has them now (as the card list would hand them over).
    void update(DocumentSectionView& view, std::map<std::string, int> windows = {}) {
        for (auto& each : shown_)
            if (each.view == &view)
                each.inputs = GroupSectionInputs{.group = view.group(),
                                                 .documents = instance->cardDocuments(view.group()),
                                                 .applicationWindows = std::move(windows),
                                                 .inSavedSet = instance->activeSavedSetID().has_value(),
                                                 .selectionVisible = true,
                                                 .compact = false};
        render();
        settle();
    }

    // Hands every section its model now.
    void render() {
        for (const auto& each : shown_)
            if (each.view) each.view->setModel(modelOf(each.inputs));
    }

    static OfficeDocument wordCard(std::uint64_t id, const std::string& title) {
        auto card = window(id, OfficeKind::word, "/Users/me/" + title + ".docx");
        card.title = title;
        return card;
    }

private:
    struct Shown {
        QPointer<DocumentSectionView> view;
        GroupSectionInputs inputs;
    };
    std::vector<Shown> shown_;
    TurnRedraw redraw_{[this] { render(); }};
    WorkspaceObservation observation_{*instance, [this] { render(); }};
};

}  // namespace zorlan::ui::testing
