#pragma once

#include <QWidget>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Zorlan/Controls/GroupReorderRules.hpp"
#include "Zorlan/Groups/ApplicationGroupSettings.hpp"
#include "ZorlanFoundation/Signal.hpp"
#include "ZorlanUI/Kit/TurnRedraw.hpp"

class QLabel;
class QVBoxLayout;

namespace zorlan {
class WorkspaceController;
}

namespace zorlan::ui {

class RoundedBox;

// The settings page "Группы и программы": one 42-point header per group of the panel (its switch, the title area
// that opens the group and is dragged to reorder, the "ellipsis" menu of a custom group), under an open group its
// applications (switch, icon, name — dragged onto a header to move it there — and the group menu) and "Добавить
// программу…"; the store's error in orange; "Готово". The page is built again only when what it lists changes; an
// application dragged over a header only lights that header's block, so a drag in progress is never rebuilt away.
class ApplicationGroupSettingsView final : public QWidget {
    Q_OBJECT

public:
    explicit ApplicationGroupSettingsView(const std::shared_ptr<WorkspaceController>& controller,
                                          QWidget* parent = nullptr);
    ~ApplicationGroupSettingsView() override;

    void refresh();

    ApplicationGroupSettings& model() const { return *model_; }
    RoundedBox* groupList() const { return list_; }
    RoundedBox* block(const DocumentGroup& group) const;
    QWidget* header(const DocumentGroup& group) const;
    QLabel* errorText() const { return error_; }

private:
    struct Snapshot {
        std::vector<ApplicationGroupSettings::Header> headers;
        std::map<std::string, std::vector<ApplicationGroupSettings::Row>> rows;
        bool enabled = false;
        std::optional<std::string> error;
        friend bool operator==(const Snapshot&, const Snapshot&) = default;
    };
    Snapshot snapshot() const;
    void rebuild(const Snapshot& snapshot);
    void scheduleRefresh();
    void highlightBlocks();
    // Hands every header the panel's header drag as it stands.
    void renderHeaderDrag();
    QWidget* makeHeader(const ApplicationGroupSettings::Header& header, QWidget* parent);
    QWidget* makeRow(const ApplicationGroupSettings::Row& row, QWidget* parent);

    std::shared_ptr<ApplicationGroupSettings> model_;
    std::shared_ptr<GroupReorderActions> reorder_;
    Snapshot built_;
    TurnRedraw redraw_{[this] { refresh(); }};
    RoundedBox* list_ = nullptr;
    QVBoxLayout* blocks_ = nullptr;
    QLabel* error_ = nullptr;
    std::map<std::string, RoundedBox*> blockOf_;
    std::map<std::string, QWidget*> headerOf_;
    Subscription changed_;
};

}  // namespace zorlan::ui
