#pragma once
// A strip of tabs numbered from 1 along its top edge. Children are parented to the strip and
// placed in its own twips coordinates; the tab row takes the top kTabRowTwips.
//
// Writing SelectedTab selects the tab and emits TabSelected at once, also when the value is the
// one already selected. An operator click on a tab emits TabSelected when it changes the
// selection. Values outside 1..TabCount are ignored.

#include <QList>
#include <QRect>
#include <QString>

#include "outside/widgets/twips.h"

class uTabStrip3 : public Twips<QWidget> {
    Q_OBJECT
public:
    static constexpr double kTabRowTwips = 390;

    explicit uTabStrip3(QWidget* parent = nullptr);
    ~uTabStrip3() override;

    short TabCount() const { return static_cast<short>(m_captions.size()); }
    // New tabs have empty captions; the selection is kept within the new count.
    void setTabCount(short count);
    QString TabCaption(int i) const;
    void setTabCaption(int i, const QString& caption);
    short SelectedTab() const { return m_selected; }
    void setSelectedTab(short tab);

    // Pixel rectangle of tab i's header (empty when out of range).
    QRect tabRect(int i) const;
    // The next (1) or previous (-1) tab, round the end, selected as an operator's click does.
    void selectNeighbour(int step);

signals:
    void TabSelected();
    // The operator clicked (or pressed Space on) the tab that is already selected.
    void SelectedTabClicked();
    void Resize();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent*) override { update(); }
    void focusOutEvent(QFocusEvent*) override { update(); }
    void resizeEvent(QResizeEvent* event) override;

private:
    int tabAt(const QPoint& pos) const;
    void describeSelection();

    QList<QString> m_captions;
    short m_selected = 0;
};
