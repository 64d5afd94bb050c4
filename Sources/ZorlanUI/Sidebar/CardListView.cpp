#include "ZorlanUI/Sidebar/CardListView.hpp"

#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

#include "ZorlanUI/Kit/Colours.hpp"
#include "ZorlanUI/Sidebar/SidebarView.hpp"

namespace zorlan::ui {

namespace {

QLabel* cardListText(double points, const char* identifier, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(identifier));
    label->setFont(systemFont(points));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    label->setTextFormat(Qt::PlainText);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour(ColourRole::secondary));
    label->setPalette(palette);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->hide();
    return label;
}

}  // namespace

CardListView::CardListView(SidebarView& sidebar, std::optional<Uuid> folderID, QWidget* parent)
    : QWidget(parent), sidebar_(sidebar), folderID_(std::move(folderID)) {
    setObjectName(QStringLiteral("card-list"));
    layout_ = new QVBoxLayout(this);
    layout_->setSpacing(static_cast<int>(CardListModel::spacing));
    permission_ = new QWidget(this);
    permission_->setObjectName(QStringLiteral("card-list-permission"));
    auto* permissionLayout = new QVBoxLayout(permission_);
    permissionLayout->setContentsMargins(0, 0, 0, 0);
    permissionCard_ = sidebar_.permissionCard();
    if (permissionCard_) permissionLayout->addWidget(permissionCard_);
    permission_->hide();
    notice_ = cardListText(CardListModel::noticePoints, "card-list-notice", this);
    empty_ = cardListText(CardListModel::emptyTextPoints, "card-list-empty", this);
    const int padding = static_cast<int>(CardListModel::emptyTextPadding);
    empty_->setContentsMargins(0, padding, 0, padding);
    layout_->addWidget(permission_);
    layout_->addWidget(notice_);
    layout_->addWidget(empty_);
}

void CardListView::render(CardListModel model, bool compact) {
    model_ = std::move(model);
    const int inset = static_cast<int>(model_.horizontalPadding);
    layout_->setContentsMargins(inset, 0, inset, static_cast<int>(CardListModel::bottomPadding));

    permission_->setVisible(model_.showsPermissionCard);
    if (model_.showsPermissionCard && permissionCard_) permissionCard_->render();
    notice_->setVisible(model_.notice.has_value());
    if (model_.notice) notice_->setText(QString::fromStdString(*model_.notice));
    empty_->setVisible(model_.emptyText.has_value());
    if (model_.emptyText) empty_->setText(QString::fromStdString(*model_.emptyText));

    // Sections keep their widget while their group keeps a section; the rest go.
    std::vector<std::string> order;
    for (const auto& section : model_.sections) order.push_back(section.group.rawValue());
    for (auto it = sections_.begin(); it != sections_.end();) {
        if (std::find(order.begin(), order.end(), it->first) == order.end() || !it->second) {
            if (it->second) {
                layout_->removeWidget(it->second);
                it->second->deleteLater();
                it->second->hide();
            }
            it = sections_.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto& section : model_.sections) {
        GroupSectionInputs inputs{.group = section.group,
                                  .documents = section.documents,
                                  .applicationWindows = model_.applicationWindows,
                                  .inSavedSet = model_.inSavedSet,
                                  .selectionVisible = model_.selectionVisible,
                                  .compact = compact};
        auto& view = sections_[section.group.rawValue()];
        if (view) {
            view->setInputs(inputs);
        } else {
            view = sidebar_.documentSection(inputs);
            view->setParent(this);
            view->setInputs(inputs);
        }
    }
    // Place the sections in the order of the shown groups, after the fixed items.
    if (order != order_) {
        for (const auto& key : order) layout_->removeWidget(sections_[key]);
        for (const auto& key : order) layout_->addWidget(sections_[key]);
        order_ = order;
    }
    for (const auto& key : order) sections_[key]->show();
}

GroupSectionView* CardListView::section(const DocumentGroup& group) const {
    const auto found = sections_.find(group.rawValue());
    return found == sections_.end() ? nullptr : found->second.data();
}

std::vector<GroupSectionView*> CardListView::sections() const {
    std::vector<GroupSectionView*> views;
    for (const auto& key : order_)
        if (const auto found = sections_.find(key); found != sections_.end() && found->second)
            views.push_back(found->second.data());
    return views;
}

}  // namespace zorlan::ui
