// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/sortbutton.h"

#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>

// Declares the sidebar widget that combines a tree view, a model, a sort button and a signal
// asking for settings, and lets callers reach the view, the model and the sort button. The pane
// holds the application state by reference, so that state must outlive the pane. The timer is
// owned by value. The clear-history confirmation is held through a QPointer, which turns null once
// that dialog is destroyed.
class QTreeView;

class QMenu;

namespace tidewell {

class AppListModel;
class AppState;
class ListProjection;

// The sidebar: its header (title, the application ordering, settings) and the list of applications, whose single
// selection is the state's selected application both ways.
class AppListPane : public QWidget
{
    Q_OBJECT
public:
    // Static accessors for the pane's user-visible strings. clearHistoryTitle builds its title
    // from the name it is given.
    struct Texts
    {
        static QString title();
        static QString sortMenu();
        static QString sortPicker();
        static QString settings();
        static QString clearHistory();
        static QString clearHistoryTitle(const QString& name);
        static QString clearHistoryMessage();
        static QString cancel();
        static QString muteNotifications();
        static QString muteForOneHour();
        static QString muteForEightHours();
        static QString muteUntilTomorrowMorning();
        static QString muteUntilTurnedBackOn();
        static QString unmuteNotifications();
    };

    AppListPane(AppState& state, ListProjection& projection, QWidget* parent = nullptr);

    QTreeView* view() const { return m_view; }
    AppListModel* model() const { return m_model; }
    SortButton* sortButton() const { return m_sort; }

signals:
    void settingsRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showSelection();
    void selectRow(const QModelIndex& index);
    void showContextMenu(const QModelIndex& index, const QPoint& at);
    void addMuteActions(QMenu* menu, qint64 applicationId);
    void confirmClear(qint64 applicationId, const QString& name);

    AppState& m_state;
    AppListModel* m_model;
    QTreeView* m_view;
    SortButton* m_sort;
    QTimer m_clock; // keeps the relative times current
    bool m_showingSelection = false;
    QPointer<QMessageBox> m_clearConfirmation;
};

} // namespace tidewell
