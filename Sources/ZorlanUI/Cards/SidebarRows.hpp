#pragma once

#include <QAbstractButton>
#include <QIcon>

#include <functional>
#include <string>

#include "Zorlan/Controls/CardControls.hpp"

class QBoxLayout;

namespace zorlan::ui {

class PictureView;
class TextBlock;

// What the two action rows share: a plain button whose hover fill shows only while it can be pressed and whose
// label turns secondary when it is disabled.
class SidebarRowButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit SidebarRowButton(QWidget* parent = nullptr);
    bool hovered() const { return hovered_; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    virtual void refresh() = 0;

    Paint background_;

private:
    bool hovered_ = false;
};

// The Finder button: Finder's icon with the word under it (compact) or beside it.
class FinderRow final : public SidebarRowButton {
    Q_OBJECT

public:
    FinderRow(bool compact, std::function<void()> action, const QIcon& icon, QWidget* parent = nullptr);

private:
    void refresh() override;
    bool compact_;
    PictureView* icon_ = nullptr;
    TextBlock* title_ = nullptr;
};

// A text-and-symbol action button; its title wraps onto a second line and the row grows with it.
class SidebarActionRow final : public SidebarRowButton {
    Q_OBJECT

public:
    SidebarActionRow(const std::string& title, const std::string& symbol, std::function<void()> action,
                     QWidget* parent = nullptr);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

private:
    void refresh() override;
    std::string title_;
    PictureView* symbol_ = nullptr;
    TextBlock* text_ = nullptr;
};

}  // namespace zorlan::ui
