/*
 * Shows a popup with two tabs: a filterable list of stations and a table of changes made
 * elsewhere. Station entries pass from setEntries() through the string model and the filter proxy
 * to the view, and the count below compares the proxy's rows with m_total. When there are no
 * entries the model still holds one placeholder line, so m_total, not the row count, tells whether
 * there are stations. The table is refilled as a whole by setChanges(). Both can be called while
 * the popup is up.
 */
#include "mainwindow/fleetlist.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QStringListModel>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {
// An entry is "name — state, last reply"; the name ends here.
const QString kNameEnd = QStringLiteral(" \u2014 ");
} // namespace

FleetList::FleetList(QWidget* parent)
    : QFrame(parent, Qt::Popup) {
    setObjectName(QStringLiteral("lstFleet"));
    // A popup closes on a click outside it and is then deleted, so whoever holds a pointer to it
    // must expect it to vanish.
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameShape(QFrame::StyledPanel);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(6, 6, 6, 6);
    m_views = new QTabWidget(this);
    m_views->setObjectName(QStringLiteral("tabFleet"));
    outer->addWidget(m_views);
    auto* stations = new QWidget(m_views);
    auto* layout = new QVBoxLayout(stations);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);
    m_filter = new QLineEdit(this);
    m_filter->setObjectName(QStringLiteral("txtFleetFilter"));
    m_filter->setPlaceholderText(QStringLiteral("Filter"));
    m_filter->setClearButtonEnabled(true);
    m_filter->setAccessibleName(QStringLiteral("Filter the stations"));
    m_model = new QStringListModel(this);
    m_proxy = new QSortFilterProxyModel(this);
    m_proxy->setSourceModel(m_model);
    m_proxy->setFilterCaseSensitivity(Qt::CaseInsensitive);
    m_list = new QListView(this);
    m_list->setObjectName(QStringLiteral("lstFleetStations"));
    m_list->setModel(m_proxy);
    // One height for every row: the view need not measure thousands of them to scroll.
    m_list->setUniformItemSizes(true);
    // setEntries() calculates the scroll value in rows and depends on this mode.
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerItem); // a row's place is its row
    // Rows of a string list model are editable unless the view forbids it.
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setAccessibleName(QStringLiteral("Stations not answering"));
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("lblFleetCount"));
    // Adding the boxes to this layout makes them children of the stations page, so they hide along
    // with its tab.
    layout->addWidget(m_filter);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_count);
    m_views->addTab(stations, QStringLiteral("Not answering"));
    connect(m_filter, &QLineEdit::textChanged, this, [this](const QString& text) {
        // The text is taken literally, not as a pattern, and is sought in the whole entry, so a
        // state can be filtered for as well as a name.
        m_proxy->setFilterFixedString(text);
        m_list->scrollToTop(); // the first of the matches, not the old place in the whole list
        refreshCount();
    });

    auto* changes = new QWidget(m_views);
    auto* column = new QVBoxLayout(changes);
    column->setContentsMargins(4, 4, 4, 4);
    column->setSpacing(4);
    m_changes = new QTreeWidget(changes);
    m_changes->setObjectName(QStringLiteral("lstRecentChanges"));
    m_changes->setColumnCount(4);
    m_changes->setHeaderLabels(
        {QStringLiteral("Time"), QStringLiteral("Destination"), QStringLiteral("From"), QStringLiteral("To")});
    m_changes->setRootIsDecorated(false);
    m_changes->setUniformRowHeights(true);
    m_changes->setAccessibleName(QStringLiteral("Recent changes made elsewhere"));
    m_changesNote = new QLabel(changes);
    m_changesNote->setObjectName(QStringLiteral("lblChangesNote"));
    m_changesNote->setTextFormat(Qt::PlainText);
    m_acknowledge = new QPushButton(QStringLiteral("&Acknowledge changes"), changes);
    m_acknowledge->setObjectName(QStringLiteral("cmdAcknowledgeChanges"));
    m_acknowledge->setAccessibleName(QStringLiteral("Acknowledge changes"));
    m_acknowledge->setToolTip(QStringLiteral("Takes the badges off the tiles; the history keeps the changes"));
    // The click only passes the request on; the note and the button stay as they are until
    // setChanges() is called again.
    connect(m_acknowledge, &QPushButton::clicked, this, &FleetList::acknowledgeRequested);
    auto* foot = new QHBoxLayout;
    foot->addWidget(m_changesNote, 1);
    foot->addWidget(m_acknowledge);
    column->addWidget(m_changes, 1);
    column->addLayout(foot);
    m_views->addTab(changes, QStringLiteral("Recent changes"));
    // The keyboard follows the view shown, never staying on a box now hidden.
    connect(m_views, &QTabWidget::currentChanged, this, [this](int index) {
        // Before the list is up, popUp() picks the box for the focus by the current tab.
        if (isVisible())
            (index == 0 ? static_cast<QWidget*>(m_filter) : m_changes)->setFocus(Qt::TabFocusReason);
    });
    setChanges({}, 0);

    setFocusProxy(m_filter);
    resize(kWidth, kHeight);
}

// Rows appear in the order given. The old ones are deleted, and with them any selection.
void FleetList::setChanges(const std::deque<ExternalChange>& changes, int unacknowledged) {
    m_changes->clear();
    QList<QTreeWidgetItem*> rows;
    for (const ExternalChange& c : changes)
        rows << new QTreeWidgetItem(
            QStringList{c.at.toString(QStringLiteral("HH:mm:ss")), c.destination, c.from, c.to});
    m_changes->addTopLevelItems(rows);
    // The last column is left out; the header stretches it over the remaining width.
    for (int c = 0; c < 3; ++c)
        m_changes->resizeColumnToContents(c);
    // The two numbers may count different things: ChangeWatch::unacknowledged() counts flagged
    // destinations, so one destination changed three times is three changes but one not
    // acknowledged.
    const int n = int(changes.size());
    if (n == 0)
        m_changesNote->setText(QStringLiteral("No change made elsewhere since the panel started"));
    else
        m_changesNote->setText(QStringLiteral("%1 change%2, %3 not acknowledged")
                                   .arg(n)
                                   .arg(n == 1 ? QString() : QStringLiteral("s"))
                                   .arg(unacknowledged));
    m_acknowledge->setEnabled(unacknowledged > 0);
}

void FleetList::showChanges() {
    m_views->setCurrentIndex(1);
    // Needed besides the tab handler, which does nothing if this tab was already current or the
    // list is not visible yet.
    m_changes->setFocus(Qt::OtherFocusReason);
}

void FleetList::setEntries(const QStringList& entries) {
    const QStringList lines =
        entries.isEmpty() ? QStringList{QStringLiteral("Every station answers")} : entries;
    // Unchanged entries leave the selection and scrolling untouched. The total is compared too, as
    // the placeholder is also one line of text but stands for 0 stations.
    if (m_total == int(entries.size()) && m_model->stringList() == lines)
        return;
    // The list follows the stations while it is open: the station chosen stays chosen, found
    // again by its name, at its place on screen (the rows scroll by whole rows); without one the
    // list keeps its place.
    QScrollBar* bar = m_list->verticalScrollBar();
    // Place and choice are read before setStringList(), which resets the model and so drops the
    // current row.
    const int scrolled = bar->value();
    const QModelIndex current = m_list->currentIndex();
    const QString chosen = current.data().toString().section(kNameEnd, 0, 0);
    const int rowsAbove = current.row() - scrolled; // where it sat, in rows from the top
    m_total = int(entries.size());
    m_model->setStringList(lines);
    int found = -1;
    if (!chosen.isEmpty() && m_total > 0) {
        // The separator is part of the prefix, so "Studio 1" is not taken for "Studio 10". The
        // search goes through the proxy, so a station the filter hides is not found.
        const QString prefix = chosen + kNameEnd;
        for (int r = 0; r < m_proxy->rowCount() && found < 0; ++r)
            if (m_proxy->index(r, 0).data().toString().startsWith(prefix))
                found = r;
    }
    if (found >= 0) {
        m_list->setCurrentIndex(m_proxy->index(found, 0));
        // Set after the current row, since choosing a row may scroll the view by itself. With row
        // 13 chosen and 10 scrolled off, 3 rows were above it; found again at row 11 it gives 8,
        // and at row 2 it stops at 0.
        bar->setValue(std::max(0, found - rowsAbove));
    } else {
        bar->setValue(scrolled);
    }
    refreshCount();
}

QStringList FleetList::shownEntries() const {
    // The placeholder line is not an entry.
    if (m_total == 0)
        return {};
    QStringList out;
    for (int r = 0; r < m_proxy->rowCount(); ++r)
        out << m_proxy->index(r, 0).data().toString();
    return out;
}

// With 12 stations it reads "12 stations", or "3 of 12 stations" if the filter leaves 3. A filter
// that all of them pass shows the plain total.
void FleetList::refreshCount() {
    const int shown = m_total == 0 ? 0 : m_proxy->rowCount();
    if (m_total == 0)
        m_count->clear();
    else if (shown == m_total)
        m_count->setText(
            QStringLiteral("%1 station%2").arg(m_total).arg(m_total == 1 ? QString() : QStringLiteral("s")));
    else
        m_count->setText(QStringLiteral("%1 of %2 stations").arg(shown).arg(m_total));
}

void FleetList::popUp(QWidget* anchor) {
    // The list opens upwards, its lower edge on the anchor's top. With a height of 400 and an
    // anchor at 1000 it starts at 600; an anchor at 300 would give -100, above a screen starting
    // at 0, so it goes below the anchor instead.
    QPoint at = anchor ? anchor->mapToGlobal(QPoint(0, 0)) - QPoint(0, height()) : QPoint();
    const QScreen* screen = anchor && anchor->screen() ? anchor->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        if (anchor && at.y() < area.top())
            at.setY(anchor->mapToGlobal(QPoint(0, anchor->height())).y());
        // The inner max keeps the upper bound from falling below the lower one, which std::clamp
        // does not allow; a list larger than the screen then sits at its left or top edge.
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - width())));
        at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() - height())));
    }
    move(at);
    show();
    // The list's focus proxy is the filter, which is hidden on the second tab, so the box is
    // chosen by tab.
    if (m_views->currentIndex() == 0)
        m_filter->setFocus(Qt::PopupFocusReason);
    else
        m_changes->setFocus(Qt::PopupFocusReason);
}
