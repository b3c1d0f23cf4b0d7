#include "mainwindow/fleetlist.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QScreen>
#include <QSortFilterProxyModel>
#include <QStringListModel>
#include <QVBoxLayout>
#include <algorithm>

FleetList::FleetList(QWidget* parent)
    : QFrame(parent, Qt::Popup) {
    setObjectName(QStringLiteral("lstFleet"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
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
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setAccessibleName(QStringLiteral("Stations not answering"));
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("lblFleetCount"));
    layout->addWidget(m_filter);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_count);
    connect(m_filter, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_proxy->setFilterFixedString(text);
        refreshCount();
    });
    setFocusProxy(m_filter);
    resize(kWidth, kHeight);
}

void FleetList::setEntries(const QStringList& entries) {
    m_total = int(entries.size());
    m_model->setStringList(entries.isEmpty() ? QStringList{QStringLiteral("Every station answers")}
                                             : entries);
    refreshCount();
}

QStringList FleetList::shownEntries() const {
    if (m_total == 0)
        return {};
    QStringList out;
    for (int r = 0; r < m_proxy->rowCount(); ++r)
        out << m_proxy->index(r, 0).data().toString();
    return out;
}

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
    QPoint at = anchor ? anchor->mapToGlobal(QPoint(0, 0)) - QPoint(0, height()) : QPoint();
    const QScreen* screen = anchor && anchor->screen() ? anchor->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        if (anchor && at.y() < area.top())
            at.setY(anchor->mapToGlobal(QPoint(0, anchor->height())).y());
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - width())));
        at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() - height())));
    }
    move(at);
    show();
    m_filter->setFocus(Qt::PopupFocusReason);
}
