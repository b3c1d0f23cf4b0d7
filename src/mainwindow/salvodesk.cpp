/*
 * Saves the source each destination now reports as a named salvo, and later turns a saved salvo
 * back into one combined take. Reports are judged in reportOf, which saveSalvo uses to collect
 * routes and preview uses to compare them with a salvo; recall passes the rows worth sending to
 * the selection controller. Each change to the salvo file reads it afresh through loadForChange,
 * alters the list and writes it whole through store, then emits salvosChanged. SalvoWindow shows
 * its own copy of that list and redraws the preview on reloads, tracker changes, unlocking and a
 * one-second timer. Routes are kept by name, so names used twice in a group are left out rather
 * than guessed at.
 */
#include "mainwindow/salvodesk.h"

#include <QAbstractItemView>
#include <QAction>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QSet>
#include <QTableWidget>
#include <QVBoxLayout>

#include "endpoint/endpoint.h"
#include "mainwindow/groupview.h"
#include "mainwindow/takedesk.h"
#include "outside/operatorservice.h"
#include "outside/wholefile.h"
#include "outside/widgets/panel3.h"
#include "outside/widgets/plaintext.h"
#include "support/debuglog.h"
#include "tile/endpointtile.h"

namespace {

// The record's count of source reports when its link last came up: only later ones say where
// the station is now.
const char* const kReportsAtLink = "konvelSalvoReportsAtLink";

// Accepts null, so callers can pass a tile's record unchecked. A record without an address or in
// another mode is neither saved nor looked up as a destination of a recall.
bool commandable(const cEndpoint* r) {
    if (!r || r->IPAddress().isEmpty())
        return false;
    const qint32 mode = r->EndpointMode();
    return mode == modeOnderaNet35 || mode == modeRAZSplitMaster || mode == modeRAZSplitSlave;
}

// Whether the destination's last report names this source. A text station names a port only for
// a split-master source, so for any other its address alone decides.
bool reportsSource(const cEndpoint& d, const cEndpoint& s) {
    // The address must match in every case, but letter case is ignored because host names may be
    // written either way.
    if (d.SourceName().compare(s.IPAddress(), Qt::CaseInsensitive) != 0)
        return false;
    if (d.EndpointMode() == modeOnderaNet35 && s.EndpointMode() != modeRAZSplitMaster)
        return true;
    // A reported port of 0 fits every source at the address, so two sources sharing one address
    // can both match; reportOf counts the matches for that reason.
    return d.SourcePort() == 0 || d.SourcePort() == s.IPPort();
}

QString quoted(const QString& name) {
    return QStringLiteral("\u201c") + name + QStringLiteral("\u201d");
}

// Names used once, with their tile numbers; a name used twice maps to 0.
struct Names {
    // 0 can mark a repeated name because real tile numbers start at 1 for sources and 2 for
    // destinations.
    QHash<QString, int> numbers;
    // Adding "Cam" as 3 stores 3, adding it again as 5 turns the entry to 0, and a third time
    // leaves it at 0. The entry stays in the map, so a repeated name can still be told from an
    // absent one.
    void add(const QString& name, int number) {
        const auto it = numbers.find(name);
        if (it == numbers.end())
            numbers.insert(name, number);
        else
            it.value() = 0;
    }
};

} // namespace

SalvoDesk::SalvoDesk(const SalvoDeskParts& parts, QObject* parent)
    : QObject(parent)
    , m_p(parts) {
    // The callables file and context are not asserted: load and currentGroup check them and answer
    // with a problem text or an empty group.
    Q_ASSERT(m_p.window && m_p.view && m_p.selection && m_p.desk);
    QMenu* menu = m_p.desk->takeMenu();
    m_save = menu->addAction(QStringLiteral("Save &Salvo\u2026"));
    m_save->setObjectName(QStringLiteral("mnuSaveSalvo"));
    m_save->setToolTip(QStringLiteral("Keeps what the marked destinations (or, with none marked, all of the "
                                      "group's) report now as a salvo"));
    m_list = menu->addAction(QStringLiteral("&Salvos\u2026"));
    m_list->setObjectName(QStringLiteral("mnuSalvos"));
    m_list->setToolTip(QStringLiteral("Lists the profile's salvos, previews and recalls them"));
    connect(m_save, &QAction::triggered, this, &SalvoDesk::saveSalvo);
    connect(m_list, &QAction::triggered, this, &SalvoDesk::showSalvos);
    // Only tiles created after this connection get the mark that reportOf needs, so the desk has
    // to exist before the group's tiles are made.
    connect(m_p.view, &GroupView::tileCreated, this, &SalvoDesk::onTileCreated);
}

SalvoDesk::~SalvoDesk() {
    // The window's parent is the main window, not this desk. Without the delete it could outlive
    // the desk while its timer goes on calling it through m_desk.
    delete m_window;
}

void SalvoDesk::onTileCreated(uEndPoint* tile, bool isSource, int) {
    // Only destinations have their reported source judged, so source tiles need no mark.
    if (isSource)
        return;
    const QPointer<uEndPoint> guard(tile);
    connect(tile, &uEndPoint::ConnectionConnected, this, [guard] {
        // Each new connection overwrites the mark. With 12 reports counted at link-up, reportOf
        // trusts nothing while the count is still 12 and accepts the source name once it reads 13.
        if (guard && guard->Endpoint())
            guard->Endpoint()->setProperty(kReportsAtLink, guard->Endpoint()->SourceReports());
    });
}

QString SalvoDesk::currentGroup() const {
    // An empty result stands for no group shown; saveSalvo stops on it.
    return m_p.context ? m_p.context().group : QString();
}

// Works down from the least to the most certain: no usable station, link not up, no report since
// link-up, no source, and only then a search among the group's sources. The first three returns
// leave kind at its default and only fill in the text for display.
SalvoDesk::Report SalvoDesk::reportOf(const uEndPoint* tile) const {
    Report out;
    const cEndpoint* r = tile ? tile->Endpoint() : nullptr;
    if (!r || !commandable(r)) {
        out.text = QStringLiteral("\u2014");
        return out;
    }
    // The tile's state and the record's status must both say so before the source name is looked
    // at, as the record may still hold a name from an earlier connection.
    if (tile->State() != 7 || r->connstatus() != 1) {
        out.text = cEndpoint::stateWord(r->connstatus());
        return out;
    }
    const QVariant mark = r->property(kReportsAtLink);
    // An invalid mark means no connection was seen for this record, which is treated like a count
    // that has not moved: the name held may be out of date.
    if (!mark.isValid() || r->SourceReports() == mark.toUInt()) {
        out.text = QStringLiteral("no report of its source since its link came up");
        return out;
    }
    const QString address = r->SourceName();
    // The literal text is something a station can report in place of an address; without this test
    // it would be shown as a source outside the group.
    if (address.isEmpty() || address == QLatin1String("No Conn found")) {
        out.kind = Report::Kind::NoSource;
        out.text = QStringLiteral("no source");
        return out;
    }
    const cEndpoint* named = nullptr;
    int matches = 0;
    for (int i = 1; i <= m_p.view->highestSourceIndex(); ++i) {
        const uEndPoint* s = m_p.view->sourceTile(i);
        const cEndpoint* source = s ? s->Endpoint() : nullptr;
        // The loop goes on after the first match because the total decides the outcome: exactly
        // one match names a source, while two or more leave the report ambiguous.
        if (source && reportsSource(*r, *source) && ++matches == 1)
            named = source;
    }
    if (matches == 1) {
        out.kind = Report::Kind::Source;
        // The pointer is the group's own record, not a copy, which lets preview compare it by
        // identity. Use it at once and do not keep it across event processing.
        out.source = named;
        out.text = named->endpointName();
        return out;
    }
    out.kind = Report::Kind::Elsewhere;
    if (matches > 1) {
        // Naming one of them would be a guess: the report tells them apart by nothing.
        out.text = address + QStringLiteral(" (several sources of this group there)");
        return out;
    }
    // A text station's port is left out here, as its reports are told apart by address.
    const bool portSaid = r->SourcePort() && r->EndpointMode() != modeOnderaNet35;
    out.text = (portSaid ? address + QLatin1Char(':') + QString::number(r->SourcePort()) : address) +
               QStringLiteral(" (not a source of this group)");
    return out;
}

Salvos::ReadResult SalvoDesk::load() const {
    const QString path = m_p.file ? m_p.file() : QString();
    // Having no profile is reported in the same form as a failed read, so callers have one failure
    // path and one problem text to show.
    if (path.isEmpty()) {
        Salvos::ReadResult none;
        none.problem = QStringLiteral("no profile is loaded");
        return none;
    }
    return Salvos::read(path);
}

// Call this after any dialog and just before altering the list, so that what is written back
// includes salvos other operators stored in the meantime. The text in doing starts a sentence,
// such as "Renaming the salvo", and is followed by "was not done".
bool SalvoDesk::loadForChange(Salvos::ReadResult& current, const QString& doing) const {
    current = load();
    if (current.ok)
        return true;
    // Another hand's file that cannot be read is never written over: its salvos would be lost.
    const QString text = QStringLiteral("The salvos could not be read: ") + current.problem +
                         QStringLiteral(".\n") + doing +
                         QStringLiteral(" was not done, so that the file is not written over. Mend or "
                                        "remove the file, then try again.");
    DebugPrint(QStringLiteral("Salvos: ") + doing + QStringLiteral(" not done: ") + current.problem,
               dbmNormal);
    operatorService().messageBox(text, MsgIcon::Exclamation);
    return false;
}

bool SalvoDesk::store(const std::vector<Salvos::Salvo>& salvos, const QString& doing) const {
    // The file callable is used unchecked here: a successful loadForChange must come first, as
    // that shows it is set and gave a path.
    const QString path = m_p.file();
    QString reason;
    // The whole list replaces the file's content, so salvos must hold every entry that is to
    // remain, not just the changed one.
    if (Salvos::write(path, salvos, &reason))
        return true;
    DebugPrint(QStringLiteral("Salvos: '") + path + QStringLiteral("' not written: ") + reason, dbmNormal);
    operatorService().messageBox(WholeFile::failureMessage(path, reason) + QStringLiteral("\n") + doing +
                                     QStringLiteral(" was not done; the file is as it was."),
                                 MsgIcon::Exclamation);
    return false;
}

// Returns the trimmed name, or an empty string with the reason in why, which must not be null.
// Trimming comes first, so a name of blanks alone counts as empty.
QString SalvoDesk::validName(const QString& group, const QString& entered,
                             const std::vector<Salvos::Salvo>& salvos, QString* why) const {
    const QString name = entered.trimmed();
    if (name.isEmpty()) {
        *why = QStringLiteral("A salvo needs a name.");
        return QString();
    }
    // The group is part of the search, so the clash is looked for within this group only.
    if (Salvos::find(salvos, group, name) >= 0) {
        *why = QStringLiteral(
                   "Group %1 already has a salvo named %2: choose another name, or delete that one first.")
                   .arg(quoted(group), quoted(name));
        return QString();
    }
    return name;
}

// Gathers the routes twice, before and after the name is typed: first to avoid asking for a name
// when nothing can be saved, then to store what is true at the end. The file is read only after
// that, and nothing is changed until the name has passed validName.
void SalvoDesk::saveSalvo() {
    if (m_p.view)
        m_p.view->finishDrawing();
    const QString group = currentGroup();
    if (group.isEmpty()) {
        operatorService().messageBox(
            QStringLiteral("No group is shown: there is nothing to save as a salvo."), MsgIcon::Exclamation);
        return;
    }
    // What the chosen destinations report now: the routes to keep, and why each other is left out.
    struct Gathered {
        std::vector<Salvos::Route> routes;
        QStringList leftOut;
        QString which; // "3 marked destinations", "the whole group (4 destinations)"
    };
    // Leaves the desk and the file untouched, which is why it can be run a second time after the
    // dialog.
    const auto gather = [this] {
        GroupView* view = m_p.view;
        // The destinations the operator marked (not those merely on the chosen source), or every
        // one of the group's when none is marked.
        std::vector<const uEndPoint*> tiles;
        bool anyMarked = false;
        Names names;
        // The first pass covers all commandable destinations, marked or not, because the second
        // needs the final anyMarked. It also lets a marked destination be refused when an unmarked
        // one shares its name: a recall could not tell them apart.
        for (int n = 2; n <= view->highestDestinationIndex(); ++n) {
            const uEndPoint* tile = view->destinationTile(n);
            const cEndpoint* r = tile ? tile->Endpoint() : nullptr;
            if (!commandable(r))
                continue;
            names.add(r->endpointName(), n);
            anyMarked = anyMarked || r->Highlit();
        }
        for (int n = 2; n <= view->highestDestinationIndex(); ++n) {
            const uEndPoint* tile = view->destinationTile(n);
            const cEndpoint* r = tile ? tile->Endpoint() : nullptr;
            // With four commandable destinations of which two are marked, two are taken; with none
            // marked, all four are.
            if (commandable(r) && (!anyMarked || r->Highlit()))
                tiles.push_back(tile);
        }
        Gathered g;
        for (const uEndPoint* tile : tiles) {
            const cEndpoint* r = tile->Endpoint();
            const QString name = r->endpointName();
            // Every chosen name was added in the first pass, so 0 here can only mean that it was
            // used more than once.
            if (names.numbers.value(name) == 0) {
                g.leftOut << name + QStringLiteral(": another destination of the group has the same name");
                continue;
            }
            const Report report = reportOf(tile);
            switch (report.kind) {
            case Report::Kind::Source:
                // The route holds names, not addresses or tile numbers; preview looks both names
                // up again in the group at recall time.
                g.routes.push_back({name, report.source->endpointName()});
                break;
            case Report::Kind::NoSource:
                g.leftOut << name + QStringLiteral(": reports no source");
                break;
            case Report::Kind::Elsewhere:
                g.leftOut << name + QStringLiteral(": reports ") + report.text;
                break;
            case Report::Kind::Unknown:
                g.leftOut << name + QStringLiteral(": ") + report.text;
                break;
            }
        }
        const QString plural = tiles.size() == 1 ? QString() : QStringLiteral("s");
        // The count is of the destinations chosen, before any are left out, so "the whole group (4
        // destinations)" can end in a salvo of three routes.
        g.which = anyMarked
                      ? QStringLiteral("%1 marked destination%2").arg(tiles.size()).arg(plural)
                      : QStringLiteral("the whole group (%1 destination%2)").arg(tiles.size()).arg(plural);
        return g;
    };
    // Returns true after telling the operator, so the caller only has to stop. It runs after both
    // gatherings, as the last usable report may vanish while the dialog is open.
    const auto noRoute = [](const Gathered& g) {
        if (!g.routes.empty())
            return false;
        operatorService().messageBox(
            QStringLiteral("No route of %1 can be saved: none has reported its source.\n").arg(g.which) +
                RefusalGathering::message(g.leftOut),
            MsgIcon::Exclamation);
        return true;
    };
    Gathered now = gather();
    if (noRoute(now))
        return;

    InputRequest request;
    request.prompt =
        QStringLiteral("Save the routes of %1 of group %2 as the salvo named:").arg(now.which, quoted(group));
    request.title = QStringLiteral("Save Salvo");
    request.maxLength = Salvos::kMaxNameLength;
    request.owner = m_p.window;
    QString entered;
    // A true return means that no name was given, and the save ends without a message.
    if (operatorService().inputBox(request, entered))
        return;
    // The stations went on reporting while the name was typed, and a link may have gone down
    // meanwhile: what is kept is what they report now.
    if (currentGroup() != group) {
        operatorService().messageBox(
            QStringLiteral("The group shown is no longer %1: the salvo was not saved.").arg(quoted(group)),
            MsgIcon::Exclamation);
        return;
    }
    // Replaces the first result as a whole, so the list of destinations left out belongs to the
    // same moment as the routes.
    now = gather();
    if (noRoute(now))
        return;
    Salvos::Salvo salvo;
    salvo.group = group;
    // Only the routes are moved out; now.leftOut is still needed for the closing message.
    salvo.routes = std::move(now.routes);

    Salvos::ReadResult current;
    if (!loadForChange(current, QStringLiteral("Saving the salvo")))
        return;
    QString why;
    // Checked against the list just read rather than the one in the window, so a name another
    // operator has used meanwhile is caught.
    salvo.name = validName(group, entered, current.salvos, &why);
    if (salvo.name.isEmpty()) {
        operatorService().messageBox(why + QStringLiteral(" The salvo was not saved."), MsgIcon::Exclamation);
        return;
    }
    // The count and the name are taken before the salvo is moved into the list, since a moved-from
    // object can no longer be relied on to hold them.
    const size_t routes = salvo.routes.size();
    const QString name = salvo.name;
    current.salvos.push_back(std::move(salvo));
    if (!store(current.salvos, QStringLiteral("Saving the salvo")))
        return;
    DebugPrint(
        QStringLiteral("Salvos: saved \"%1\" of group \"%2\" with %3 routes").arg(name, group).arg(routes),
        dbmNormal);
    QString text = QStringLiteral("Salvo %1 saved with %2 route%3 of group %4.")
                       .arg(quoted(name))
                       .arg(routes)
                       .arg(routes == 1 ? QString() : QStringLiteral("s"))
                       .arg(quoted(group));
    if (!now.leftOut.isEmpty())
        text += QStringLiteral("\nLeft out:\n") + RefusalGathering::message(now.leftOut);
    operatorService().messageBox(text, MsgIcon::Information);
    emit salvosChanged();
}

// Gives one row per route in the salvo's order, skipped ones included, so the operator sees why a
// route is not sent. It does not check the group itself: callers must first make sure that the
// salvo's group is the one shown.
std::vector<SalvoDesk::Row> SalvoDesk::preview(const Salvos::Salvo& salvo) const {
    std::vector<Row> rows;
    GroupView* view = m_p.view;
    Names destinations;
    Names sources;
    // Counts the same destinations as saveSalvo, so a name that was unique when saved is refused
    // here if a second one has since appeared.
    for (int n = 2; n <= view->highestDestinationIndex(); ++n)
        if (const uEndPoint* tile = view->destinationTile(n); tile && commandable(tile->Endpoint()))
            destinations.add(tile->Endpoint()->endpointName(), n);
    for (int i = 1; i <= view->highestSourceIndex(); ++i)
        if (const uEndPoint* tile = view->sourceTile(i);
            tile && tile->Endpoint() && !tile->Endpoint()->IPAddress().isEmpty())
            sources.add(tile->Endpoint()->endpointName(), i);
    QSet<QString> seen;
    rows.reserve(salvo.routes.size());
    for (const Salvos::Route& route : salvo.routes) {
        Row row;
        row.destination = route.destination;
        row.then = route.source;
        row.now = QStringLiteral("\u2014");
        // Looked up with constFind because a missing name and a repeated one get different notes:
        // the first is not in the map, the second is there with 0.
        const auto d = destinations.numbers.constFind(route.destination);
        const auto s = sources.numbers.constFind(route.source);
        // The first failing test supplies the note, and destination faults come before source
        // faults. These branches leave action at its default; only the last one sets it.
        if (seen.contains(route.destination)) {
            row.note = QStringLiteral("skipped: listed before in this salvo");
        } else if (d == destinations.numbers.constEnd()) {
            row.note = QStringLiteral("skipped: the group has no destination of this name");
        } else if (d.value() == 0) {
            row.note = QStringLiteral("skipped: several destinations of the group have this name");
        } else if (s == sources.numbers.constEnd()) {
            row.note = QStringLiteral("skipped: the group has no source of this name");
        } else if (s.value() == 0) {
            row.note = QStringLiteral("skipped: several sources of the group have this name");
        } else {
            row.tile = view->destinationTile(d.value());
            row.number = d.value();
            // The tile and its record were both seen moments ago when sources was filled, so they
            // are not tested again.
            row.source = view->sourceTile(s.value())->Endpoint();
            const Report report = reportOf(row.tile);
            row.now = report.text;
            // Both pointers come from the view's source tiles, so equal pointers mean the same
            // station, even if names or addresses are alike.
            if (report.kind == Report::Kind::Source && report.source == row.source) {
                row.action = Row::Action::Already;
                row.note = QStringLiteral("already there");
            } else if (report.kind == Report::Kind::Unknown) {
                // Sent anyway: an unneeded command repeats a route, while leaving it out might
                // leave the destination on another source unnoticed.
                row.action = Row::Action::Unknown;
                row.note = QStringLiteral("sent (what it takes now is not known)");
            } else {
                // Reached both for a destination without a source and for one that reports
                // something else.
                row.action = Row::Action::Change;
                row.note = QStringLiteral("changes");
            }
        }
        // Recorded even when the row was skipped, so the first route for a destination is the only
        // one considered. With Mon to Cam 1 followed by Mon to Cam 2, the second row is skipped
        // whatever became of the first.
        seen.insert(route.destination);
        rows.push_back(std::move(row));
    }
    return rows;
}

// Fills why on success too, because the window shows it as the Recall button's tool tip in both
// cases. The pointer may be null.
bool SalvoDesk::canRecall(const Salvos::Salvo& salvo, QString* why) const {
    auto no = [why](const QString& reason) {
        if (why)
            *why = reason;
        return false;
    };
    if (salvo.group != currentGroup())
        return no(QStringLiteral("The salvo is of group %1: show that group to recall it")
                      .arg(quoted(salvo.group)));
    if (!m_p.selection->isUnlocked())
        return no(QStringLiteral("Unlock \u201cTake Control\u201d with \u201cSelect Items\u201d first"));
    if (why)
        *why = QStringLiteral("Takes every route of the salvo in one take");
    return true;
}

void SalvoDesk::recall(const Salvos::Salvo& salvo) {
    if (m_p.view)
        m_p.view->finishDrawing();
    QString why;
    // Asked again although the button was enabled by the same test: the group or the lock may have
    // changed since the last refresh.
    if (!canRecall(salvo, &why))
        return;
    std::vector<RouteBack> plan;
    int skipped = 0;
    // Built anew rather than taken from the table, whose rows can be a second old. Of two changes,
    // one unknown, one already there and one skipped, three go into the plan and skipped becomes
    // 1.
    for (const Row& row : preview(salvo)) {
        if (row.action == Row::Action::Skipped)
            ++skipped;
        if ((row.action != Row::Action::Change && row.action != Row::Action::Unknown) || !row.tile ||
            !row.source)
            continue;
        // The source is passed as name, address, port and mode, not as a pointer to its record.
        plan.push_back({row.tile, row.number, row.source->endpointName(), row.source->IPAddress(),
                        row.source->IPPort(), row.source->EndpointMode()});
    }
    if (plan.empty()) {
        // Like the empty take: nothing went out, and the panel says so.
        const QString note =
            skipped ? QStringLiteral("Salvo %1: every destination it still has already reports its "
                                     "source (%2 skipped); nothing was sent")
                          .arg(quoted(salvo.name))
                          .arg(skipped)
                    : QStringLiteral("Salvo %1: every destination already reports its source; "
                                     "nothing was sent")
                          .arg(quoted(salvo.name));
        DebugPrint(QStringLiteral("Salvo recall: nothing to change; nothing was sent"), dbmNormal);
        m_p.desk->showNote(note);
        return;
    }
    m_p.selection->recallSalvo(salvo.name, plan);
}

bool SalvoDesk::rename(const QString& group, const QString& name, const QString& newName) {
    Salvos::ReadResult current;
    if (!loadForChange(current, QStringLiteral("Renaming the salvo")))
        return false;
    // The salvo is found by group and name, not by its row in the window, since the file may have
    // changed since the window read it.
    const int at = Salvos::find(current.salvos, group, name);
    if (at < 0) {
        operatorService().messageBox(
            QStringLiteral("The salvo %1 is no longer in the file (another operator may have "
                           "deleted or renamed it): nothing was renamed.")
                .arg(quoted(name)),
            MsgIcon::Exclamation);
        emit salvosChanged();
        return false;
    }
    QString why;
    // The entry is still in the list under its old name, so an unchanged name would clash with
    // itself in validName. A change of letter case alone, such as "Main" to "MAIN", takes the same
    // short way.
    const QString valid = newName.trimmed().compare(name, Qt::CaseInsensitive) == 0
                              ? newName.trimmed()
                              : validName(group, newName, current.salvos, &why);
    if (valid.isEmpty()) {
        operatorService().messageBox(why + QStringLiteral(" The salvo was not renamed."),
                                     MsgIcon::Exclamation);
        return false;
    }
    // Changed in place, so the salvo keeps its routes and its position in the file.
    current.salvos[size_t(at)].name = valid;
    if (!store(current.salvos, QStringLiteral("Renaming the salvo")))
        return false;
    emit salvosChanged();
    return true;
}

bool SalvoDesk::remove(const QString& group, const QString& name) {
    Salvos::ReadResult current;
    if (!loadForChange(current, QStringLiteral("Deleting the salvo")))
        return false;
    const int at = Salvos::find(current.salvos, group, name);
    if (at < 0) {
        emit salvosChanged(); // gone already: the list follows
        // Counts as success, unlike in rename: the wanted outcome is already there, and no message
        // is needed.
        return true;
    }
    current.salvos.erase(current.salvos.begin() + at);
    if (!store(current.salvos, QStringLiteral("Deleting the salvo")))
        return false;
    emit salvosChanged();
    return true;
}

void SalvoDesk::showSalvos() {
    if (m_p.view)
        m_p.view->finishDrawing();
    // The window is made once and then reused, so the connections below are made once too;
    // repeating them would run each handler several times per signal.
    if (!m_window) {
        m_window = new SalvoWindow(this, m_p.window);
        connect(this, &SalvoDesk::salvosChanged, m_window, &SalvoWindow::reload);
        connect(m_p.desk->tracker(), &TakeTracker::changed, m_window, &SalvoWindow::refreshPreview);
        connect(m_p.selection, &SelectionController::unlockedByOperator, m_window,
                &SalvoWindow::refreshPreview);
    }
    // Reads the file on every opening, so salvos saved by other operators appear even if this desk
    // has changed nothing.
    m_window->reload();
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    m_window->list()->setFocus(Qt::OtherFocusReason);
}

// The window.

SalvoWindow::SalvoWindow(SalvoDesk* desk, QWidget* parent)
    : QDialog(parent)
    , m_desk(desk) {
    setObjectName(QStringLiteral("frmSalvos"));
    setWindowTitle(QStringLiteral("Salvos"));
    // Not modal, so the operator can show another group or unlock the take while the window stays
    // open.
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    m_note = new QLabel(this);
    m_note->setObjectName(QStringLiteral("lblSalvosNote"));
    m_note->setTextFormat(Qt::PlainText); // names and paths as they are written
    m_note->setWordWrap(true);
    m_note->setAccessibleName(QStringLiteral("Salvos note"));

    // Both tables are read-only lists in which one whole row is chosen. The number of headers sets
    // the number of columns and has to agree with the texts filled in by reload (3) and
    // refreshPreview (4).
    auto table = [this](const char* name, const QString& accessible, const QStringList& headers) {
        auto* t = new QTableWidget(0, int(headers.size()), this);
        t->setObjectName(QLatin1String(name));
        t->setAccessibleName(accessible);
        t->setHorizontalHeaderLabels(headers);
        t->setEditTriggers(QAbstractItemView::NoEditTriggers);
        t->setSelectionBehavior(QAbstractItemView::SelectRows);
        t->setSelectionMode(QAbstractItemView::SingleSelection);
        t->setTabKeyNavigation(false); // Tab goes on to the next control
        t->verticalHeader()->hide();
        t->horizontalHeader()->setStretchLastSection(true);
        return t;
    };
    m_salvos = table("tblSalvos", QStringLiteral("Salvos"),
                     {QStringLiteral("Salvo"), QStringLiteral("Group"), QStringLiteral("Routes")});
    m_preview = table("tblSalvoPreview", QStringLiteral("Preview of the salvo"),
                      {QStringLiteral("Destination"), QStringLiteral("Now"), QStringLiteral("Then"),
                       QStringLiteral("Recall")});
    auto* previewLabel = new QLabel(QStringLiteral("&What the recall changes:"), this);
    // A table has no caption to carry a shortcut key, so the label's marked letter moves the focus
    // to its buddy.
    previewLabel->setBuddy(m_preview);
    auto* listLabel = new QLabel(QStringLiteral("S&alvos of this profile:"), this);
    listLabel->setBuddy(m_salvos);

    auto button = [this](const char* name, const QString& text, const QString& accessible) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        b->setAccessibleName(accessible);
        // In a dialog, push buttons are auto-default unless told otherwise, and Enter pressed in a
        // table could then set off a recall.
        b->setAutoDefault(false);
        return b;
    };
    m_recall = button("cmdRecallSalvo", QStringLiteral("&Recall"), QStringLiteral("Recall the salvo"));
    m_rename = button("cmdRenameSalvo", QStringLiteral("Re&name\u2026"), QStringLiteral("Rename the salvo"));
    m_delete = button("cmdDeleteSalvo", QStringLiteral("&Delete"), QStringLiteral("Delete the salvo"));
    m_close = button("cmdCloseSalvos", QStringLiteral("&Close"), QStringLiteral("Close the salvos"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_recall);
    buttons->addWidget(m_rename);
    buttons->addWidget(m_delete);
    buttons->addStretch(1);
    buttons->addWidget(m_close);

    layout->addWidget(m_note);
    layout->addWidget(listLabel);
    layout->addWidget(m_salvos, 1);
    layout->addWidget(previewLabel);
    layout->addWidget(m_preview, 2);
    layout->addLayout(buttons);
    setTabOrder(m_salvos, m_preview);
    setTabOrder(m_preview, m_recall);
    setTabOrder(m_recall, m_rename);
    setTabOrder(m_rename, m_delete);
    setTabOrder(m_delete, m_close);

    connect(m_salvos, &QTableWidget::itemSelectionChanged, this, &SalvoWindow::refreshPreview);
    connect(m_recall, &QPushButton::clicked, this, &SalvoWindow::recallChosen);
    connect(m_rename, &QPushButton::clicked, this, &SalvoWindow::renameChosen);
    connect(m_delete, &QPushButton::clicked, this, &SalvoWindow::deleteChosen);
    connect(m_close, &QPushButton::clicked, this, &QDialog::close);
    // The preview follows the stations' reports (and the unlock) while the window is open.
    m_refresh.setInterval(1000);
    // Closing the dialog only hides it, so the timer keeps running; the visibility test spares the
    // work until it is shown again.
    connect(&m_refresh, &QTimer::timeout, this, [this] {
        if (isVisible())
            refreshPreview();
    });
    m_refresh.start();
    resize(640, 400);
}

// The pointer leads into m_entries and is void after the next reload; copy what is needed before
// opening a dialog. The selection is tested as well because clearing it can leave the current row
// set.
const Salvos::Salvo* SalvoWindow::chosen() const {
    const int row = m_salvos->currentRow();
    return row >= 0 && size_t(row) < m_entries.size() && !m_salvos->selectedItems().isEmpty()
               ? &m_entries[size_t(row)]
               : nullptr;
}

void SalvoWindow::choose(int row) {
    m_salvos->selectRow(row);
    // Needed when the row was selected already, as the table then sends no selection signal.
    refreshPreview();
}

void SalvoWindow::reload() {
    const Salvos::Salvo* was = chosen();
    // The names are copied first because was points into m_entries, which is replaced below.
    const QString wasName = was ? was->name : QString();
    const QString wasGroup = was ? was->group : QString();
    Salvos::ReadResult read = m_desk->load();
    // Compared before m_problem is overwritten. The same problem on two reloads brings up one
    // message; a different one, or the same one after a good read, brings up another.
    const bool problemNew = !read.ok && read.problem != m_problem;
    m_problem = read.ok ? QString() : read.problem;
    // A failed read empties the list, so no salvo from an earlier read can be chosen and acted on.
    m_entries = read.ok ? std::move(read.salvos) : std::vector<Salvos::Salvo>{};
    if (!read.ok)
        m_note->setText(QStringLiteral("The salvos could not be read: ") + read.problem +
                        QStringLiteral(". No salvo is listed; the file is left as it is."));
    else if (read.missing)
        m_note->setText(
            QStringLiteral("No salvo has been saved for this profile yet (Take > Save Salvo\u2026)."));
    else if (m_entries.empty())
        m_note->setText(QStringLiteral("The profile has no salvos."));
    else
        m_note->setText(QStringLiteral("Group shown: %1").arg(m_desk->currentGroup()));
    if (problemNew) {
        DebugPrint(QStringLiteral("Salvos: ") + read.problem, dbmNormal);
        operatorService().messageBox(m_note->text(), MsgIcon::Exclamation);
    }

    // Refilling and selecting would otherwise set off refreshPreview on a half-filled table; the
    // call at the end does it once, when all rows are in place.
    const QSignalBlocker block(m_salvos);
    m_salvos->setRowCount(int(m_entries.size()));
    int keep = -1;
    const QString group = m_desk->currentGroup();
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const Salvos::Salvo& s = m_entries[i];
        const QString texts[] = {s.name, s.group, QString::number(s.routes.size())};
        for (int c = 0; c < 3; ++c) {
            auto* item = new QTableWidgetItem(texts[c]);
            m_salvos->setItem(int(i), c, item);
        }
        // The former choice wins wherever it now stands. Only if nothing was chosen before does
        // the first salvo of the shown group count, and if neither is found, row 0 is taken.
        if (s.name == wasName && s.group == wasGroup)
            keep = int(i);
        else if (keep < 0 && wasName.isEmpty() && s.group == group)
            keep = int(i); // the first of the group shown
    }
    m_salvos->resizeColumnsToContents();
    if (keep < 0 && !m_entries.empty())
        keep = 0;
    if (keep >= 0)
        m_salvos->selectRow(keep);
    else
        m_salvos->clearSelection();
    refreshPreview();
}

// Runs every second and on several signals, so it updates the existing cells instead of building
// the table again, which keeps the selection and scroll position.
void SalvoWindow::refreshPreview() {
    const Salvos::Salvo* salvo = chosen();
    m_rename->setEnabled(salvo);
    m_delete->setEnabled(salvo);
    QString why;
    // Without a chosen salvo, canRecall is not called and why stays empty, which also clears the
    // old tool tip.
    const bool can = salvo && m_desk->canRecall(*salvo, &why);
    m_recall->setEnabled(can);
    m_recall->setToolTip(plainToolTip(why));
    std::vector<SalvoDesk::Row> rows;
    // The shown tiles say nothing about a salvo of another group, so its routes are merely listed
    // as skipped, without looking for its names among them.
    if (salvo && salvo->group == m_desk->currentGroup())
        rows = m_desk->preview(*salvo);
    else if (salvo)
        for (const Salvos::Route& r : salvo->routes)
            rows.push_back({SalvoDesk::Row::Action::Skipped, r.destination, QStringLiteral("\u2014"),
                            r.source, QStringLiteral("not in the group shown"), nullptr, 0, nullptr});
    // Column widths are fitted only when the number of rows changes; doing it each second would
    // undo widths the operator has set.
    const bool whole = m_preview->rowCount() != int(rows.size());
    m_preview->setUpdatesEnabled(false);
    m_preview->setRowCount(int(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
        const QString texts[] = {rows[i].destination, rows[i].now, rows[i].then, rows[i].note};
        for (int c = 0; c < 4; ++c) {
            QTableWidgetItem* item = m_preview->item(int(i), c);
            // Rows just added have no items yet. The table owns an item once it is set, and drops
            // it when the row count shrinks.
            if (!item) {
                item = new QTableWidgetItem;
                m_preview->setItem(int(i), c, item);
            }
            // Writing only changed texts avoids needless change signals and repainting on every
            // tick.
            if (item->text() != texts[c])
                item->setText(texts[c]);
        }
    }
    if (whole)
        m_preview->resizeColumnsToContents();
    m_preview->setUpdatesEnabled(true);
}

void SalvoWindow::recallChosen() {
    const Salvos::Salvo* salvo = chosen();
    if (!salvo)
        return;
    const Salvos::Salvo copy = *salvo; // the list may be read again meanwhile
    m_desk->recall(copy);
    // Shows the outcome at once instead of waiting for the timer.
    refreshPreview();
}

void SalvoWindow::renameChosen() {
    const Salvos::Salvo* salvo = chosen();
    if (!salvo)
        return;
    // Copied because the list may be read again while the input box is open, which would leave
    // salvo pointing at freed memory.
    const QString group = salvo->group;
    const QString name = salvo->name;
    InputRequest request;
    request.prompt = QStringLiteral("New name of the salvo %1:").arg(quoted(name));
    request.title = QStringLiteral("Rename Salvo");
    request.defaultText = name;
    request.maxLength = Salvos::kMaxNameLength;
    request.owner = this;
    QString entered;
    if (operatorService().inputBox(request, entered))
        return;
    // The result is not needed: rename tells the operator about a failure itself, and on success
    // its signal reloads this window.
    m_desk->rename(group, name, entered);
}

void SalvoWindow::deleteChosen() {
    const Salvos::Salvo* salvo = chosen();
    if (!salvo)
        return;
    // Copied for the same reason as in renameChosen: the question may stay open while m_entries is
    // replaced.
    const QString group = salvo->group;
    const QString name = salvo->name;
    // The file is shared by every operator of the profile: a stray click must not delete for all.
    if (!operatorService().askYesNo(
            QStringLiteral("Delete the salvo %1 of group %2 for every operator of this profile?")
                .arg(quoted(name), quoted(group)),
            QStringLiteral("Delete Salvo"), this))
        return;
    m_desk->remove(group, name);
}
