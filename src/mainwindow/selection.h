#pragma once
// Choosing a source, marking destinations, the "Select Items" unlock and "Take Control".
//
// The marks live on the endpoint records (Selected, Highlit); this controller only turns the
// operator's clicks into mark changes and routing commands. Sends on a tile's link run pending
// events, so a group may be drawn again in the middle of any loop here: every loop re-reads the
// tile arrays on each step and skips tiles that are gone.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "general/takehistory.h"

class GroupView;
class QWidget;
class cEndpoint;
class cSettings;
class uEndPoint;
class uPanel3;

// One destination of a take as "Take Control" (or an undo) met it.
struct TakeTarget {
    QPointer<uEndPoint> tile;
    int number = 0;
    QPointer<cEndpoint> record;
    QString name;
    QString address;
    qint32 port = 0;
    qint32 mode = 0;
    // The source the station last reported before the take; empty address: none reported.
    QString beforeAddress;
    qint32 beforePort = 0;
    // What it was sent: the chosen source (an undo: its own previous source).
    QString targetName;
    QString targetAddress;
    qint32 targetPort = 0;
    qint32 targetMode = 0;
    bool sent = false; // the connect command went out on its link
};

// A finished "Take Control" or undo, for the take report and the history.
struct TakeAttempt {
    bool undo = false;
    QString salvo; // a salvo's recall: its name
    bool refused = false;
    QString sourceName;
    QString sourceAddress;
    qint32 sourcePort = 0;
    qint32 sourceMode = 0;
    std::vector<TakeTarget> targets; // in tile order
    QStringList cannotUndo;          // an undo's destinations that could not be put back
    std::vector<TakeHistory::LeftAlone> leftAlone; // an undo's destinations moved since the take
};

// A destination sent a source of its own: an undo's previous source, a salvo's route.
struct RouteBack {
    QPointer<uEndPoint> tile;
    int number = 0;
    QString sourceName;
    QString sourceAddress;
    qint32 sourcePort = 0;
    qint32 sourceMode = 0;
};

struct SelectionControls {
    GroupView* view = nullptr;
    uPanel3* pnlSelectItems = nullptr; // latching
    uPanel3* pnlTakeControl = nullptr; // push
    uPanel3* pnlSourceCaption = nullptr;
    uPanel3* pnlDestinationsCaption = nullptr;
    QWidget* owner = nullptr; // owns the password dialog
    // The profile's settings as they are now ("Reload Settings" replaces them); may return nullptr.
    std::function<cSettings*()> settings;
};

class SelectionController : public QObject {
    Q_OBJECT
public:
    // Connects the four panels and every tile the view creates from now on.
    explicit SelectionController(const SelectionControls& controls, QObject* parent = nullptr);
    ~SelectionController() override;

    static constexpr int kPasswordMaxLength = 255;

    // Operator events, by tile number (sources 1.., destinations 2..).
    void sourceTileClick(int b);
    void destinationTileClick(int n);
    void destinationDataRecieved(int n);
    void pnlSourceCaption_Click();
    void pnlDestinationsCaption_Click();
    void pnlSelectItems_Click();
    void pnlTakeControl_Click();
    // "Undo Take": asks each destination about its own previous source and, when none refuses,
    // sends each its command; the unlock and the buttons behave as for "Take Control".
    void routeBack(const std::vector<RouteBack>& items, const QStringList& cannotUndo,
                   const std::vector<TakeHistory::LeftAlone>& leftAlone = {});
    // A salvo's recall: each destination its own source, asked and sent as an undo is.
    void recallSalvo(const QString& salvo, const std::vector<RouteBack>& items);

    // Unlocked and not taking: "Take Control" can be pressed now.
    bool isUnlocked() const;

    // Ends an unlock in force: "Take Control" disabled, "Select Items" released, so the next
    // Take needs the password again. The reason goes to the debug log. Used when the password
    // changes and when control has been left unused.
    void relock(const QString& reason);
    // True while "Take Control" is unlocked.
    bool unlocked() const;

signals:
    // Just before the commands go out (replies may arrive while they do), and when all is done.
    void takeStarting(const TakeAttempt& attempt);
    void takeFinished(const TakeAttempt& attempt);
    // "Select Items" has just unlocked "Take Control".
    void unlockedByOperator();
    // Just before a destination's connect command is written: what it reports from now on
    // answers this command.
    void commandGoing(uEndPoint* tile);
    // "Take Control" found nothing to command: nothing was sent, no take happened.
    void takeEmpty();

private:
    void onTileCreated(uEndPoint* tile, bool isSource, int index);
    cEndpoint* sourceRecord(int i) const;
    cEndpoint* destinationRecord(int n) const;
    bool anySourceSelected() const;
    void restoreButtonsAfterTake();
    // A group drawn in slices is made whole before anything acts on its tiles.
    void finishViewDrawing();
    // Asks every item about its own source and, when none refuses, sends each its command.
    void takeEach(TakeAttempt& attempt, const std::vector<RouteBack>& items);
    static TakeTarget describeTarget(uEndPoint* tile, int number, cEndpoint* r, const TakeAttempt& attempt);

    SelectionControls m_c;
    QPointer<GroupView> m_view;
    bool m_sourceClickGuard = false;
    bool m_destinationClickGuard = false;
};
