#include "mainwindow/takedesk.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QDockWidget>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QStatusBar>
#include <QTableWidget>
#include <QToolButton>
#include <QToolTip>
#include <algorithm>

#include "dialogs/takehistoryviewer.h"
#include "endpoint/endpoint.h"
#include "mainwindow/fleetlist.h"
#include "mainwindow/groupview.h"
#include "outside/operatorservice.h"
#include "outside/widgets/panel3.h"
#include "outside/widgets/plaintext.h"
#include "profile/settings.h"
#include "tile/endpointtile.h"

namespace {

// When a record's station last sent anything; kept on the record, which outlives its tiles.
const char* const kLastReply = "konvelLastReply";

// Name "A", address "x" and port 7 give "A (x:7)". Port 0 drops the colon part and an empty name
// leaves "x:7" alone. Without an address the result is "unknown", even if there is a name.
QString stationText(const TakeHistory::Station& s) {
    if (s.address.isEmpty())
        return QStringLiteral("unknown");
    const QString where = s.port ? s.address + QLatin1Char(':') + QString::number(s.port) : s.address;
    return s.name.isEmpty() ? where : s.name + QStringLiteral(" (") + where + QLatin1Char(')');
}

bool hasLink(const cEndpoint* r) {
    return r->EndpointMode() != modeDisplay && r->EndpointMode() != modeOndera35;
}

// The tile's state word, said out.
QString stateExplained(const uEndPoint* tile) {
    const cEndpoint* r = tile->Endpoint();
    const qint32 status = r->connstatus();
    const QString word = cEndpoint::stateWord(status);
    QString why;
    switch (status) {
    case 1:
        why = QStringLiteral("the station has answered since the last health check");
        break;
    case 2:
        why = QStringLiteral("the station answered before, then sent nothing for a whole health interval");
        break;
    case 3:
        why = QStringLiteral("the link is open but the station has not answered yet");
        break;
    default:
        why = status < 1 ? QStringLiteral("no link to the station has been made yet") : QStringLiteral("unknown state");
        break;
    }
    QString text = word + QStringLiteral(": ") + why;
    if (status != -1 && status != 0 && tile->State() != 7)
        text += QStringLiteral(" (the link is down now)");
    return text;
}

} // namespace

QString FleetCounts::text() const {
    QString out = QStringLiteral("%1 station%2").arg(stations).arg(stations == 1 ? QString() : QStringLiteral("s"));
    QStringList parts;
    // The words of the tiles' second lines.
    const std::pair<int, QString> items[] = {{answering, cEndpoint::stateWord(1)},
                                             {noResponse, cEndpoint::stateWord(2)},
                                             {waiting, cEndpoint::stateWord(3)},
                                             {notConnected, cEndpoint::stateWord(-1)},
                                             {display, QStringLiteral("display")}};
    for (const auto& [count, name] : items)
        if (count > 0)
            parts << QStringLiteral("%1 %2").arg(count).arg(name);
    if (!parts.isEmpty())
        out += QStringLiteral(": ") + parts.join(QStringLiteral(", "));
    return out;
}

TakeDesk::TakeDesk(const TakeDeskParts& parts, QObject* parent)
    : QObject(parent)
    , m_p(parts) {
    Q_ASSERT(m_p.window && m_p.view && m_p.selection && m_p.pnlSelectItems && m_p.pnlTakeControl);
    m_tracker = new TakeTracker(m_p.view, m_p.context, this);
    connect(m_p.selection, &SelectionController::takeStarting, m_tracker, &TakeTracker::onTakeStarting);
    connect(m_p.selection, &SelectionController::commandGoing, m_tracker, &TakeTracker::onCommandGoing);
    connect(m_p.selection, &SelectionController::takeFinished, m_tracker, &TakeTracker::onTakeFinished);
    // A take note ("nothing was sent") stands until the next take.
    connect(m_p.selection, &SelectionController::takeStarting, this, [this] { m_note.clear(); });
    connect(m_p.selection, &SelectionController::takeFinished, this, [this] { m_note.clear(); });
    connect(m_p.selection, &SelectionController::takeEmpty, this, [this] {
        m_note = QStringLiteral("Nothing is marked: nothing was sent");
        showReport();
    });
    connect(m_tracker, &TakeTracker::changed, this, &TakeDesk::showReport);
    m_changes = new ChangeWatch(m_p.view, m_tracker, this);
    connect(m_changes, &ChangeWatch::changeSeen, this, &TakeDesk::showChanges);
    connect(m_changes, &ChangeWatch::acknowledged, this, &TakeDesk::showChanges);
    // While the commands go out the table waits: its replies then come inside the sends.
    connect(m_p.selection, &SelectionController::takeStarting, this, [this] { m_taking = true; });
    connect(m_p.selection, &SelectionController::takeFinished, this, [this] {
        m_taking = false;
        showReport();
    });
    connect(m_tracker, &TakeTracker::historyFailed, this,
            [](const QString& message) { operatorService().messageBox(message, MsgIcon::Exclamation); });
    connect(m_p.view, &GroupView::tileCreated, this, &TakeDesk::onTileCreated);
    connect(m_p.view, &GroupView::drawingFinished, this, &TakeDesk::showFleet);
    connect(m_p.selection, &SelectionController::unlockedByOperator, this, &TakeDesk::showPasswordNotice);
    // The tiles of a drawing go together; they count no more from now on.
    connect(m_p.view, &GroupView::tilesClearing, this, [this] {
        m_fleetBuckets.clear();
        std::fill(std::begin(m_fleetTally), std::end(m_fleetTally), 0);
        showFleet();
    });

    // The status strip, under the buttons: the take report's summary and the fleet.
    QStatusBar* strip = m_p.window->statusBar();
    strip->setObjectName(QStringLiteral("staTake"));
    strip->setSizeGripEnabled(false);
    m_summary = new QLabel(strip);
    m_summary->setObjectName(QStringLiteral("lblTakeReport"));
    m_summary->setTextFormat(Qt::PlainText); // source names are shown as they are written
    m_details = new QToolButton(strip);
    m_details->setObjectName(QStringLiteral("cmdTakeDetails"));
    m_details->setText(QStringLiteral("Details"));
    m_details->setCheckable(true);
    m_details->setAutoRaise(true);
    m_details->hide();
    m_changeNote = new QLabel(strip);
    m_changeNote->setObjectName(QStringLiteral("lblChangedElsewhere"));
    m_changeNote->setTextFormat(Qt::PlainText);
    m_changeNote->hide();
    strip->addWidget(m_summary);
    strip->addWidget(m_details);
    strip->addWidget(m_changeNote);
    m_fleet = new QToolButton(strip);
    m_fleet->setObjectName(QStringLiteral("cmdFleet"));
    m_fleet->setAutoRaise(true);
    m_fleet->setToolTip(QStringLiteral("Lists the stations that are not answering, and the recent changes made elsewhere"));
    connect(m_fleet, &QToolButton::clicked, this, &TakeDesk::showFleetList);
    strip->addPermanentWidget(m_fleet);
    // The strip has its full height from the first paint on: the fleet's counts (a second after
    // start-up) or the "Details" button (after a take) must not push up the buttons above it.
    m_details->show();
    m_fleet->setText(QStringLiteral("0 stations"));
    m_fleet->show();
    strip->layout()->activate();
    strip->setMinimumHeight(strip->sizeHint().height());
    m_details->hide();
    m_fleet->hide();
    m_fleet->setText(QString());

    // The details of a take, in a dock made with the first take (not at start-up), filled only
    // while it is shown.
    connect(m_details, &QToolButton::toggled, this, [this](bool shown) {
        reportDockMade()->setVisible(shown);
        if (shown) {
            fillReport();
            fitReportDock();
        }
    });

    // The "Take" menu, after "Settings".
    m_menu = new QMenu(QStringLiteral("&Take"), m_p.window);
    m_menu->setObjectName(QStringLiteral("mnuTake"));
    m_menu->setToolTipsVisible(true);
    m_undo = m_menu->addAction(QStringLiteral("&Undo Take"));
    m_undo->setObjectName(QStringLiteral("mnuUndoTake"));
    m_undo->setShortcut(QKeySequence(QStringLiteral("Ctrl+Z")));
    m_undo->setShortcutContext(Qt::WindowShortcut);
    m_history = m_menu->addAction(QStringLiteral("Take &History\u2026"));
    m_history->setObjectName(QStringLiteral("mnuTakeHistory"));
    QMenuBar* bar = m_p.window->menuBar();
    if (m_p.insertBefore)
        bar->insertMenu(m_p.insertBefore->menuAction(), m_menu);
    else
        bar->addMenu(m_menu);
    connect(m_menu, &QMenu::aboutToShow, this, &TakeDesk::refreshUndo);
    connect(m_undo, &QAction::triggered, this, &TakeDesk::undoTake);
    connect(m_history, &QAction::triggered, this, &TakeDesk::showHistory);

    // Any key or mouse input in the window counts as activity.
    qApp->installEventFilter(this);
    m_idle.start();
    m_refresh.setInterval(1000);
    connect(&m_refresh, &QTimer::timeout, this, &TakeDesk::refresh);
    // Counts change with every reply; the list is filled again at most this often for them.
    m_fleetListDue.setSingleShot(true);
    m_fleetListDue.setInterval(100);
    connect(&m_fleetListDue, &QTimer::timeout, this, &TakeDesk::refreshFleetList);
    m_refresh.start();
    refresh();
}

TakeDesk::~TakeDesk() {
    // The filter uses this object's members, so it is taken off the application before they are
    // destroyed.
    qApp->removeEventFilter(this);
}

void TakeDesk::onTileCreated(uEndPoint* tile, bool, int) {
    const QPointer<uEndPoint> guard(tile);
    connect(tile, &uEndPoint::DataRecieved, this, [this, guard](const QString&) {
        if (guard && guard->Endpoint())
            guard->Endpoint()->setProperty(kLastReply, QDateTime::currentDateTimeUtc());
        recount(guard);
    });
    // The strip changes with the tile's second line, in the same pass: on connect, on a reply,
    // and when the health tick turns the answering state.
    connect(tile, &uEndPoint::ConnectionConnected, this, [this, guard] { recount(guard); });
    connect(tile, &uEndPoint::connectedStateChanged, this, [this, guard] { recount(guard); });
    connect(tile, &QObject::destroyed, this, [this, tile] { forget(tile); });
    recount(tile);
    tile->installEventFilter(this);
}

int TakeDesk::fleetBucket(const uEndPoint* tile) {
    const cEndpoint* r = tile ? tile->Endpoint() : nullptr;
    if (!r || r->IPAddress().isEmpty())
        return -1; // a grouping node, no station
    if (!hasLink(r))
        return 4;
    switch (r->connstatus()) {
    case 1:
        return 0;
    case 2:
        return 1;
    case 3:
        return 2;
    default:
        return 3;
    }
}

void TakeDesk::recount(const uEndPoint* tile) {
    if (!tile)
        return;
    const int bucket = fleetBucket(tile);
    const auto it = m_fleetBuckets.find(tile);
    const int was = it == m_fleetBuckets.end() ? -1 : it.value();
    if (was == bucket)
        return;
    if (was >= 0)
        --m_fleetTally[was];
    if (bucket >= 0) {
        ++m_fleetTally[bucket];
        m_fleetBuckets.insert(tile, bucket);
    } else if (it != m_fleetBuckets.end()) {
        m_fleetBuckets.erase(it);
    }
    showFleet();
    // The report's "Reports now" names the same state.
    if (m_table && m_tracker->concerns(tile->Endpoint()))
        showReport();
}

void TakeDesk::forget(const QObject* tile) {
    const auto it = m_fleetBuckets.find(tile);
    if (it == m_fleetBuckets.end())
        return;
    --m_fleetTally[it.value()];
    m_fleetBuckets.erase(it);
    showFleet();
}

FleetCounts TakeDesk::tally() const {
    FleetCounts c;
    c.answering = m_fleetTally[0];
    c.noResponse = m_fleetTally[1];
    c.waiting = m_fleetTally[2];
    c.notConnected = m_fleetTally[3];
    c.display = m_fleetTally[4];
    c.stations = c.answering + c.noResponse + c.waiting + c.notConnected + c.display;
    return c;
}

void TakeDesk::showFleet() {
    const FleetCounts counts = tally();
    // A group still drawn in slices would be counted as if it were whole: the strip waits.
    const bool whole = !m_p.view->drawingPending();
    const QString text = whole && counts.stations > 0 ? counts.text() : QString();
    if (m_fleet->text() != text) {
        m_fleet->setText(text);
        // The open list agrees with the counts, not a second behind them.
        if (m_fleetList && m_fleetList->isVisible() && !m_fleetListDue.isActive())
            m_fleetListDue.start();
    }
    m_fleet->setVisible(whole && counts.stations > 0);
}

void TakeDesk::refreshFleetList() {
    m_fleetListDue.stop(); // filled now: a refill the counts asked for is served
    if (m_fleetList && m_fleetList->isVisible() && m_p.view && !m_p.view->drawingPending())
        m_fleetList->setEntries(notAnswering());
}

QString TakeDesk::replyAge(const cEndpoint* record) const {
    // Kept in UTC: local time costs a look at the zone file, once per reply of every station.
    const QDateTime lastUtc = record->property(kLastReply).toDateTime();
    if (!lastUtc.isValid())
        return QStringLiteral("no reply yet");
    const qint64 seconds = lastUtc.secsTo(QDateTime::currentDateTimeUtc());
    const QDateTime last = lastUtc.toLocalTime();
    const QString when = last.toString(QStringLiteral("HH:mm:ss"));
    if (seconds < 60)
        return QStringLiteral("last reply %1 s ago (%2)").arg(seconds).arg(when);
    if (seconds < 3600)
        return QStringLiteral("last reply %1 min ago (%2)").arg(seconds / 60).arg(when);
    return QStringLiteral("last reply at %1").arg(last.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

bool TakeDesk::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
        if (auto* widget = qobject_cast<QWidget*>(watched); widget && widget->window() == m_p.window)
            m_idle.restart();
        break;
    case QEvent::ToolTip: {
        // The tile's own tooltip, with the age of its station's last reply.
        auto* widget = qobject_cast<QWidget*>(watched);
        uEndPoint* tile = nullptr;
        for (QObject* o = watched; o && !tile; o = o->parent())
            tile = qobject_cast<uEndPoint*>(o);
        if (!widget || !tile || !tile->Endpoint() || !hasLink(tile->Endpoint()))
            break;
        // Both lines as plain text: the tile's own tip is already in that form.
        const QString own = widget->toolTip();
        QString lines = stateExplained(tile) + QLatin1Char('\n') + replyAge(tile->Endpoint());
        if (tile->hasChangeBadge())
            lines += QLatin1Char('\n') + tile->accessibleDescription();
        const QString age = plainToolTip(lines);
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), own.isEmpty() ? age : own + age, widget);
        return true;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

QDockWidget* TakeDesk::reportDockMade() {
    if (m_dock)
        return m_dock;
    m_dock = new QDockWidget(QStringLiteral("Take Report"), m_p.window);
    m_dock->setObjectName(QStringLiteral("dockTakeReport"));
    m_dock->setAllowedAreas(Qt::BottomDockWidgetArea | Qt::TopDockWidgetArea);
    m_table = new QTableWidget(0, kReportColumns, m_dock);
    m_table->setObjectName(QStringLiteral("tblTakeReport"));
    m_table->setHorizontalHeaderLabels(
        {QStringLiteral("Destination"), QStringLiteral("Address"), QStringLiteral("Outcome"),
         QStringLiteral("Before the take"), QStringLiteral("Sent"), QStringLiteral("Reports now")});
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_dock->setWidget(m_table);
    m_dock->hide(); // hidden before it joins the shown window, which would show it
    m_p.window->addDockWidget(Qt::BottomDockWidgetArea, m_dock);
    // Tied to the desk, which goes before the window: closing the window hides the dock.
    connect(m_dock, &QDockWidget::visibilityChanged, this, [this](bool visible) {
        if (!m_p.window->isMinimized())
            m_details->setChecked(visible);
        if (visible)
            fillReport();
    });
    return m_dock;
}

void TakeDesk::fitReportDock() {
    if (!m_dock || !m_table || !m_dock->isVisible() || m_dock->isFloating())
        return;
    // As tall as its rows (a few at most), never more than a quarter of the window: the table
    // scrolls beyond that, and the operator may drag the dock taller.
    constexpr int kRowsShown = 6;
    const int rows = std::clamp(m_table->rowCount(), 1, kRowsShown);
    const int rowHeight = m_table->verticalHeader()->defaultSectionSize();
    const int table = m_table->horizontalHeader()->sizeHint().height() + rows * rowHeight +
                      2 * m_table->frameWidth() + m_table->horizontalScrollBar()->sizeHint().height();
    const int title = std::max(0, m_dock->sizeHint().height() - m_table->sizeHint().height());
    const int wanted = std::min(table + title, m_p.window->height() / 4);
    m_p.window->resizeDocks({m_dock}, {wanted}, Qt::Vertical);
}

void TakeDesk::showReport() {
    // Every confirmation of a take of thousands comes here. What is final is shown at once; until
    // then the strip and the table follow once per turn of the event loop, and the table only
    // while it is shown, only its changed rows, and not while the commands still go out (their
    // replies come inside the sends). The undo state changes when the take begins or ends.
    const bool has = m_tracker->hasTake();
    m_details->setVisible(has);
    const QString undoState =
        has ? m_tracker->take().id + (m_tracker->settled() ? QStringLiteral("/settled") : QString())
            : QString();
    if (undoState != m_undoState) {
        m_undoState = undoState;
        refreshUndo();
    }
    if (!has || m_tracker->settled()) {
        flushReport();
        return;
    }
    if (m_flushPending)
        return;
    m_flushPending = true;
    QTimer::singleShot(0, this, [this] {
        m_flushPending = false;
        flushReport();
    });
}

void TakeDesk::flushReport() {
    m_summary->setText(m_note.isEmpty() ? m_tracker->summary() : m_note);
    if (!m_tracker->hasTake() && !m_table)
        return; // nothing to list, and no list made yet
    reportDockMade();
    if (!m_dock->isVisible())
        m_tableStale = true;
    else if (!m_taking)
        fillReport();
}

QTableWidget* TakeDesk::reportTable() {
    if (m_table && !m_taking && (m_tableStale || m_flushPending))
        fillReport();
    return m_table;
}

void TakeDesk::fillReport() {
    if (!m_table)
        return;
    const bool has = m_tracker->hasTake();
    const TakeHistory::Take& take = m_tracker->take();
    const int rows = has ? int(take.destinations.size() + take.cannotUndo.size() + take.leftAlone.size()) : 0;
    const bool whole = m_tableStale || m_shownTake != (has ? take.id : QString()) ||
                       m_table->rowCount() != rows || m_shownOutcomes.size() != take.destinations.size();
    auto set = [this](int r, int c, const QString& text) {
        auto* item = m_table->item(r, c);
        if (!item) {
            item = new QTableWidgetItem;
            m_table->setItem(r, c, item);
        }
        if (item->text() != text)
            item->setText(text);
    };
    // The columns a destination's row changes in: its outcome, what it was sent, what it reports.
    auto followRow = [&](size_t i) {
        const TakeHistory::Destination& d = take.destinations[i];
        QString now = m_tracker->reportsNow(i);
        if (!whole && m_shownOutcomes[i] == d.outcome && m_shownNow[i] == now)
            return;
        const int row = int(i);
        set(row, 2, TakeHistory::outcomeText(d.outcome));
        set(row, 4,
            d.outcome == TakeHistory::Outcome::NotSent ? QStringLiteral("\u2014") : stationText(d.target));
        set(row, 5, now);
        m_shownOutcomes[i] = d.outcome;
        m_shownNow[i] = std::move(now);
    };
    if (!whole) {
        for (size_t i = 0; i < take.destinations.size(); ++i)
            followRow(i);
        return;
    }
    m_tableStale = false;
    m_shownTake = has ? take.id : QString();
    m_shownOutcomes.assign(has ? take.destinations.size() : 0, TakeHistory::Outcome::Waiting);
    m_shownNow.assign(m_shownOutcomes.size(), QString());
    m_table->setUpdatesEnabled(false);
    m_table->setRowCount(rows);
    int row = 0;
    if (has) {
        for (const TakeHistory::Destination& d : take.destinations) {
            set(row, 0, d.station.name);
            set(row, 1,
                d.station.port ? d.station.address + QLatin1Char(':') + QString::number(d.station.port)
                               : d.station.address);
            set(row, 3, stationText(d.before));
            followRow(size_t(row));
            ++row;
        }
        for (const QString& name : take.cannotUndo) {
            set(row, 0, name);
            set(row, 1, QString());
            set(row, 2, QStringLiteral("cannot be put back"));
            set(row, 3, QString());
            set(row, 4, QStringLiteral("\u2014"));
            set(row, 5, QString());
            ++row;
        }
        for (const TakeHistory::LeftAlone& l : take.leftAlone) {
            set(row, 0, l.name);
            set(row, 1, QString());
            set(row, 2, TakeHistory::leftAloneText(l));
            set(row, 3, QString());
            set(row, 4, QStringLiteral("\u2014"));
            set(row, 5, QString());
            ++row;
        }
    }
    m_table->resizeColumnsToContents();
    // Room for any outcome word, so later changes of a row need no new measure of them all.
    int outcomeWidth = m_table->columnWidth(2);
    const QFontMetrics metrics(m_table->font());
    for (auto o :
         {TakeHistory::Outcome::Waiting, TakeHistory::Outcome::Confirmed, TakeHistory::Outcome::Diverged,
          TakeHistory::Outcome::NoAnswer, TakeHistory::Outcome::NotSent, TakeHistory::Outcome::Superseded})
        outcomeWidth = std::max(outcomeWidth, metrics.horizontalAdvance(TakeHistory::outcomeText(o)) + 16);
    m_table->setColumnWidth(2, outcomeWidth);
    m_table->setUpdatesEnabled(true);
}

QStringList TakeDesk::notAnswering() const {
    QStringList out;
    GroupView* view = m_p.view;
    auto add = [&](const uEndPoint* tile) {
        const cEndpoint* r = tile ? tile->Endpoint() : nullptr;
        if (!r || r->IPAddress().isEmpty() || !hasLink(r) || r->connstatus() == 1)
            return;
        out << QStringLiteral("%1 \u2014 %2, %3").arg(r->endpointName(), cEndpoint::stateWord(r->connstatus()), replyAge(r));
    };
    for (int i = 1; i <= view->highestSourceIndex(); ++i)
        add(view->sourceTile(i));
    for (int n = 2; n <= view->highestDestinationIndex(); ++n)
        add(view->destinationTile(n));
    return out;
}

void TakeDesk::showFleetList() {
    if (m_p.view)
        m_p.view->finishDrawing();
    // A list the operator can scroll and filter, whatever the count.
    if (m_fleetList)
        m_fleetList->close();
    m_fleetList = new FleetList(m_fleet);
    m_fleetList->setEntries(notAnswering());
    m_fleetList->setChanges(m_changes->recent(), m_changes->unacknowledged());
    connect(m_fleetList, &FleetList::acknowledgeRequested, m_changes, &ChangeWatch::acknowledgeAll);
    m_fleetList->popUp(m_fleet);
}

void TakeDesk::showChanges() {
    // The latest change whose badge stands.
    const ExternalChange* latest = nullptr;
    for (const ExternalChange& c : m_changes->recent())
        if (m_changes->flagged(c.record)) {
            latest = &c;
            break;
        }
    if (latest)
        m_changeNote->setText(latest->text());
    m_changeNote->setVisible(latest != nullptr);
    if (m_fleetList)
        m_fleetList->setChanges(m_changes->recent(), m_changes->unacknowledged());
}

void TakeDesk::refresh() {
    showFleet();
    // An open list says what the stations say now (the reply ages too), not what they said when
    // it opened.
    refreshFleetList();
    refreshRelock();
    refreshUndo();
}

void TakeDesk::refreshUndo() {
    QString why;
    bool can = m_tracker->canUndo(m_p.context ? m_p.context().groupIndex : 0, &why);
    if (can && !m_p.pnlTakeControl->isEnabled()) {
        can = false;
        why = QStringLiteral("Unlock \u201cTake Control\u201d with \u201cSelect Items\u201d first");
    }
    m_undo->setEnabled(can);
    m_undo->setToolTip(plainToolTip(why)); // a group's name is shown as it is written
}

void TakeDesk::undoTake() {
    if (m_p.view)
        m_p.view->finishDrawing();
    refreshUndo();
    if (!m_undo->isEnabled())
        return;
    QStringList cannot;
    std::vector<TakeHistory::LeftAlone> leftAlone;
    const std::vector<RouteBack> plan = m_tracker->undoPlan(cannot, &leftAlone);
    m_p.selection->routeBack(plan, cannot, leftAlone);
}

void TakeDesk::showNote(const QString& note) {
    m_note = note;
    showReport();
}

void TakeDesk::showHistory() {
    auto* viewer = new TakeHistoryViewer(TakeHistory::defaultFiles(QDate::currentDate()), m_p.window);
    // The viewer is not modal and frees itself when closed. If it is still open at the end, its
    // parent window deletes it.
    viewer->setAttribute(Qt::WA_DeleteOnClose);
    viewer->show();
}

// Returns -1 when no relock is pending: no settings, a limit of 0 or less, or nothing unlocked,
// which includes a take in progress. Otherwise it gives the seconds left, with 0 meaning due now.
// A limit of 120 after 90500 ms gives 120 - 90 = 30.
int TakeDesk::secondsUntilRelock() const {
    const cSettings* settings = m_p.settings ? m_p.settings() : nullptr;
    const int after = settings ? settings->RelockAfterSeconds() : 0;
    if (after <= 0 || !m_p.selection->isUnlocked())
        return -1;
    // The lower bound matters because refreshRelock() tests for exactly 0. After a late tick, 130
    // idle seconds against a limit of 120 would give -10 and the relock would be missed.
    return int(qMax<qint64>(0, after - m_idle.elapsed() / 1000));
}

void TakeDesk::refreshRelock() {
    const int left = secondsUntilRelock();
    // Happens once per unlock: after relock() the selection is no longer unlocked, so the next
    // tick gets -1.
    if (left == 0) {
        const cSettings* settings = m_p.settings ? m_p.settings() : nullptr;
        m_p.selection->relock(QStringLiteral("no input for %1 seconds").arg(settings ? settings->RelockAfterSeconds() : 0));
    }
    const bool show = left > 0 && left <= kCountdownSeconds;
    if (show) {
        m_p.pnlTakeControl->setCaption(QStringLiteral("Take Control (%1 s)").arg(left));
        // Remembers that the caption was changed, so the plain text is written back once when the
        // countdown ends, whether by new input, a take or the relock, and not on every tick.
        m_countdownShown = true;
    } else if (m_countdownShown) {
        m_p.pnlTakeControl->setCaption(QStringLiteral("Take Control"));
        m_countdownShown = false;
    }
}

// The installation's default password is printed in its documentation: a profile still on it is
// as good as unlocked for anyone. Said at each such unlock, for as long as the unlock lasts.
void TakeDesk::showPasswordNotice() {
    const cSettings* settings = m_p.settings ? m_p.settings() : nullptr;
    bool haveDefault = false;
    const QString installationDefault = cSettings::InstallationDefaultPassword(haveDefault);
    const bool onDefault = settings && haveDefault && settings->Password() == installationDefault;
    if (!onDefault) {
        if (m_passwordNotice)
            m_passwordNotice->hide();
        return;
    }
    if (!m_passwordNotice) {
        m_passwordNotice = new QLabel(m_p.window->statusBar());
        m_passwordNotice->setObjectName(QStringLiteral("lblDefaultPassword"));
        m_passwordNotice->setTextFormat(Qt::PlainText);
        m_passwordNotice->setText(
            QStringLiteral("This profile still uses the installation's default password: "
                           "change it with Settings > Edit Settings"));
        m_p.window->statusBar()->addWidget(m_passwordNotice);
        connect(&m_refresh, &QTimer::timeout, m_passwordNotice, [this] {
            if (!m_p.selection->unlocked())
                m_passwordNotice->hide();
        });
    }
    m_passwordNotice->show();
}
