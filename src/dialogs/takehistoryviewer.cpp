#include "dialogs/takehistoryviewer.h"

#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QVBoxLayout>

using TakeHistory::Outcome;

namespace {

QString stationText(const TakeHistory::Station& s) {
    if (s.address.isEmpty())
        return s.name;
    const QString where = s.port ? s.address + QLatin1Char(':') + QString::number(s.port) : s.address;
    return s.name.isEmpty() ? where : s.name + QStringLiteral(" (") + where + QLatin1Char(')');
}

QString kindText(const TakeHistory::Take& t) {
    if (t.refused)
        return QStringLiteral("refused");
    return t.kind;
}

} // namespace

int TakeHistoryModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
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
    for (const TakeHistory::Destination& d : take.destinations) {
        QString text = d.station.name + QStringLiteral(": ") + TakeHistory::outcomeText(d.outcome);
        const QString before = stationText(d.before);
        text += QStringLiteral(" (before: ") + (before.isEmpty() ? QStringLiteral("unknown") : before);
        if (take.kind == QLatin1String("undo"))
            text += QStringLiteral(", back to: ") + stationText(d.target);
        parts << text + QLatin1Char(')');
    }
    for (const QString& name : take.cannotUndo)
        parts << name + QStringLiteral(": cannot be put back");
    return parts.join(QStringLiteral("; "));
}

QVariant TakeHistoryModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const Row& row = m_rows[size_t(index.row())];
    if (role == kSearchRole)
        return row.search;
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    const TakeHistory::Take& t = row.take;
    switch (index.column()) {
    case Time:
        return t.time.toString(Qt::ISODate);
    case Kind:
        return kindText(t);
    case Operator:
        return t.operatorName;
    case Host:
        return t.host;
    case Profile:
        return t.profile;
    case Group:
        return t.group;
    case Source:
        return t.kind == QLatin1String("undo") ? QStringLiteral("(each its previous source)") : stationText(t.source);
    case Destinations:
        return row.destinations;
    default:
        return {};
    }
}

void TakeHistoryModel::append(std::vector<TakeHistory::Take>& takes) {
    if (takes.empty())
        return;
    const int first = int(m_rows.size());
    beginInsertRows({}, first, first + int(takes.size()) - 1);
    m_rows.reserve(m_rows.size() + takes.size());
    for (TakeHistory::Take& t : takes) {
        Row row;
        row.destinations = destinationsText(t);
        row.search = (t.time.toString(Qt::ISODate) + QLatin1Char('\n') + kindText(t) + QLatin1Char('\n') +
                      t.operatorName + QLatin1Char('\n') + t.host + QLatin1Char('\n') + t.profile +
                      QLatin1Char('\n') + t.group + QLatin1Char('\n') + stationText(t.source) + QLatin1Char('\n') +
                      row.destinations)
                         .toCaseFolded();
        row.take = std::move(t);
        m_rows.push_back(std::move(row));
    }
    endInsertRows();
    takes.clear();
}

void TakeHistoryFilter::setText(const QString& text) {
    m_text = text.trimmed().toCaseFolded();
    invalidateFilter();
}

bool TakeHistoryFilter::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    if (m_text.isEmpty())
        return true;
    const QModelIndex index = sourceModel()->index(sourceRow, 0, sourceParent);
    return sourceModel()->data(index, TakeHistoryModel::kSearchRole).toString().contains(m_text);
}

TakeHistoryViewer::TakeHistoryViewer(const QStringList& files, QWidget* parent)
    : QDialog(parent)
    , m_reader(std::make_unique<TakeHistory::Reader>(files))
    , m_files(int(files.size())) {
    setObjectName(QStringLiteral("frmTakeHistory"));
    setWindowTitle(QStringLiteral("Take History"));
    setModal(false);
    resize(1000, 560);

    m_model = new TakeHistoryModel(this);
    m_filter = new TakeHistoryFilter(this);
    m_filter->setSourceModel(m_model);

    m_filterEdit = new QLineEdit(this);
    m_filterEdit->setObjectName(QStringLiteral("txtFilter"));
    m_filterEdit->setPlaceholderText(QStringLiteral("Filter: any text of a take (a name, an address, an outcome)"));
    m_filterEdit->setClearButtonEnabled(true);
    connect(m_filterEdit, &QLineEdit::textChanged, m_filter, &TakeHistoryFilter::setText);

    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("tblTakes"));
    m_table->setModel(m_filter);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setWordWrap(false);
    m_table->verticalHeader()->hide();
    // Fixed row heights and widths: no measuring of 100,000 rows.
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 6);
    m_table->horizontalHeader()->setStretchLastSection(true);
    const int widths[] = {170, 60, 80, 100, 90, 100, 180};
    for (int c = 0; c < int(std::size(widths)); ++c)
        m_table->setColumnWidth(c, widths[c]);

    m_note = new QLabel(this);
    m_note->setObjectName(QStringLiteral("lblNote"));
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
    if (m_reader)
        m_slices.start();
}

TakeHistoryViewer::~TakeHistoryViewer() = default;

void TakeHistoryViewer::readSlice() {
    if (!m_reader)
        return;
    // A slice ends after a few milliseconds, so painting and typing are never held up for long.
    QElapsedTimer clock;
    clock.start();
    std::vector<TakeHistory::Take> takes;
    do
        m_reader->parse(kLinesPerSlice, takes);
    while (!m_reader->done() && clock.elapsed() < kSliceMs);
    m_model->append(takes);
    m_damaged = m_reader->damagedLines();
    if (m_reader->done()) {
        m_reader.reset();
        m_slices.stop();
    }
    updateNote();
}

void TakeHistoryViewer::updateNote() {
    const int takes = m_model->rowCount();
    QString text = QStringLiteral("%1 take%2").arg(takes).arg(takes == 1 ? QString() : QStringLiteral("s"));
    if (m_files == 0)
        text = QStringLiteral("No take has been recorded this month or last month");
    if (m_reader)
        text += QStringLiteral(" (reading…)");
    if (m_damaged > 0)
        text += QStringLiteral("; %1 damaged line%2 skipped").arg(m_damaged).arg(m_damaged == 1 ? QString() : QStringLiteral("s"));
    m_note->setText(text);
}
