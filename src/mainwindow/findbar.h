#pragma once
// The find bar above the picture: Ctrl+F anywhere in the window (or "/" on the tiles) opens it,
// and what is typed narrows the group shown to the tiles whose name, address or second line
// contains it, in any letter case. Matches are outlined and the others dimmed (a look laid over
// the tiles, nothing else of theirs changes); Enter and F3 / Shift+F3 move the keyboard focus to
// the next / previous match, round the ends, where Space marks it as a click does; Escape closes
// the bar and the tiles look as before. Sources and destinations alike; hidden tiles never match.

#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "outside/widgets/twips.h"

class GroupView;
class QLabel;
class QLineEdit;
class QShortcut;
class QToolButton;
class uEndPoint;
class uPictureArea;

class FindBar : public Twips<QWidget> {
    Q_OBJECT
public:
    // Lives in parent (the region above the picture), hidden until opened. The keys are bound
    // in window; "/" and Escape only on the tile surfaces of view and picture.
    FindBar(GroupView* view, uPictureArea* picture, QWidget* window, QWidget* parent);
    ~FindBar() override;

    bool isOpen() const { return !isHidden(); }
    // Shows the bar (or, open, keeps it) with the focus in its field, the text selected.
    void open();
    // Hides the bar and lays every tile's look back.
    void close();
    // The focus to the next (step 1) or previous (step -1) match, round the ends.
    void step(int direction);

    // Places the bar at the top of its region when open; returns the twips it takes there,
    // 0 while closed.
    double place(double left, double top, double width);

    QLineEdit* field() const { return m_field; }
    QLabel* countLabel() const { return m_count; }
    // The matches of the group shown, in order (sources, then destinations, by number), and
    // the tiles they are counted among (every tile shown).
    QList<uEndPoint*> matches() const;
    int tileCount() const { return int(m_order.size()); }
    // Whether a tile's name, address or second line contains the text (letter case aside).
    static bool tileMatches(const uEndPoint* tile, const QString& text);
    // The count as shown: "3 of 2,100".
    static QString countText(int matched, int total);

signals:
    // The bar was opened or closed: the region lays its parts out again.
    void placementChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Entry {
        QPointer<uEndPoint> tile;
        bool matched;
    };
    // Matches every tile of the group against the text and sets the looks and the count.
    void apply();
    void watchTile(uEndPoint* tile);
    void onTileTextsChanged();
    void focusTile(uEndPoint* tile);

    QPointer<GroupView> m_view;
    QPointer<uPictureArea> m_picture;
    QLineEdit* m_field = nullptr;
    QLabel* m_count = nullptr;
    QToolButton* m_previous = nullptr;
    QToolButton* m_next = nullptr;
    QToolButton* m_close = nullptr;
    QShortcut* m_findNext = nullptr;
    QShortcut* m_findPrevious = nullptr;
    QList<Entry> m_order;
    int m_matched = 0;
    // The match the focus was last moved to, and where the focus was when the bar opened.
    QPointer<uEndPoint> m_current;
    QPointer<QWidget> m_before;
    // A tile's texts changed (a station's report, a new group drawn): matched again shortly.
    QTimer m_refresh;
};
