// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/sidebarsplitter.h"

#include <QResizeEvent>
#include <algorithm>
#include <cmath>

namespace tidewell {

SidebarSplitter::SidebarSplitter(QWidget* parent)
    : QSplitter(Qt::Horizontal, parent)
{
    setObjectName(QStringLiteral("sidebarSplitter"));
    // Only a drag moves the handle on its own; the share follows it.
    connect(this, &QSplitter::splitterMoved, this, [this] {
        const QList<int> widths = sizes();
        const int total = widths.value(0) + widths.value(1);
        if (total > 0)
            m_share = double(widths.value(0)) / total;
    });
}

void SidebarSplitter::resizeEvent(QResizeEvent* event)
{
    QSplitter::resizeEvent(event);
    share();
}

void SidebarSplitter::share()
{
    if (count() != 2)
        return;
    const int total = width() - handleWidth();
    QWidget* sidebar = widget(0);
    QWidget* list = widget(1);
    const int sidebarLeast = std::max(sidebar->minimumWidth(), sidebar->minimumSizeHint().width());
    const int listLeast = std::max({ readableListWidth, list->minimumWidth(), list->minimumSizeHint().width() });
    int side = int(std::lround(m_share * total));
    side = std::max(std::min(side, total - listLeast), sidebarLeast);
    // Also when the panes already have these widths: the splitter's own later passes go by what was set last.
    setSizes({ side, total - side });
}

} // namespace tidewell
