// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QSplitter>

namespace tidewell {

// The main window's split between the sidebar (first) and the messages (second). The sidebar keeps its share of the
// width as the window grows and shrinks, and the share the user gives it by dragging; in a narrow window the
// messages come first: the sidebar gives way down to its own minimum before they go below theirs. The messages
// take the second pane's stretch, so that the splitter's own layout passes leave the sidebar the width given here.
class SidebarSplitter : public QSplitter
{
    Q_OBJECT
public:
    explicit SidebarSplitter(QWidget* parent = nullptr);

    // The width below which the messages would no longer read: titles break inside words.
    static constexpr int readableListWidth = 260;

    double sidebarShare() const { return m_share; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void share();

    double m_share = 0.3;
};

} // namespace tidewell
