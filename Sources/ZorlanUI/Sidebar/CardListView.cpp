/*
 * Shows one tab's card list as a column: the permission card, a notice, an empty-state text and
 * one section widget per shown group. Each rendering replaces the model, updates the fixed items,
 * then matches the section widgets to the new group keys, so a group that stays keeps its widget.
 * When the order changes and an animation is asked for, the old tops are noted before the column
 * is rebuilt and the sections then glide from there. The private layout does the gliding: it keeps
 * the real places and draws each moving section at a shrinking offset from its own, while an
 * animation only feeds it the fraction left.
 */
#include "ZorlanUI/Sidebar/CardListView.hpp"

#include <QLabel>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

#include "ZorlanUI/Kit/AnimationClock.hpp"
#include "ZorlanUI/Kit/Colours.hpp"
#include "ZorlanUI/Sidebar/SidebarView.hpp"

namespace zorlan::ui {

namespace {

// The label starts hidden because a rendering decides whether it shows. Plain text keeps markup
// characters in a message literal, and mouse events pass through to what lies behind.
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

// The list's column. While sections move after a reorder, each is drawn offset from the place the column gives it
// by what is left of its way there; wherever the column lays them out meanwhile, the offset follows.
class CardListView::Layout final : public QVBoxLayout {
public:
    using QVBoxLayout::QVBoxLayout;

    struct Moving {
        QPointer<QWidget> section;
        int offset = 0;    // from where it stood before the reorder to its new place
        int finalTop = 0;  // its new place, as the column last laid it out
    };

    // The base class puts every section at its unshifted place, so the tops read right after it
    // are the true ones. Shifting again at once keeps a layout pass in mid-animation from making
    // the sections jump to their ends.
    void setGeometry(const QRect& rect) override {
        QVBoxLayout::setGeometry(rect);
        for (Moving& each : moving_)
            if (each.section) each.finalTop = each.section->y();
        shift();
    }
    // Expects the sections to stand at their laid-out places, since it takes their current tops as
    // final; a shift still in force would be counted twice. The first shift puts them back where
    // they stood before the reorder.
    void startMoving(std::vector<Moving> moving) {
        moving_ = std::move(moving);
        for (Moving& each : moving_)
            if (each.section) each.finalTop = each.section->y();
        remaining_ = 1;
        shift();
    }
    void setRemaining(double remaining) {
        remaining_ = remaining;
        shift();
    }
    // Shifts with nothing remaining before the list is cleared, so the sections land exactly on
    // their final tops.
    void stopMoving() {
        remaining_ = 0;
        shift();
        moving_.clear();
    }

private:
    // A section that stood at 10 and now belongs at 110 has offset -100; with 0.25 remaining it is
    // drawn at 110 - 25 = 85. A section destroyed during the move has become null and is passed
    // over.
    void shift() {
        for (const Moving& each : moving_)
            if (each.section)
                each.section->move(each.section->x(),
                                   each.finalTop + static_cast<int>(std::lround(each.offset * remaining_)));
    }

    std::vector<Moving> moving_;
    double remaining_ = 0;
};

CardListView::CardListView(SidebarView& sidebar, std::optional<Uuid> folderID, QWidget* parent)
    : QWidget(parent), sidebar_(sidebar), folderID_(std::move(folderID)) {
    setObjectName(QStringLiteral("card-list"));
    installAnimationClock();
    layout_ = new Layout(this);
    layout_->setSpacing(static_cast<int>(CardListModel::spacing));
    permission_ = new QWidget(this);
    permission_->setObjectName(QStringLiteral("card-list-permission"));
    auto* permissionLayout = new QVBoxLayout(permission_);
    permissionLayout->setContentsMargins(0, 0, 0, 0);
    // May be null; the slot then stays empty, and rendering checks the pointer again before using
    // it.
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
    if (model_.showsPermissionCard && permissionCard_) sidebar_.renderPermissionCard(*permissionCard_);
    notice_->setVisible(model_.notice.has_value());
    if (model_.notice) notice_->setText(QString::fromStdString(*model_.notice));
    empty_->setVisible(model_.emptyText.has_value());
    if (model_.emptyText) empty_->setText(QString::fromStdString(*model_.emptyText));

    std::vector<std::string> order;
    std::map<std::string, GroupSectionInputs> inputs;
    for (const auto& section : model_.sections) {
        order.push_back(section.group.rawValue());
        inputs.emplace(section.group.rawValue(), GroupSectionInputs{.group = section.group,
                                                                    .documents = section.documents,
                                                                    .applicationWindows = model_.applicationWindows,
                                                                    .inSavedSet = model_.inSavedSet,
                                                                    .selectionVisible = model_.selectionVisible,
                                                                    .compact = compact});
    }
    // A reorder that asked for an animation moves the sections that stay from where they stood.
    std::map<std::string, int> before;
    // This must run while the old order and old places still hold. During an earlier move the tops
    // are the drawn ones, so a second reorder continues from what is on screen.
    const auto seconds = changeAnimation();
    if (order != order_ && seconds && isVisible())
        for (const auto& key : order_)
            if (std::find(order.begin(), order.end(), key) != order.end())
                if (GroupSectionView* view = sections_.find(key); view && view->isVisible())
                    before.emplace(key, view->y());
    // Sections keep their widget while their group keeps a section; the rest go.
    const std::vector<GroupSectionView*> views = sections_.update(
        order,
        [this, &inputs](const std::string& key) {
            GroupSectionView* view = sidebar_.documentSection(inputs.at(key));
            // Changing the parent hides a widget, which is why all sections are shown again at the
            // end of the rendering.
            view->setParent(this);
            return view;
        },
        [this](GroupSectionView* view) {
            layout_->removeWidget(view);
            Sections::dropWidget(view);
        });
    for (std::size_t index = 0; index < views.size(); ++index)
        views[index]->setModel(sidebar_.sectionModel(inputs.at(order[index])));
    // Place the sections in the order of the shown groups, after the fixed items.
    if (order != order_) {
        // The column appends at its end, so all sections are taken out first and then added in
        // order. A new group also changes the key list, so its section enters the column here too.
        for (GroupSectionView* view : views) layout_->removeWidget(view);
        for (GroupSectionView* view : views) layout_->addWidget(view);
        order_ = order;
    }
    for (GroupSectionView* view : views) view->show();
    // Tops are collected only when a duration was given, so the duration is present here.
    if (!before.empty()) moveSections(before, *seconds);
}

// Turns the old tops into offsets from the new places and runs them down to zero. Stopping an
// animation before its end does not emit its finished signal, so the layout is told to stop
// directly; that also clears old offsets before the new places are measured.
void CardListView::moveSections(const std::map<std::string, int>& before, double seconds) {
    if (moveAnimation_) moveAnimation_->stop();
    layout_->stopMoving();
    layout_->activate();  // the new places, now
    std::vector<Layout::Moving> moving;
    for (const auto& [key, top] : before) {
        GroupSectionView* view = sections_.find(key);
        if (!view) continue;
        const int offset = top - view->y();
        // Sections whose place did not change are left out, and with none left no animation
        // starts.
        if (offset != 0) moving.push_back({QPointer<QWidget>(view), offset, 0});
    }
    if (moving.empty()) return;
    layout_->startMoving(std::move(moving));
    auto* animation = new QVariantAnimation(this);
    animation->setStartValue(1.0);
    animation->setEndValue(0.0);
    animation->setDuration(animationMilliseconds(seconds));
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    QObject::connect(animation, &QVariantAnimation::valueChanged, this,
                     [this](const QVariant& value) { layout_->setRemaining(value.toDouble()); });
    QObject::connect(animation, &QAbstractAnimation::finished, this, [this] { layout_->stopMoving(); });
    // The animation deletes itself when it stops, and this guarded pointer then turns null instead
    // of dangling.
    moveAnimation_ = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

bool CardListView::movingSections() const {
    return moveAnimation_ && moveAnimation_->state() == QAbstractAnimation::Running;
}

GroupSectionView* CardListView::section(const DocumentGroup& group) const {
    return sections_.find(group.rawValue());
}

std::vector<GroupSectionView*> CardListView::sections() const {
    return sections_.widgets();
}

}  // namespace zorlan::ui
