/*
 * Shows recorded takes in a filterable table while their files are still being indexed. A timer
 * calls readSlice, which lets the index parse some lines and the filter test some takes, then
 * announces new rows and rewrites the note; the timer stops once both are finished, and typing a
 * filter can start it again. The model keeps takes only in its cache: a table row is turned into
 * an index row, which is read through the index the viewer owns. The index must therefore outlive
 * the model, and the model the view.
 */
#include "dialogs/takehistoryviewer.h"

#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QTableView>
#include <QVBoxLayout>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "outside/widgets/plaintext.h"

using TakeHistory::Outcome;

namespace {

// Without an address only the name is left, which may be empty; callers test for that to put in
// their own wording. Name "Studio A", address "host1" and port 8000 give "Studio A (host1:8000)";
// port 0 drops the colon part, and an empty name gives "host1:8000".
QString stationText(const TakeHistory::Station& s) {
    if (s.address.isEmpty())
        return s.name;
    const QString where = s.port ? s.address + QLatin1Char(':') + QString::number(s.port) : s.address;
    return s.name.isEmpty() ? where : s.name + QStringLiteral(" (") + where + QLatin1Char(')');
}

QString kindText(const TakeHistory::Take& t) {
    // Refusal hides the kind in this text only; code that needs the real kind reads t.kind.
    if (t.refused)
        return QStringLiteral("refused");
    return t.kind;
}

// A change made elsewhere names no operator of this panel.
QString operatorText(const TakeHistory::Take& t) {
    if (t.kind == QLatin1String("external") && t.operatorName.isEmpty())
        return QStringLiteral("(not this panel)");
    return t.operatorName;
}

} // namespace

TakeHistoryModel::TakeHistoryModel(TakeHistory::Index* index, QObject* parent)
    : QAbstractTableModel(parent)
    , m_index(index) {}

int TakeHistoryModel::rowCount(const QModelIndex& parent) const {
    // A table's cells have no children, so any valid parent has no rows.
    if (parent.isValid())
        return 0;
    // Two counts, one per mode: the matches found so far, or the index rows already announced to
    // the view. The index may hold more than m_shown until indexGrew runs.
    return int(filtering() ? qsizetype(m_matches.size()) : m_shown);
}

int TakeHistoryModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TakeHistoryModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const char* const names[] = {"Time", "Kind", "Operator", "Host", "Profile", "Group", "Source",
                                        "Destinations"};
    return section >= 0 && section < ColumnCount ? QString::fromLatin1(names[section]) : QVariant();
}

QString TakeHistoryModel::destinationsText(const TakeHistory::Take& take) {
    QStringList parts;
    // An external report returns early with wording of its own, such as "North FM: changed
    // elsewhere from Studio A to no source"; outcomes and the two lists at the end are not used
    // for it.
    if (take.kind == QLatin1String("external")) {
        // A report of a source this panel did not send: where it was, where it is now.
        for (const TakeHistory::Destination& d : take.destinations) {
            const QString before = stationText(d.before);
            parts << d.station.name + QStringLiteral(": changed elsewhere from ") +
                         (before.isEmpty() ? QStringLiteral("no source") : before) + QStringLiteral(" to ") +
                         (d.target.address.isEmpty() ? QStringLiteral("no source") : stationText(d.target));
        }
        return parts.join(QStringLiteral("; "));
    }
    for (const TakeHistory::Destination& d : take.destinations) {
        QString text = d.station.name + QStringLiteral(": ") + TakeHistory::outcomeText(d.outcome);
        const QString before = stationText(d.before);
        // The bracket opened here is closed when the part is appended, so that undo and salvo can
        // add their target inside it. An ordinary take's target is its one source, shown in a
        // column of its own.
        text += QStringLiteral(" (before: ") + (before.isEmpty() ? QStringLiteral("unknown") : before);
        if (take.kind == QLatin1String("undo"))
            text += QStringLiteral(", back to: ") + stationText(d.target);
        else if (take.kind == QLatin1String("salvo"))
            text += QStringLiteral(", to: ") + stationText(d.target);
        parts << text + QLatin1Char(')');
    }
    // Names an undo could not restore and those left alone follow the destinations, so they are
    // shown and found by the filter too.
    for (const QString& name : take.cannotUndo)
        parts << name + QStringLiteral(": cannot be put back");
    for (const TakeHistory::LeftAlone& l : take.leftAlone)
        parts << l.name + QStringLiteral(": ") + TakeHistory::leftAloneText(l);
    return parts.join(QStringLiteral("; "));
}

TakeHistoryModel::Row TakeHistoryModel::rowOf(TakeHistory::Take t) {
    Row row;
    row.destinations = destinationsText(t);
    // The line breaks keep a typed filter from matching across the end of one field and the start
    // of the next. The text is case-folded just as the filter is, so a plain contains is enough.
    row.search =
        (t.time.toString(Qt::ISODate) + QLatin1Char('\n') + kindText(t) + QLatin1Char('\n') + operatorText(t) +
         QLatin1Char('\n') + t.host + QLatin1Char('\n') + t.profile + QLatin1Char('\n') + t.group +
         QLatin1Char('\n') + stationText(t.source) + QLatin1Char('\n') + t.salvo + QLatin1Char('\n') +
         row.destinations)
            .toCaseFolded();
    // Moved last, because everything above still reads t.
    row.take = std::move(t);
    return row;
}

// Turns a table row into an index row, or -1 when out of range. With a filter and matches 4, 9 and
// 12, table row 1 is index row 9; without one the two numbers are equal.
qsizetype TakeHistoryModel::indexRow(int row) const {
    if (row < 0)
        return -1;
    if (filtering())
        return size_t(row) < m_matches.size() ? qsizetype(m_matches[size_t(row)]) : -1;
    return row < m_shown ? row : -1;
}

// The row read from its file, kept while it is among the last rows asked for.
const TakeHistoryModel::Row* TakeHistoryModel::rowAt(int row) const {
    const qsizetype at = indexRow(row);
    if (at < 0)
        return nullptr;
    // The key is the index row, not the table row, so cached entries stay right when the filter
    // changes.
    if (const Row* cached = m_cache.object(at))
        return cached;
    std::optional<TakeHistory::Take> take = m_index->take(at);
    if (!take)
        return nullptr;
    auto* made = new Row(rowOf(std::move(*take)));
    // The cache takes ownership and may delete older rows to make room. A pointer returned from
    // here is therefore good only until the next insertion; use it at once or copy, as takeAt
    // does.
    m_cache.insert(at, made);
    return made;
}

TakeHistory::Take TakeHistoryModel::takeAt(int row) const {
    const Row* r = rowAt(row);
    return r ? r->take : TakeHistory::Take{};
}

QVariant TakeHistoryModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    // Other roles are turned away before rowAt, so asking for a font or colour reads no file.
    if (role != kSearchRole && role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    const Row* row = rowAt(index.row());
    // A take that can no longer be read keeps its row and says so in the Time column; the other
    // cells stay empty.
    if (!row)
        return index.column() == Time && role != kSearchRole ? QStringLiteral("(no longer in the file)")
                                                             : QVariant();
    if (role == kSearchRole)
        return row->search;
    if (role == Qt::ToolTipRole) // a tooltip would take markup in a name for its own
        return plainToolTip(data(index, Qt::DisplayRole).toString());
    const TakeHistory::Take& t = row->take;
    switch (index.column()) {
    case Time:
        return t.time.toString(Qt::ISODate);
    case Kind:
        return kindText(t);
    case Operator:
        return operatorText(t);
    case Host:
        return t.host;
    case Profile:
        return t.profile;
    case Group:
        return t.group;
    case Source:
        // Salvo and undo have no single source to show, so a fixed text stands in for it.
        if (t.kind == QLatin1String("salvo"))
            return QStringLiteral("(salvo \u201c%1\u201d: each its own source)").arg(t.salvo);
        return t.kind == QLatin1String("undo") ? QStringLiteral("(each its previous source)") : stationText(t.source);
    case Destinations:
        return row->destinations;
    default:
        return {};
    }
}

void TakeHistoryModel::indexGrew() {
    // With a filter on, rows are added by filterStep alone; announcing index rows here as well
    // would break the row count.
    if (filtering() || m_index->size() == m_shown)
        return;
    // The last row is inclusive: growing from 200 to 350 announces rows 200 to 349. The count
    // changes only between begin and end, as Qt's models require.
    beginInsertRows({}, int(m_shown), int(m_index->size()) - 1);
    m_shown = m_index->size();
    endInsertRows();
}

void TakeHistoryModel::setFilterText(const QString& text) {
    const QString folded = text.trimmed().toCaseFolded();
    // Changes of letter case or outer blanks alone do not restart the search.
    if (folded == m_text)
        return;
    beginResetModel();
    m_text = folded;
    m_matches.clear();
    // clear keeps the vector's memory, so it is given back here before the new search.
    m_matches.shrink_to_fit();
    m_scanned = 0;
    // Brought up to date inside the reset, so that clearing the filter shows everything indexed at
    // once, including what came in while filtering.
    m_shown = m_index->size();
    endResetModel();
}

// Carries on from m_scanned, so takes indexed later are picked up by later calls. Without a filter
// it returns false at once.
bool TakeHistoryModel::filterStep(int budget) {
    if (filterDone())
        return false;
    std::vector<quint32> found;
    for (; budget > 0 && m_scanned < m_index->size(); --budget, ++m_scanned) {
        // Read without going through the cache: the filter's rows would push out those on show.
        const Row* cached = m_cache.object(m_scanned);
        if (cached) {
            // A cached row already has its search text, which saves reading and parsing the take
            // again.
            if (cached->search.contains(m_text))
                found.push_back(quint32(m_scanned));
            continue;
        }
        // An unreadable take still counts as looked at; otherwise the scan would never get past
        // it.
        if (std::optional<TakeHistory::Take> take = m_index->take(m_scanned))
            if (rowOf(std::move(*take)).search.contains(m_text))
                found.push_back(quint32(m_scanned));
    }
    // Matches are gathered first and announced as one block: with 3 matches on show and 2 found,
    // rows 3 to 4 are inserted.
    if (!found.empty()) {
        const int first = int(m_matches.size());
        beginInsertRows({}, first, first + int(found.size()) - 1);
        m_matches.insert(m_matches.end(), found.begin(), found.end());
        endInsertRows();
    }
    return !filterDone();
}

TakeHistoryViewer::TakeHistoryViewer(const QStringList& files, QWidget* parent)
    : QDialog(parent)
    , m_index(std::make_unique<TakeHistory::Index>(files))
    , m_files(int(files.size())) {
    setObjectName(QStringLiteral("frmTakeHistory"));
    setWindowTitle(QStringLiteral("Take History"));
    setModal(false);
    resize(1000, 560);

    m_model = new TakeHistoryModel(m_index.get(), this);

    m_filterEdit = new QLineEdit(this);
    m_filterEdit->setObjectName(QStringLiteral("txtFilter"));
    m_filterEdit->setPlaceholderText(QStringLiteral("Filter: any text of a take (a name, an address, an outcome)"));
    m_filterEdit->setClearButtonEnabled(true);
    connect(m_filterEdit, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_model->setFilterText(text);
        // The first matches at once, the rest while the window answers.
        readSlice();
        // The timer stops when all is settled, so a new filter over a finished index has to start
        // it again.
        if (!settled())
            m_slices.start();
    });

    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("tblTakes"));
    m_table->setModel(m_model);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setWordWrap(false);
    m_table->verticalHeader()->hide();
    // Fixed row heights and widths: no measuring of 100,000 rows.
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 6);
    m_table->horizontalHeader()->setStretchLastSection(true);
    // Seven widths for eight columns: the last one, Destinations, stretches over what is left.
    const int widths[] = {170, 60, 80, 100, 90, 100, 180};
    for (int c = 0; c < int(std::size(widths)); ++c)
        m_table->setColumnWidth(c, widths[c]);

    m_note = new QLabel(this);
    m_note->setObjectName(QStringLiteral("lblNote"));
    m_note->setTextFormat(Qt::PlainText);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_filterEdit);
    layout->addWidget(m_table, 1);
    layout->addWidget(m_note);
    layout->addWidget(buttons);

    // The newest slice now, the rest while the window already answers.
    m_slices.setInterval(0);
    connect(&m_slices, &QTimer::timeout, this, &TakeHistoryViewer::readSlice);
    readSlice();
    if (!settled())
        m_slices.start();
}

TakeHistoryViewer::~TakeHistoryViewer() {
    // Left to Qt, the view and model would be deleted as children by the base class, after the
    // member m_index is gone. Deleting them here keeps the order view, model, index; a deleted
    // child leaves its parent's list, so nothing is deleted twice.
    delete m_table; // the view asks its model on the way out
    m_table = nullptr;
    delete m_model;
    m_model = nullptr;
    m_index.reset();
#ifdef __GLIBC__
    // The index's chunks and the parsing's garbage go back to the system, not to a free list
    // that a panel running for weeks would keep.
    ::malloc_trim(0);
#endif
}

void TakeHistoryViewer::readSlice() {
    // A slice ends after a few milliseconds, so painting and typing are never held up for long.
    QElapsedTimer clock;
    clock.start();
    // The body runs at least once, so each call makes progress however slow the reading. The clock
    // is looked at only between rounds of up to kLinesPerSlice lines and as many takes, so a slice
    // can run over kSliceMs.
    do {
        if (!m_index->done())
            m_index->parse(kLinesPerSlice);
        m_model->filterStep(kLinesPerSlice);
    } while (!settled() && clock.elapsed() < kSliceMs);
    // Once per slice rather than per round, so the view handles one insertion for all the new
    // rows.
    m_model->indexGrew();
    if (settled())
        m_slices.stop();
    updateNote();
}

void TakeHistoryViewer::updateNote() {
    const QLocale numbers(QLocale::English);
    // The noun follows the total, not the matches: "1 of 2,400 takes", but "1 of 1 take".
    const qlonglong total = m_model->total();
    const QString noun = total == 1 ? QStringLiteral("take") : QStringLiteral("takes");
    QString text = m_model->filtering()
                       ? QStringLiteral("%1 of %2 %3")
                             .arg(numbers.toString(qlonglong(m_model->rowCount())), numbers.toString(total), noun)
                       : QStringLiteral("%1 %2").arg(numbers.toString(total), noun);
    if (m_files == 0)
        text = QStringLiteral("No take has been recorded this month or last month");
    // Reading is named first: while files are still being indexed the filter cannot be finished
    // for good either.
    if (!m_index->done())
        text += QStringLiteral(" (reading…)");
    else if (!m_model->filterDone())
        text += QStringLiteral(" (filtering…)");
    const int damaged = m_index->damagedLines();
    if (damaged > 0)
        text += QStringLiteral("; %1 damaged line%2 skipped")
                    .arg(damaged)
                    .arg(damaged == 1 ? QString() : QStringLiteral("s"));
    for (const QString& problem : m_index->problems())
        text += QStringLiteral("; ") + problem;
    m_note->setText(text);
}
