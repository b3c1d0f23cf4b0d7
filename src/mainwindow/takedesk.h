#pragma once
// What the main window offers around "Take Control" beyond its buttons: the take report in the
// status strip (details in a dock the operator can hide), the "Take" menu (undo, history), the
// relock after inactivity, and the fleet's counts with the tiles' reply ages.

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <vector>

#include "mainwindow/changewatch.h"
#include "mainwindow/fleetlist.h"
#include "mainwindow/takereport.h"

class QAction;
class QDockWidget;
class QLabel;
class QMainWindow;
class QMenu;
class QTableWidget;
class QToolButton;
class cSettings;
class uPanel3;

struct TakeDeskParts {
    QMainWindow* window = nullptr;
    GroupView* view = nullptr;
    SelectionController* selection = nullptr;
    uPanel3* pnlSelectItems = nullptr;
    uPanel3* pnlTakeControl = nullptr;
    QMenu* insertBefore = nullptr; // the "Take" menu goes before this one
    std::function<cSettings*()> settings;
    std::function<TakeContext()> context;
};

// Counts of a group's stations by state.
struct FleetCounts {
    int stations = 0;
    int answering = 0;
    int noResponse = 0;
    int waiting = 0; // linked, no reply yet
    int notConnected = 0;
    int display = 0;
    // "22 stations: 18 Connected, 2 No Response, 1 Not Connected, 1 display": the tiles' words.
    QString text() const;
};

class TakeDesk : public QObject {
    Q_OBJECT
public:
    explicit TakeDesk(const TakeDeskParts& parts, QObject* parent = nullptr);
    ~TakeDesk() override;

    TakeTracker* tracker() const { return m_tracker; }
    ChangeWatch* changes() const { return m_changes; }
    // The strip's line about the latest change made elsewhere, shown while any is not acknowledged.
    QLabel* changeNote() const { return m_changeNote; }
    QAction* mnuUndoTake() const { return m_undo; }
    QAction* mnuTakeHistory() const { return m_history; }
    QMenu* takeMenu() const { return m_menu; }
    QLabel* reportSummary() const { return m_summary; }
    // The take's details; made with the first take, null before. Filled while the dock is shown;
    // asked for while it is hidden, it is brought up to date first.
    QTableWidget* reportTable();
    QDockWidget* reportDock() const { return m_dock; }
    QToolButton* fleetButton() const { return m_fleet; }
    // The line shown on an unlock while the profile's password is the installation's default;
    // null until the first unlock that needs it.
    QLabel* passwordNotice() const { return m_passwordNotice; }
    // The list of stations not answering while it is open, else null.
    FleetList* fleetList() const { return m_fleetList; }

    // The stations that are not answering, each with the time of its last reply.
    QStringList notAnswering() const;
    // Seconds until the relock, or -1 when none is due.
    int secondsUntilRelock() const;
    // Runs the periodic refresh now (the fleet, the countdown, the undo state).
    void refresh();

    void undoTake();
    void showHistory();
    // Shown in place of the take's summary until the next take ("nothing was sent").
    void showNote(const QString& note);

    static constexpr int kCountdownSeconds = 30;
    static constexpr int kReportColumns = 6;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onTileCreated(uEndPoint* tile, bool isSource, int index);
    void showReport();
    void flushReport(); // the strip, and the table while it is shown
    void fillReport();  // the rows that changed since the last fill, or all of them
    QDockWidget* reportDockMade();
    // Gives the shown dock the height of its rows (a few), not a share of the window.
    void fitReportDock();
    void refreshUndo();
    void refreshRelock();
    void showFleetList();
    // The open list of stations not answering, filled again from the tiles.
    void refreshFleetList();
    void showChanges();
    QString replyAge(const cEndpoint* record) const;
    void showPasswordNotice();
    // The fleet's counts, kept per tile as its state changes.
    static int fleetBucket(const uEndPoint* tile);
    void recount(const uEndPoint* tile);
    void forget(const QObject* tile);
    FleetCounts tally() const;
    void showFleet();

    TakeDeskParts m_p;
    TakeTracker* m_tracker = nullptr;
    ChangeWatch* m_changes = nullptr;
    QLabel* m_summary = nullptr;
    QLabel* m_changeNote = nullptr;
    QToolButton* m_details = nullptr;
    QToolButton* m_fleet = nullptr;
    QLabel* m_passwordNotice = nullptr;
    QPointer<FleetList> m_fleetList;
    QDockWidget* m_dock = nullptr;
    QTableWidget* m_table = nullptr;
    bool m_tableStale = true;
    bool m_flushPending = false;
    bool m_taking = false;                             // a take's commands are going out
    QString m_shownTake;                               // the take the table shows
    std::vector<TakeHistory::Outcome> m_shownOutcomes; // what each row shows
    std::vector<QString> m_shownNow;                   // each row's "Reports now"
    QString m_undoState; // the take and whether it settled, at the last undo refresh
    QMenu* m_menu = nullptr;
    QAction* m_undo = nullptr;
    QAction* m_history = nullptr;
    QTimer m_refresh;
    QTimer m_fleetListDue; // the open list follows a change of the counts within this
    QElapsedTimer m_idle;
    bool m_countdownShown = false;
    QString m_note; // shown in place of the summary until the next take
    QHash<const QObject*, int> m_fleetBuckets; // by tile
    int m_fleetTally[5] = {};
};
