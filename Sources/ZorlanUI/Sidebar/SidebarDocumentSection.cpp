#include <QLabel>
#include <QVBoxLayout>

#include "Zorlan/Panel/WorkspaceController.hpp"
#include "ZorlanUI/Cards/CardPictures.hpp"
#include "ZorlanUI/Cards/DocumentCard.hpp"
#include "ZorlanUI/Kit/Colours.hpp"
#include "ZorlanUI/Sidebar/SidebarView.hpp"

namespace zorlan::ui {

namespace {

// The plain section a group gets until the group sections land: the group's title over its cards, one a row; a
// click on a card activates it.
class PlainGroupSection final : public GroupSectionView {
public:
    PlainGroupSection(SidebarView& sidebar, const DocumentGroup& group) : sidebar_(sidebar) {
        setObjectName(QString::fromStdString("group-section-" + group.rawValue()));
        layout_ = new QVBoxLayout(this);
        layout_->setContentsMargins(0, 0, 0, 0);
        layout_->setSpacing(6);
        title_ = new QLabel(this);
        title_->setFont(systemFont(11, QFont::DemiBold));
        QPalette palette = title_->palette();
        palette.setColor(QPalette::WindowText, colour(ColourRole::secondary));
        title_->setPalette(palette);
        title_->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout_->addWidget(title_);
    }

    void setInputs(const GroupSectionInputs& inputs) override {
        const auto panel = sidebar_.controller();
        if (!panel) return;
        title_->setText(QString::fromStdString(inputs.group.title()));
        while (static_cast<int>(cards_.size()) > static_cast<int>(inputs.documents.size())) {
            delete cards_.back();
            cards_.pop_back();
        }
        while (cards_.size() < inputs.documents.size()) {
            cards_.push_back(new DocumentCard(this));
            layout_->addWidget(cards_.back());
        }
        const std::weak_ptr<WorkspaceController> weak = panel;
        for (std::size_t i = 0; i < inputs.documents.size(); ++i) {
            const OfficeDocument& card = inputs.documents[i];
            const CardPictures pictures = cardPictures(*panel, card);
            cards_[i]->setInputs(
                DocumentCardInputs{.document = card,
                                   .displayMode = panel->preferences->cardDisplayMode,
                                   .columns = 1,
                                   .dragging = false,
                                   .selected = inputs.selectionVisible && panel->isCardSelected(card),
                                   .showsOpenDot = false,
                                   .previewHovered = sidebar_.previewHoveredDocument == card.id,
                                   .hasActions = false,
                                   .hasThumbnail = !pictures.thumbnail.isNull()},
                pictures,
                CardActions{.action =
                                [weak, card] {
                                    if (const auto owner = weak.lock()) owner->activateCard(card);
                                },
                            .close = {},
                            .actions = {}});
        }
    }

private:
    SidebarView& sidebar_;
    QVBoxLayout* layout_ = nullptr;
    QLabel* title_ = nullptr;
    std::vector<DocumentCard*> cards_;
};

}  // namespace

GroupSectionView* SidebarView::documentSection(const GroupSectionInputs& inputs) {
    return new PlainGroupSection(*this, inputs.group);
}

}  // namespace zorlan::ui
