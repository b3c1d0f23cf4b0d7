/*
 * Turns clicks on tiles and panels into Selected and Highlit marks on the endpoint records, and
 * those marks into connect commands. A source click selects one source and shows which
 * destinations already take it; destination clicks then mark the others. "Select Items" enables
 * "Take Control", and a take first asks the destinations, then sends only if none refused. Undo
 * and salvo recall share that ask-then-send order through takeEach, but bring their own sources
 * instead of reading the marks. The enabled state of the "Take Control" panel is the lock for all
 * three, so it is switched off while one of them runs.
 */
#include "mainwindow/selection.h"

#include <QWidget>
#include <vector>

#include "endpoint/endpoint.h"
#include "link/endpointlink.h"
#include "mainwindow/groupview.h"
#include "mainwindow/keyboardnav.h"
#include "outside/operatorservice.h"
#include "outside/widgets/panel3.h"
#include "profile/settings.h"
#include "support/debuglog.h"
#include "tile/endpointtile.h"

namespace {

// "Start <name>" now, "Finish <name>" on every way out.
class LoggedUnit {
public:
    explicit LoggedUnit(const char* name)
        : m_name(QLatin1String(name)) {
        DebugPrint(QLatin1String("Start ") + m_name, dbmNormal, qnIndent);
    }
    // Running in the destructor keeps the log's outdent paired with the constructor's indent, also
    // after an early return.
    ~LoggedUnit() { DebugPrint(QLatin1String("Finish ") + m_name, dbmNormal, qnOutdent); }
    LoggedUnit(const LoggedUnit&) = delete;
    LoggedUnit& operator=(const LoggedUnit&) = delete;

private:
    QString m_name;
};

// Sets a click guard for the lifetime of a handler, also when the handler is left early.
class GuardScope {
public:
    explicit GuardScope(bool& flag)
        : m_flag(flag) {
        m_flag = true;
    }
    // Clears the flag instead of restoring an earlier value, so a handler must test the flag
    // before it builds a GuardScope; a nested one would release the outer guard too soon.
    ~GuardScope() { m_flag = false; }
    GuardScope(const GuardScope&) = delete;
    GuardScope& operator=(const GuardScope&) = delete;

private:
    bool& m_flag;
};

// Takes part in "Take Control": marked or already taking the chosen source, and not a display.
bool takesPart(const cEndpoint* r) {
    // Selected counts as well as Highlit, so a destination already on the chosen source is
    // commanded again. A null record takes no part.
    return r && (r->Highlit() || r->Selected()) && r->EndpointMode() != modeDisplay;
}

} // namespace

// The view and the four panels are required. The settings callback and the owner are not asserted,
// and the callback is tested before each use. m_view turns null when the view is destroyed, which
// is why the loops test it on every step.
SelectionController::SelectionController(const SelectionControls& controls, QObject* parent)
    : QObject(parent)
    , m_c(controls)
    , m_view(controls.view) {
    Q_ASSERT(m_c.view && m_c.pnlSelectItems && m_c.pnlTakeControl && m_c.pnlSourceCaption &&
             m_c.pnlDestinationsCaption);
    connect(m_c.view, &GroupView::tileCreated, this, &SelectionController::onTileCreated);
    connect(m_c.pnlSourceCaption, &uPanel3::Click, this, &SelectionController::pnlSourceCaption_Click);
    connect(m_c.pnlDestinationsCaption, &uPanel3::Click, this,
            &SelectionController::pnlDestinationsCaption_Click);
    connect(m_c.pnlSelectItems, &uPanel3::Click, this, &SelectionController::pnlSelectItems_Click);
    connect(m_c.pnlTakeControl, &uPanel3::Click, this, &SelectionController::pnlTakeControl_Click);
}

SelectionController::~SelectionController() = default;

void SelectionController::onTileCreated(uEndPoint* tile, bool isSource, int index) {
    const QPointer<uEndPoint> guard(tile);
    // A number is acted on only while it still holds this tile: a redraw renumbers.
    if (isSource) {
        // The number is captured when the tile is created. If tile A was made as source 3 and a
        // redraw gives 3 to tile B, a late click from A fails the comparison and is dropped.
        connect(tile, &uEndPoint::Click, this, [this, guard, index] {
            if (guard && m_view && m_view->sourceTile(index) == guard)
                sourceTileClick(index);
        });
    } else {
        connect(tile, &uEndPoint::Click, this, [this, guard, index] {
            if (guard && m_view && m_view->destinationTile(index) == guard)
                destinationTileClick(index);
        });
        // The received text is ignored; the handler reads the destination's record instead.
        connect(tile, &uEndPoint::DataRecieved, this, [this, guard, index](const QString&) {
            if (guard && m_view && m_view->destinationTile(index) == guard)
                destinationDataRecieved(index);
        });
    }
}

// Gives null for a missing view, a missing tile and a tile without a record alike, so callers need
// only one test.
cEndpoint* SelectionController::sourceRecord(int i) const {
    const uEndPoint* tile = m_view ? m_view->sourceTile(i) : nullptr;
    return tile ? tile->Endpoint() : nullptr;
}

cEndpoint* SelectionController::destinationRecord(int n) const {
    const uEndPoint* tile = m_view ? m_view->destinationTile(n) : nullptr;
    return tile ? tile->Endpoint() : nullptr;
}

void SelectionController::finishViewDrawing() {
    if (m_view)
        m_view->finishDrawing();
}

bool SelectionController::anySourceSelected() const {
    for (int i = 1; m_view && i <= m_view->highestSourceIndex(); ++i) {
        const cEndpoint* r = sourceRecord(i);
        if (r && r->Selected())
            return true;
    }
    return false;
}

// Leaves at most one source selected: the others are cleared before the clicked one is set.
// Destinations are then compared with the new source.
void SelectionController::sourceTileClick(int b) {
    finishViewDrawing();
    // A click that arrives while an earlier source click is still being handled is dropped, so two
    // passes cannot mix their marks.
    if (m_sourceClickGuard)
        return;
    GuardScope guard(m_sourceClickGuard);
    LoggedUnit unit("ctlSource_Click");

    // A QPointer, because the setters below may set off work that destroys the record; it is
    // tested again after each of them.
    const QPointer<cEndpoint> chosen = sourceRecord(b);
    if (!chosen)
        return;
    for (int i = 1; m_view && i <= m_view->highestSourceIndex(); ++i) {
        if (i == b)
            continue;
        if (cEndpoint* r = sourceRecord(i))
            r->setSelected(false);
    }
    if (!chosen)
        return;
    chosen->setSelected(true);
    if (!chosen)
        return;

    // Copied out, so the loop below does not depend on the source record staying alive.
    const QString address = chosen->IPAddress();
    const qint32 port = chosen->IPPort();
    for (int n = 2; m_view && n <= m_view->highestDestinationIndex(); ++n) {
        const QPointer<cEndpoint> r = destinationRecord(n);
        if (!r)
            continue;
        // Selected on a destination means it is connected to the chosen source. With destinations
        // 2 to 4 and only 3 connected, 3 becomes Selected and loses its pending mark, while 2 and
        // 4 become not Selected.
        r->setSelected(r->IsConnectedToEndpoint(address, port));
        if (r && r->Selected())
            r->setHighlit(false);
    }
}

void SelectionController::destinationTileClick(int n) {
    finishViewDrawing();
    // Without a chosen source there is nothing to mark a destination for, so the click has no
    // effect.
    if (!anySourceSelected())
        return;
    if (m_destinationClickGuard)
        return;
    GuardScope guard(m_destinationClickGuard);
    LoggedUnit unit("ctlEndPoint_Click");

    const QPointer<uEndPoint> tile = m_view ? m_view->destinationTile(n) : nullptr;
    if (!tile)
        return;
    // A destination already taking the chosen source cannot be marked or unmarked.
    if (cEndpoint* r = tile->Endpoint(); r && !r->Selected())
        r->setHighlit(!r->Highlit());
    // The tile is tested again because changing the mark may have replaced it. The refresh also
    // runs when the mark was left alone.
    if (tile)
        tile->UpdateConnectedState();
}

// Keeps a destination's Selected in step with its latest report: it is set when the station now
// takes the chosen source and cleared when it has moved away. With no source selected, nothing
// changes.
void SelectionController::destinationDataRecieved(int n) {
    for (int i = 1; m_view && i <= m_view->highestSourceIndex(); ++i) {
        const cEndpoint* source = sourceRecord(i);
        if (!source || !source->Selected())
            continue;
        const QString address = source->IPAddress();
        const qint32 port = source->IPPort();
        const QPointer<cEndpoint> r = destinationRecord(n);
        if (!r)
            continue;
        // A station's mark is its own report's; the records do not pass it on to other stations.
        r->setSelected(r->IsConnectedToEndpoint(address, port));
    }
}

// Resets the whole choice: the source, the destinations shown as taking it, and the pending marks.
void SelectionController::pnlSourceCaption_Click() {
    finishViewDrawing();
    LoggedUnit unit("pnlSourceCaption_Click");
    for (int i = 1; m_view && i <= m_view->highestSourceIndex(); ++i) {
        if (cEndpoint* r = sourceRecord(i))
            r->setSelected(false);
    }
    for (int n = 2; m_view && n <= m_view->highestDestinationIndex(); ++n) {
        const QPointer<uEndPoint> tile = m_view->destinationTile(n);
        if (!tile)
            continue;
        if (const QPointer<cEndpoint> r = tile->Endpoint()) {
            r->setSelected(false);
            // Tested again, since clearing Selected may already have destroyed the record.
            if (r)
                r->setHighlit(false);
        }
        if (tile)
            tile->UpdateConnectedState();
    }
}

// Clears only the pending marks. The source stays chosen and Selected destinations stay Selected,
// so a take after this still commands those.
void SelectionController::pnlDestinationsCaption_Click() {
    finishViewDrawing();
    LoggedUnit unit("pnlDestinationsCaption_Click");
    for (int n = 2; m_view && n <= m_view->highestDestinationIndex(); ++n) {
        if (cEndpoint* r = destinationRecord(n))
            r->setHighlit(false);
    }
}

void SelectionController::pnlSelectItems_Click() {
    LoggedUnit unit("pnlSelectItems_Click");
    uPanel3* selectItems = m_c.pnlSelectItems;
    uPanel3* takeControl = m_c.pnlTakeControl;
    // The panel latches, so its state is already the new one here: 0 means it was just released,
    // which locks at once and needs no password.
    if (selectItems->PressedState() == 0) {
        takeControl->setEnabled(false);
        return;
    }

    const cSettings* settings = m_c.settings ? m_c.settings() : nullptr;
    if (!settings) {
        // Without the profile's settings the password is unknown: stay locked.
        selectItems->setPressedState(0);
        return;
    }
    if (!settings->FileSound()) {
        // The password in the file could not be read: no password, default or empty, may unlock.
        selectItems->setPressedState(0);
        operatorService().messageBox(QStringLiteral("\"Take Control\" stays locked: the settings file '") +
                                         settings->IniFile() + QStringLiteral("' could not be read (") +
                                         settings->FileProblem() +
                                         QStringLiteral("). Correct it, then choose \"Reload Settings\"."),
                                     MsgIcon::Exclamation);
        return;
    }
    // A copy, so the comparison below does not depend on the settings object still being there
    // after the dialog.
    const QString password = settings->Password();
    // An empty password from a file that was read properly means no password is wanted: unlock
    // without asking.
    if (password.isEmpty()) {
        takeControl->setEnabled(true);
        emit unlockedByOperator();
        return;
    }

    InputRequest request;
    request.prompt = QStringLiteral("Please enter the unlock Password:");
    request.title = QStringLiteral("Input password");
    request.defaultText = QString();
    request.maxLength = kPasswordMaxLength;
    request.passwordChar = QStringLiteral("*");
    request.modal = true;
    request.owner = m_c.owner;
    QString entered;
    // A true result means the operator cancelled; the entry counts only when it is false.
    const bool cancelled = operatorService().inputBox(request, entered);
    if (cancelled) {
        selectItems->setPressedState(0);
        return;
    }
    // The comparison is exact, including upper and lower case. As after a cancel, the latch is
    // released, so the next press starts a fresh attempt.
    if (entered != password) {
        selectItems->setPressedState(0);
        operatorService().messageBox(QStringLiteral("Password has been entered incorrectly"),
                                     MsgIcon::Exclamation);
        return;
    }
    takeControl->setEnabled(true);
    emit unlockedByOperator();
}

void SelectionController::pnlTakeControl_Click() {
    finishViewDrawing();
    LoggedUnit unit("pnlTakeControl_Click");
    const FocusReturn focus({m_c.pnlTakeControl, m_c.pnlSelectItems});
    // With both panels disabled, events run during the sends cannot start a second take; routeBack
    // and recallSalvo also return while "Take Control" is disabled.
    m_c.pnlSelectItems->setEnabled(false);
    m_c.pnlTakeControl->setEnabled(false);

    // The chosen source, copied: a redraw during the sends below must not matter.
    QString address;
    qint32 mode = 0;
    qint32 port = 0;
    TakeAttempt attempt;
    for (int i = 1; m_view && i <= m_view->highestSourceIndex(); ++i) {
        const cEndpoint* r = sourceRecord(i);
        if (r && r->Selected()) {
            address = r->IPAddress();
            mode = r->EndpointMode();
            port = r->IPPort();
            attempt.sourceName = r->endpointName();
            break;
        }
    }
    attempt.sourceAddress = address;
    attempt.sourcePort = port;
    attempt.sourceMode = mode;

    // Every taking part destination is asked, even after a refusal. The refusals are shown in
    // one message once all have been asked: a take refused by hundreds is one box, not hundreds.
    struct Asked {
        int number;
        QPointer<uEndPoint> tile;
        // An index of its own is needed because targets also holds marked displays, which are
        // never asked. With display 2 and stations 3 and 4 marked, asked[0] is station 3 and its
        // target is 1.
        size_t target; // its entry in attempt.targets
    };
    std::vector<Asked> asked;
    bool ok = true;
    RefusalGathering refusals;
    for (int j = 2; m_view && j <= m_view->highestDestinationIndex(); ++j) {
        const QPointer<uEndPoint> tile = m_view->destinationTile(j);
        if (!tile)
            continue;
        cEndpoint* r = tile->Endpoint();
        // A marked display is reported, never commanded; a display over others only groups them.
        if (r && r->Highlit() && r->EndpointMode() == modeDisplay && r->NumberChildEndPoints() == 0)
            attempt.targets.push_back(describeTarget(tile, j, r, attempt));
        // Displays fail this test, so one recorded just above is not added twice, and its sent
        // stays false.
        if (!takesPart(r))
            continue;
        attempt.targets.push_back(describeTarget(tile, j, r, attempt));
        asked.push_back({j, tile, attempt.targets.size() - 1});
        // One refusal is enough to stop everything: if one of ten destinations refuses, none of
        // the ten gets a command.
        if (!tile->checkConnectionAvailability(address, mode))
            ok = false;
    }
    attempt.refused = !ok;
    refusals.show();

    // Also reached when only displays were marked. The buttons are restored as after a real take,
    // but takeEmpty is emitted in place of takeFinished, so listeners get no attempt.
    if (asked.empty()) {
        // Nothing marked and nothing on the chosen source: no take happened.
        DebugPrint(QStringLiteral("Take Control: nothing is marked; nothing was sent"), dbmNormal);
        restoreButtonsAfterTake();
        emit takeEmpty();
        return;
    }

    // The tiles asked are the ones commanded, decided before any mark is cleared: a parent's
    // cleared mark spreads to its subtree, which must still be re-routed with it.
    if (ok) {
        emit takeStarting(attempt);
        const EndpointLink::TakeSendPace pace;
        // A tile replaced by a redraw is on its way out: it gets nothing more.
        auto live = [this](const Asked& a) {
            return m_view && a.tile && m_view->destinationTile(a.number) == a.tile;
        };
        for (const Asked& a : asked) {
            if (!live(a))
                continue;
            const QPointer<cEndpoint> r = a.tile->Endpoint();
            if (!r)
                continue;
            r->setHighlit(false);
            // Checked after each step that can run other code: clearing the mark, the commandGoing
            // listeners and the send itself. Any of them may lead to a redraw that replaces the
            // tile.
            if (!live(a))
                continue;
            emit commandGoing(a.tile);
            if (!live(a))
                continue;
            attempt.targets[a.target].sent = a.tile->connectToNewAddress(address, mode, port);
            if (live(a))
                a.tile->UpdateConnectedState();
        }
    } else {
        DebugPrint(QStringLiteral("Take Control: a destination refused the source; nothing was sent"),
                   dbmNormal);
    }
    // The buttons are restored before the signal, so listeners of takeFinished see the final lock
    // state. The signal also follows a refusal, with refused set and every sent false.
    restoreButtonsAfterTake();
    emit takeFinished(attempt);
}

// Takes a snapshot before any command, so the report and the history keep the old route even if
// the record changes or goes away. The sent flag stays false until a command goes out.
TakeTarget SelectionController::describeTarget(uEndPoint* tile, int number, cEndpoint* r,
                                               const TakeAttempt& attempt) {
    TakeTarget t;
    t.tile = tile;
    t.number = number;
    t.record = r;
    if (r) {
        t.name = r->endpointName();
        t.address = r->IPAddress();
        t.port = r->IPPort();
        t.mode = r->EndpointMode();
        t.beforeAddress = r->SourceName();
        t.beforePort = r->SourcePort();
    }
    t.targetName = attempt.sourceName;
    t.targetAddress = attempt.sourceAddress;
    t.targetPort = attempt.sourcePort;
    t.targetMode = attempt.sourceMode;
    return t;
}

void SelectionController::routeBack(const std::vector<RouteBack>& items, const QStringList& cannotUndo,
                                    const std::vector<TakeHistory::LeftAlone>& leftAlone) {
    if (!m_c.pnlTakeControl->isEnabled())
        return; // the same unlock as "Take Control"
    TakeAttempt attempt;
    attempt.undo = true;
    attempt.cannotUndo = cannotUndo;
    attempt.leftAlone = leftAlone;
    takeEach(attempt, items);
}

void SelectionController::recallSalvo(const QString& salvo, const std::vector<RouteBack>& items) {
    if (!m_c.pnlTakeControl->isEnabled())
        return; // the same unlock as "Take Control"
    LoggedUnit unit("recallSalvo");
    TakeAttempt attempt;
    attempt.salvo = salvo;
    takeEach(attempt, items);
    // takeEach fills in the attempt through its reference, so the outcome can be read here.
    if (attempt.refused)
        DebugPrint(QStringLiteral("Salvo recall: a destination refused its source; nothing was sent"), dbmNormal);
}

// Neither reads nor clears the operator's marks: the items alone decide who is asked. If no item
// is usable, nothing is sent, yet takeStarting and takeFinished are still emitted with no targets.
void SelectionController::takeEach(TakeAttempt& attempt, const std::vector<RouteBack>& items) {
    finishViewDrawing();
    const FocusReturn focus({m_c.pnlTakeControl, m_c.pnlSelectItems});
    m_c.pnlSelectItems->setEnabled(false);
    m_c.pnlTakeControl->setEnabled(false);

    // These point into the caller's vector, which must stay unchanged until this method returns.
    std::vector<const RouteBack*> asked;
    bool ok = true;
    RefusalGathering refusals;
    for (const RouteBack& item : items) {
        // An item whose tile is gone or has another number now is left out completely: not asked,
        // not sent and not among the targets.
        if (!item.tile || !m_view || m_view->destinationTile(item.number) != item.tile)
            continue;
        // Carries this item's source into describeTarget, which reads the target fields from an
        // attempt. The shared attempt's own source fields stay empty, as there is no single
        // source.
        TakeAttempt own;
        own.sourceName = item.sourceName;
        own.sourceAddress = item.sourceAddress;
        own.sourcePort = item.sourcePort;
        own.sourceMode = item.sourceMode;
        attempt.targets.push_back(describeTarget(item.tile, item.number, item.tile->Endpoint(), own));
        asked.push_back(&item);
        if (!item.tile->checkConnectionAvailability(item.sourceAddress, item.sourceMode))
            ok = false;
    }
    attempt.refused = !ok;
    refusals.show();
    if (ok) {
        emit takeStarting(attempt);
        const EndpointLink::TakeSendPace pace;
        for (size_t k = 0; k < asked.size(); ++k) { // asked and the targets go together
            const RouteBack* item = asked[k];
            if (!item->tile || !m_view || m_view->destinationTile(item->number) != item->tile)
                continue;
            const QPointer<uEndPoint> tile = item->tile;
            emit commandGoing(tile);
            if (!tile)
                continue;
            const bool sent = tile->connectToNewAddress(item->sourceAddress, item->sourceMode, item->sourcePort);
            // A display is never reported as sent, whatever the call returned.
            if (attempt.targets[k].mode != modeDisplay)
                attempt.targets[k].sent = sent;
            if (tile)
                tile->UpdateConnectedState();
        }
    }
    restoreButtonsAfterTake();
    emit takeFinished(attempt);
}

// Stricter than unlocked(): while a take runs, both panels are disabled and this is false, but
// unlocked() is still true because "Select Items" stays pressed.
bool SelectionController::isUnlocked() const {
    return m_c.pnlSelectItems->isEnabled() && m_c.pnlSelectItems->PressedState() != 0 &&
           m_c.pnlTakeControl->isEnabled();
}

void SelectionController::relock(const QString& reason) {
    // Read before the panels change, so the log names a reason only when an unlock really ended.
    const bool wasUnlocked = unlocked();
    m_c.pnlTakeControl->setEnabled(false);
    if (m_c.pnlSelectItems->PressedState() != 0)
        m_c.pnlSelectItems->setPressedState(0);
    if (wasUnlocked)
        DebugPrint(QStringLiteral("Take Control locked again: ") + reason, dbmNormal);
}

bool SelectionController::unlocked() const {
    return m_c.pnlTakeControl->isEnabled() || m_c.pnlSelectItems->PressedState() != 0;
}

void SelectionController::restoreButtonsAfterTake() {
    const cSettings* settings = m_c.settings ? m_c.settings() : nullptr;
    // Without settings the safer way: a new unlock is needed.
    const bool closeAfterTake = settings ? settings->CloseControlAfterTake() : true;
    // The take left both panels disabled. Closing enables only "Select Items" and releases it, so
    // "Take Control" stays locked until the next unlock; otherwise both are enabled and the latch
    // stays pressed for another take.
    if (closeAfterTake) {
        m_c.pnlSelectItems->setEnabled(true);
        if (m_c.pnlSelectItems->PressedState() != 0)
            m_c.pnlSelectItems->setPressedState(0);
    } else {
        m_c.pnlSelectItems->setEnabled(true);
        m_c.pnlTakeControl->setEnabled(true);
    }
}
