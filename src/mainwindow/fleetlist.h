#pragma once
// The list of the group's stations that are not answering, opened from the fleet's counts in the
// status strip: a popup with a filter box over a scrollable list. A menu of thousands of entries
// ran off the screen; this shows any count, and a model of plain strings keeps it quick to open.
// Its second view lists the recent changes made elsewhere, with the button that acknowledges them.

#include <QFrame>
#include <QStringList>
#include <deque>

#include "mainwindow/changewatch.h"

class QLabel;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class QLineEdit;
class QListView;
class QSortFilterProxyModel;
class QStringListModel;

class FleetList : public QFrame {
    Q_OBJECT
public:
    explicit FleetList(QWidget* parent = nullptr);

    // The entries, one a station; an empty list says every station answers. Called again while
    // the list is open, it keeps the scroll position and the chosen station.
    void setEntries(const QStringList& entries);
    // Shown above (or else below) the anchor, within its screen.
    void popUp(QWidget* anchor);

    QLineEdit* filterBox() const { return m_filter; }
    QListView* list() const { return m_list; }
    // The entries the filter lets through, in order.
    QStringList shownEntries() const;

    // "Recent changes": newest first, one row each (time, destination, from, to).
    void setChanges(const std::deque<ExternalChange>& changes, int unacknowledged);
    void showChanges(); // brings that view up
    QTabWidget* views() const { return m_views; }
    QTreeWidget* changesList() const { return m_changes; }
    QPushButton* acknowledgeButton() const { return m_acknowledge; }
    QLabel* changesNote() const { return m_changesNote; }

    static constexpr int kWidth = 520;
    static constexpr int kHeight = 360;

signals:
    // "Acknowledge changes" was pressed.
    void acknowledgeRequested();

private:
    void refreshCount();

    QLineEdit* m_filter = nullptr;
    QListView* m_list = nullptr;
    QLabel* m_count = nullptr;
    QStringListModel* m_model = nullptr;
    QSortFilterProxyModel* m_proxy = nullptr;
    int m_total = 0;
    QTabWidget* m_views = nullptr;
    QTreeWidget* m_changes = nullptr;
    QPushButton* m_acknowledge = nullptr;
    QLabel* m_changesNote = nullptr;
};
