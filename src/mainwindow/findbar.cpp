/*
 * Runs the typed text over the tiles of the group shown and moves the keyboard focus among those
 * that match. apply() does the matching: it fills m_order with the shown tiles, matched or not,
 * and sets their looks and the count; step(), matches() and close() then work from that list.
 * Typing applies at once, while changes on the tiles wait for the m_refresh timer. Being open
 * simply means not being hidden, so open() has to show the bar before it calls apply().
 */
#include "mainwindow/findbar.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QShortcut>
#include <QToolButton>

#include "endpoint/endpoint.h"
#include "mainwindow/groupview.h"
#include "mainwindow/keyboardnav.h"
#include "mainwindow/picturearea.h"
#include "outside/widgets/scrolledcanvas.h"
#include "support/numbers.h"
#include "tile/endpointtile.h"

namespace {

// A tile's texts that changed are matched again after this long, once for all that changed
// meanwhile: a group's replies come by the thousand.
constexpr int kRefreshMs = 50;

QToolButton* makeButton(QWidget* parent, const char* object, const QString& text, const QString& name,
                        const QString& tip) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(object));
    button->setText(text);
    button->setAccessibleName(name);
    button->setToolTip(tip);
    // A tool button by default takes the focus by Tab only; with this a click gives it the focus
    // too.
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

} // namespace

FindBar::FindBar(GroupView* view, uPictureArea* picture, QWidget* window, QWidget* parent)
    : Twips<QWidget>(parent)
    , m_view(view)
    , m_picture(picture) {
    setObjectName(QStringLiteral("findBar"));
    setAccessibleName(QStringLiteral("Find a station"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(6);

    // No mnemonic: Alt+F is the File menu's.
    auto* caption = new QLabel(QStringLiteral("Find:"), this);
    caption->setTextFormat(Qt::PlainText);
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("txtFind"));
    m_field->setAccessibleName(QStringLiteral("Find a station"));
    m_field->setPlaceholderText(QStringLiteral("name, address or second line"));
    m_field->setClearButtonEnabled(true);
    m_field->setMaxLength(255);
    m_field->setMinimumWidth(240);
    // The filter sees Enter and Escape before the line edit does.
    m_field->installEventFilter(this);
    caption->setBuddy(m_field);
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("lblFindCount"));
    m_count->setTextFormat(Qt::PlainText);
    m_count->setAccessibleName(QStringLiteral("Matches"));
    // Room for five digits on both sides, so the buttons beside the count do not shift as it
    // changes.
    m_count->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("00,000 of 00,000")));
    m_previous = makeButton(this, "cmdFindPrevious", QStringLiteral("Previous"), QStringLiteral("Previous match"),
                            QStringLiteral("The previous match (Shift+F3)"));
    m_next = makeButton(this, "cmdFindNext", QStringLiteral("Next"), QStringLiteral("Next match"),
                        QStringLiteral("The next match (Enter, F3)"));
    m_close = makeButton(this, "cmdFindClose", QStringLiteral("Close"), QStringLiteral("Close find"),
                         QStringLiteral("Closes the find bar (Escape)"));
    layout->addWidget(caption);
    layout->addWidget(m_field);
    layout->addWidget(m_count);
    layout->addWidget(m_previous);
    layout->addWidget(m_next);
    layout->addWidget(m_close);
    layout->addStretch(1);
    setFocusProxy(m_field);

    connect(m_field, &QLineEdit::textChanged, this, [this] {
        // A new text starts afresh: with the focus in the field, the next step goes to the first
        // or last match, not on from a match of the old text.
        m_current.clear();
        apply();
    });
    connect(m_previous, &QToolButton::clicked, this, [this] { step(-1); });
    connect(m_next, &QToolButton::clicked, this, [this] { step(1); });
    connect(m_close, &QToolButton::clicked, this, &FindBar::close);

    // Ctrl+F is free in this window (no control of it uses it); F3 only while the bar is open.
    auto* find = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), window);
    connect(find, &QShortcut::activated, this, &FindBar::open);
    m_findNext = new QShortcut(QKeySequence(Qt::Key_F3), window);
    m_findPrevious = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3), window);
    // Off until open() enables them, so F3 does nothing here while the bar is closed.
    m_findNext->setEnabled(false);
    m_findPrevious->setEnabled(false);
    connect(m_findNext, &QShortcut::activated, this, [this] { step(1); });
    connect(m_findPrevious, &QShortcut::activated, this, [this] { step(-1); });

    // "/" and Escape on the tiles: keys a tile does not use go on to its surface.
    if (m_view) {
        m_view->sourceView()->canvas()->installEventFilter(this);
        // Tiles made while the bar is closed are not watched here; open() picks them up.
        connect(m_view, &GroupView::tileCreated, this, [this](uEndPoint* tile) {
            if (isOpen())
                watchTile(tile);
        });
        connect(m_view, &GroupView::tilesClearing, this, [this] {
            // The listed tiles are about to go. The timer lets the change of group run on first,
            // and apply() then lists the new tiles.
            if (isOpen())
                m_refresh.start();
        });
    }
    if (m_picture)
        m_picture->canvas()->installEventFilter(this);

    m_refresh.setSingleShot(true);
    m_refresh.setInterval(kRefreshMs);
    connect(&m_refresh, &QTimer::timeout, this, &FindBar::apply);
    // A child not hidden explicitly would appear with its parent, and isOpen() would report true
    // from the start.
    hide();
}

FindBar::~FindBar() = default;

QString FindBar::countText(int matched, int total) {
    return groupedCount(matched) + QStringLiteral(" of ") + groupedCount(total);
}

// The tile must not be null. An empty text is contained in everything, so apply() rules it out
// before asking.
bool FindBar::tileMatches(const uEndPoint* tile, const QString& text) {
    if (tile->lblName()->text().contains(text, Qt::CaseInsensitive) ||
        tile->lblSource()->text().contains(text, Qt::CaseInsensitive))
        return true;
    const cEndpoint* record = tile->Endpoint();
    // Without an address nothing is put together, so a record with only a port cannot match on
    // that port.
    if (!record || record->IPAddress().isEmpty())
        return false;
    // The address as the tile's tooltip gives it, with its port.
    const QString address = record->IPPort() > 0
                                ? record->IPAddress() + QLatin1Char(':') + QString::number(record->IPPort())
                                : record->IPAddress();
    return address.contains(text, Qt::CaseInsensitive);
}

void FindBar::open() {
    if (m_view)
        m_view->finishDrawing();
    if (!isOpen()) {
        QWidget* focus = QApplication::focusWidget();
        // Remembered only on the way from closed to open, so Ctrl+F in an open bar does not
        // overwrite the place to return to.
        m_before = focus && !isAncestorOf(focus) ? focus : nullptr;
        m_current.clear();
        if (m_view) {
            // These ranges must be the same as in apply(), or a tile would be listed without its
            // text changes being followed.
            for (int i = 1; i <= m_view->highestSourceIndex(); ++i)
                watchTile(m_view->sourceTile(i));
            for (int n = 2; n <= m_view->highestDestinationIndex(); ++n)
                watchTile(m_view->destinationTile(n));
        }
        // Must come before the signal and apply(): place() returns 0 and apply() lists nothing
        // while the bar is hidden.
        show();
        m_findNext->setEnabled(true);
        m_findPrevious->setEnabled(true);
        emit placementChanged();
        apply();
    }
    m_field->setFocus(Qt::ShortcutFocusReason);
    m_field->selectAll();
}

void FindBar::close() {
    if (!isOpen())
        return;
    // Read before hide(), which takes the focus away from anything inside the bar.
    const bool hadFocus = isAncestorOf(QApplication::focusWidget());
    m_refresh.stop();
    m_findNext->setEnabled(false);
    m_findPrevious->setEnabled(false);
    // m_order names the tiles that may wear a look, so they are reset before it is cleared. Tiles
    // deleted meanwhile have become null and are skipped.
    for (const Entry& e : std::as_const(m_order))
        if (e.tile)
            e.tile->setFindLook(FindLook::Plain);
    m_order.clear();
    m_matched = 0;
    // The focus leaves the bar for the match it was last on, else for where it was before.
    if (hadFocus) {
        // The focus is handed over while the bar still shows; on hiding a focused widget Qt would
        // choose the next one itself.
        QWidget* target = FocusReturn::canTake(m_current) ? static_cast<QWidget*>(m_current.data()) : nullptr;
        if (!target && FocusReturn::canTake(m_before))
            target = m_before;
        if (target)
            target->setFocus(Qt::OtherFocusReason);
        else
            clearFocus();
    }
    hide();
    emit placementChanged();
}

double FindBar::place(double left, double top, double width) {
    if (!isOpen())
        return 0;
    // The size hint is in pixels, the region's layout in twips.
    const double height = pixelsToTwips(sizeHint().height());
    Move(left, top, width, height);
    return height;
}

// Tiles deleted since the last apply() are left out, so the list can be shorter than m_matched.
QList<uEndPoint*> FindBar::matches() const {
    QList<uEndPoint*> out;
    for (const Entry& e : m_order)
        if (e.matched && e.tile)
            out << e.tile.data();
    return out;
}

void FindBar::watchTile(uEndPoint* tile) {
    // Every opening watches all tiles again; the unique connection keeps that to one call per
    // change. It works only with a member function as the slot, not with a lambda. close() leaves
    // the connections in place.
    if (tile)
        connect(tile, &uEndPoint::textsChanged, this, &FindBar::onTileTextsChanged, Qt::UniqueConnection);
}

void FindBar::onTileTextsChanged() {
    // A running timer is not restarted, so a steady stream of reports cannot keep putting the
    // refresh off.
    if (isOpen() && !m_refresh.isActive())
        m_refresh.start();
}

void FindBar::apply() {
    if (m_view)
        m_view->finishDrawing();
    // Stopped after the drawing is finished, so a refresh started during it is dropped too: this
    // pass covers it.
    m_refresh.stop();
    m_order.clear();
    m_matched = 0;
    if (!isOpen() || !m_view)
        return;
    const QString text = m_field->text();
    const auto visit = [&](uEndPoint* tile) {
        if (!tile)
            return;
        // A hidden tile is never found: nothing could be seen or focused there.
        if (tile->isHidden() || !tile->Endpoint()) {
            // It may still be dimmed or outlined from an earlier pass, and close() resets only the
            // tiles in m_order.
            tile->setFindLook(FindLook::Plain);
            return;
        }
        // With no text every shown tile is listed as unmatched, yet keeps its plain look.
        const bool matched = !text.isEmpty() && tileMatches(tile, text);
        m_matched += matched ? 1 : 0;
        m_order.append({tile, matched});
        tile->setFindLook(text.isEmpty() ? FindLook::Plain : matched ? FindLook::Match : FindLook::Dimmed);
    };
    for (int i = 1; i <= m_view->highestSourceIndex(); ++i)
        visit(m_view->sourceTile(i));
    for (int n = 2; n <= m_view->highestDestinationIndex(); ++n)
        visit(m_view->destinationTile(n));
    const QString count = text.isEmpty() ? QString() : countText(m_matched, int(m_order.size()));
    m_count->setText(count);
    m_count->setAccessibleName(count.isEmpty() ? QStringLiteral("Matches") : count + QStringLiteral(" match"));
}

// The direction must be 1 or -1. Without any match the focus stays where it is.
void FindBar::step(int direction) {
    if (m_view)
        m_view->finishDrawing();
    if (!isOpen())
        return;
    // A waiting refresh is done now, so the step does not follow outdated matches.
    if (m_refresh.isActive())
        apply();
    if (m_matched == 0)
        return;
    const int size = int(m_order.size());
    // From the tile the focus is on, else from the match last moved to.
    const QWidget* focus = QApplication::focusWidget();
    // The focused tile counts as the start even if it does not match itself.
    int from = -1;
    for (int i = 0; i < size && from < 0; ++i)
        if (m_order[i].tile && m_order[i].tile == focus)
            from = i;
    if (from < 0 && m_current)
        for (int i = 0; i < size && from < 0; ++i)
            if (m_order[i].tile == m_current)
                from = i;
    // A place just outside the list, so that the first step lands on the first tile going forward
    // or the last going back.
    if (from < 0)
        from = direction > 0 ? -1 : size;
    for (int k = 1; k <= size; ++k) {
        // Adding size keeps the remainder from going negative: with 5 tiles, going back from 0
        // gives -1, then 4; going forward from 4 gives 0. At k == size the walk is back at its
        // start, so a sole match is focused again.
        const int i = ((from + direction * k) % size + size) % size;
        if (m_order[i].matched && m_order[i].tile) {
            focusTile(m_order[i].tile);
            return;
        }
    }
}

void FindBar::focusTile(uEndPoint* tile) {
    m_current = tile;
    tile->setFocus(Qt::OtherFocusReason);
    // Scrolled into view also when it had the focus already.
    for (QWidget* up = tile->parentWidget(); up; up = up->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(up)) {
            // Only the nearest scroll area around the tile is moved, leaving 8 pixels of margin.
            area->ensureWidgetVisible(tile, 8, 8);
            break;
        }
}

bool FindBar::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return Twips<QWidget>::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // Keys of the number pad carry an extra flag; without it its Enter counts like the main one.
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    if (watched == m_field) {
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            (mods == Qt::NoModifier || mods == Qt::ShiftModifier)) {
            step(mods == Qt::ShiftModifier ? -1 : 1);
            return true;
        }
        if (key->key() == Qt::Key_Escape && mods == Qt::NoModifier) {
            close();
            return true;
        }
        // All other keys go on to the field, so "/" can be typed there.
        return false;
    }
    // A key a tile left to its surface: "/" opens the bar, Escape closes it.
    if (key->text() == QLatin1String("/") && !(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        open();
        return true;
    }
    if (key->key() == Qt::Key_Escape && mods == Qt::NoModifier && isOpen()) {
        close();
        return true;
    }
    return Twips<QWidget>::eventFilter(watched, event);
}

// Receives the keys a focused button leaves unused; Escape in the field has already been taken by
// eventFilter().
void FindBar::keyPressEvent(QKeyEvent* event) {
    // Escape on one of the bar's buttons.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    Twips<QWidget>::keyPressEvent(event);
}

bool FindBar::focusNextPrevChild(bool next) {
    // Tab goes through the field and the buttons, then on to the window's next region.
    const QList<QWidget*> order{m_field, m_previous, m_next, m_close};
    const int at = int(order.indexOf(QApplication::focusWidget()));
    if (at >= 0) {
        // Boxes that cannot take the focus are passed over. From the field (0) Shift+Tab gives -1,
        // which ends the loop and leaves the move to the base class.
        for (int to = at + (next ? 1 : -1); to >= 0 && to < order.size(); to += next ? 1 : -1)
            if (FocusReturn::canTake(order[to])) {
                order[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
                return true;
            }
    }
    return Twips<QWidget>::focusNextPrevChild(next);
}
