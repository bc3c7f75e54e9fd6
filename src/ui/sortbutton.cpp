// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/sortbutton.h"

#include "ui/icons.h"

#include <QActionGroup>
#include <QMenu>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>

namespace tidewell {

namespace {

// Draws a choice's icon after its text instead of in its check's place. The styles show a checked choice with an
// icon as that icon framed, and one without as a radio mark, so two sort menus, one with icons and one without,
// looked unlike each other; this way every choice shows the radio mark.
class TrailingIconStyle : public QProxyStyle
{
public:
    // Menu items with an icon are drawn in two passes: the base style draws a copy whose icon is
    // cleared, so the check column shows the plain radio mark, and then the icon is painted by
    // hand at the item's trailing end. Every other element, and any item without an icon, goes to
    // the base style unchanged.
    void drawControl(
        ControlElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const override
    {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (element != CE_MenuItem || !item || item->icon.isNull()) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        QStyleOptionMenuItem withoutIcon = *item;
        withoutIcon.icon = QIcon();
        QProxyStyle::drawControl(element, &withoutIcon, painter, widget);
        // The icon takes a small-icon square, centred on the item and ending one spacing short of
        // its right edge. For example, with an item ending at x 200, spacing 6 and extent 16, the
        // square spans x 179 to 194.
        const int extent = pixelMetric(PM_SmallIconSize, option, widget);
        QRect place(0, 0, extent, extent);
        place.moveCenter(item->rect.center());
        place.moveRight(item->rect.right() - spacing(option, widget));
        // A disabled item takes the disabled mode even when it is selected.
        QIcon::Mode mode = QIcon::Normal;
        if (!(item->state & State_Enabled))
            mode = QIcon::Disabled;
        else if (item->state & State_Selected)
            mode = QIcon::Selected;
        // visualRect mirrors the square inside the item in a right-to-left menu, so the icon stays
        // at the trailing end there too.
        item->icon.paint(painter, visualRect(item->direction, item->rect, place), Qt::AlignCenter, mode);
    }

    // Widens each item with an icon by the icon's extent plus a spacing on each side, the room
    // drawControl paints into. An extent of 16 and a spacing of 6 add 28 px.
    QSize sizeFromContents(
        ContentsType type, const QStyleOption* option, const QSize& size, const QWidget* widget) const override
    {
        QSize result = QProxyStyle::sizeFromContents(type, option, size, widget);
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (type == CT_MenuItem && item && !item->icon.isNull())
            result.rwidth() += pixelMetric(PM_SmallIconSize, option, widget) + 2 * spacing(option, widget);
        return result;
    }

private:
    int spacing(const QStyleOption* option, const QWidget* widget) const
    {
        // The spacing never falls below 6 px, whatever smaller value the style reports.
        return std::max(6, pixelMetric(PM_LayoutHorizontalSpacing, option, widget));
    }
};

} // namespace

SortButton::SortButton(const QString& title, const QString& picker, QWidget* parent)
    : QToolButton(parent)
{
    auto* menu = new QMenu(title, this);
    // QWidget::setStyle does not take ownership, so the style is parented to the menu and is
    // deleted with it.
    auto* style = new TrailingIconStyle;
    style->setParent(menu);
    menu->setStyle(style);
    menu->addSection(picker);
    // The group is exclusive by default, so checking one choice unchecks the others.
    m_group = new QActionGroup(menu);
    setMenu(menu);
    setPopupMode(QToolButton::InstantPopup);
    setIcon(Icons::symbol(QStringLiteral("arrow.up.arrow.down")));
    setToolTip(title);
    setAccessibleName(title);
}

void SortButton::addChoice(const QIcon& icon, const QString& text)
{
    QAction* choice = menu()->addAction(icon, text);
    choice->setCheckable(true);
    // The index is read before the choice joins the group. The first choice added therefore emits
    // 0, the second 1, and so on.
    const qsizetype index = m_group->actions().size();
    m_group->addAction(choice);
    connect(choice, &QAction::triggered, this, [this, index] { emit chosen(index); });
}

void SortButton::setCurrent(qsizetype index)
{
    // Checks only the choice at `index`; a negative or too large index leaves every choice
    // unchecked.
    const QList<QAction*> choices = m_group->actions();
    for (qsizetype i = 0; i < choices.size(); ++i)
        choices[i]->setChecked(i == index);
}

} // namespace tidewell
