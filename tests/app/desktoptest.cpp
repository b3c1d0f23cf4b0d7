// The running window as a desktop user meets it, offscreen: its chrome legible whatever palette
// the desktop hands it, the button row in its place from the first paint on, the focus kept
// through a take, an undo and a message box, source tiles whole beside a scroll bar, and its
// button panels buttons to assistive tools.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QDockWidget>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QStyle>
#include <QStyleFactory>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

#include "../takecontrol/takeworld.h"
#include "contrast.h"
#include "dialogs/qtoperator.h"
#include "mainwindow/layoutmath.h"
#include "mainwindow/takedesk.h"
#include "outside/widgets/clockstrip.h"
#include "outside/widgets/panel3.h"
#include "outside/widgets/scrolledcanvas.h"
#include "outside/widgets/tabstrip3.h"

using namespace Take;

namespace {

// The inner part of a control, without its border and focus frame, where its text lies.
QImage inner(QWidget* widget, int inset = 4) {
    return widget->grab(widget->rect().adjusted(inset, inset, -inset, -inset)).toImage();
}

// A desktop's dark palette, as a dark theme hands it to the program.
QPalette darkDesktop() {
    QPalette p(QColor(53, 53, 53), QColor(42, 42, 42));
    for (const QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(g, QPalette::Window, QColor(53, 53, 53));
        p.setColor(g, QPalette::WindowText, QColor(238, 238, 236));
        p.setColor(g, QPalette::Base, QColor(42, 42, 42));
        p.setColor(g, QPalette::Text, QColor(238, 238, 236));
        p.setColor(g, QPalette::Button, QColor(53, 53, 53));
        p.setColor(g, QPalette::ButtonText, QColor(238, 238, 236));
        p.setColor(g, QPalette::Highlight, QColor(21, 83, 158));
        p.setColor(g, QPalette::HighlightedText, Qt::white);
        p.setColor(g, QPalette::ToolTipBase, QColor(30, 30, 30));
        p.setColor(g, QPalette::ToolTipText, QColor(238, 238, 236));
    }
    return p;
}

// The application's palette and style for a test, put back after it.
class DesktopLook {
public:
    explicit DesktopLook(const QPalette& palette)
        : m_palette(QApplication::palette())
        , m_style(QApplication::style()->name()) {
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QApplication::setPalette(palette);
    }
    ~DesktopLook() {
        QApplication::setStyle(QStyleFactory::create(m_style));
        QApplication::setPalette(m_palette);
    }

private:
    QPalette m_palette;
    QString m_style;
};

class DesktopWindow : public ::testing::Test {
protected:
    void SetUp() override {
        studio = w.add(QStringLiteral("Studio"), QStringLiteral("127.0.0.1"), 2);
        other = w.add(QStringLiteral("Other"), QStringLiteral("127.0.0.4"), 2);
        target = w.add(QStringLiteral("Target"), QStringLiteral("127.0.0.2"), 2);
        ASSERT_TRUE(studio && other && target);
        target->setSource(2, other->address(), 0); // so that an undo can put it back
    }
    void
    start(const QByteArray& ini = "[Security]\r\nPassword=pw\r\n[General]\r\nCloseControlAfterTake=0\r\n",
          int spareSources = 0) {
        QString sources = source(QStringLiteral("Studio"), studio) + source(QStringLiteral("Other"), other);
        for (int i = 1; i <= spareSources; ++i)
            sources += element("source", QStringLiteral("Spare %1").arg(i), nullptr, QString(), 0);
        w.start(sources, display(QStringLiteral("Network"), destination(QStringLiteral("Target"), target)),
                ini);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(waitUntil([&] { return w.allAnswering(); })) << "stations did not answer";
        w.window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.window.get()));
    }
    TakeDesk* desk() const { return w.window->takeDesk; }
    QPoint buttonPlace() const { return w.window->pnlTakeControl->mapTo(w.window.get(), QPoint(0, 0)); }

    World w;
    SimStation* studio = nullptr;
    SimStation* other = nullptr;
    SimStation* target = nullptr;
};

} // namespace

// Under the light and the dark Fusion palette every text of the chrome stands out from its
// background by at least 4.5:1: menu bar, tabs, captions, buttons (the disabled one too), the
// status strip, the take report dock and a message box; the palette's own text roles as well.
TEST_F(DesktopWindow, ChromeTextsAreLegibleUnderLightAndDarkPalettes) {
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
        const DesktopLook look(dark ? darkDesktop() : fusion->standardPalette());
        start();
        ASSERT_FALSE(HasFatalFailure());
        desk()->refresh(); // the fleet's counts
        ASSERT_TRUE(desk()->fleetButton()->isVisible());
        desk()->reportSummary()->setText(QStringLiteral("Studio \u2192 1 destination: 1 confirmed"));

        frmMain* window = w.window.get();
        QMenuBar* bar = window->menuBar();
        const struct {
            const char* what;
            QImage picture;
        } texts[] = {
            {"menu bar", bar->grab(bar->actionGeometry(bar->actions().first())).toImage()},
            {"group tab",
             window->tbsGroups->grab(window->tbsGroups->tabRect(1).adjusted(6, 4, -6, -3)).toImage()},
            {"sources caption", inner(window->pnlSourceCaption, 2)},
            {"destinations caption", inner(window->pnlDestinationsCaption, 2)},
            {"Select Items", inner(window->pnlSelectItems)},
            {"Take Control, disabled", inner(window->pnlTakeControl)},
            {"clock", window->ctlClockStrip
                          ->grab(QRect(window->ctlClockStrip->width() - 90, 4, 86,
                                       window->ctlClockStrip->height() - 8))
                          .toImage()},
            {"take report line", desk()->reportSummary()->grab().toImage()},
            {"fleet counts", inner(desk()->fleetButton(), 3)},
        };
        for (const auto& t : texts) {
            SCOPED_TRACE(t.what);
            ASSERT_FALSE(t.picture.isNull());
            EXPECT_GE(Contrast::ofText(t.picture), Contrast::kBodyText);
        }

        // The dock and a message box draw with the same palette.
        QToolButton* details = w.window->findChild<QToolButton*>(QStringLiteral("cmdTakeDetails"));
        ASSERT_TRUE(details);
        details->show();
        details->setChecked(true);
        QDockWidget* dock = desk()->reportDock();
        ASSERT_TRUE(dock);
        ASSERT_TRUE(waitUntil([&] { return dock->isVisible(); }));
        desk()->reportTable()->setRowCount(1);
        desk()->reportTable()->setItem(0, 0, new QTableWidgetItem(QStringLiteral("Target")));
        const QRect cell = desk()->reportTable()->visualItemRect(desk()->reportTable()->item(0, 0));
        EXPECT_GE(Contrast::ofText(desk()->reportTable()->viewport()->grab(cell).toImage()),
                  Contrast::kBodyText)
            << "report row";
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Konvel"),
                        QStringLiteral("Password has been entered incorrectly"), QMessageBox::Ok);
        box.ensurePolished();
        box.adjustSize();
        const QLabel* text = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        ASSERT_TRUE(text);
        EXPECT_GE(Contrast::ofText(box.grab(text->geometry()).toImage()), Contrast::kBodyText)
            << "message box";

        const QPalette tip = QToolTip::palette();
        EXPECT_GE(Contrast::ratio(tip.color(QPalette::ToolTipText), tip.color(QPalette::ToolTipBase)),
                  Contrast::kBodyText)
            << "tooltips";
        EXPECT_EQ(tip.color(QPalette::ToolTipBase), QApplication::palette().color(QPalette::ToolTipBase))
            << "tooltips in the chrome's palette";
        const QPalette p = QApplication::palette();
        const std::pair<QPalette::ColorRole, QPalette::ColorRole> pairs[] = {
            {QPalette::WindowText, QPalette::Window},       {QPalette::Text, QPalette::Base},
            {QPalette::ButtonText, QPalette::Button},       {QPalette::HighlightedText, QPalette::Highlight},
            {QPalette::ToolTipText, QPalette::ToolTipBase}, {QPalette::PlaceholderText, QPalette::Base},
        };
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            for (const auto& [fore, back] : pairs)
                EXPECT_GE(Contrast::ratio(p.color(group, fore), p.color(group, back)), Contrast::kBodyText)
                    << "group " << group << " role " << fore << " on " << back;

        w.window->Form_Unload();
        w.window.reset();
        flushDeletes();
    }
}

// The status strip has its height from the first paint: the fleet's counts a second later, and
// the "Details" button after a take, leave the buttons where they were.
// The window's button panels reach assistive tools as buttons named by their captions, with a
// press action; its caption panels stay panes.
TEST_F(DesktopWindow, ButtonPanelsAreButtonsToAssistiveTools) {
    start();
    ASSERT_FALSE(HasFatalFailure());
    frmMain* window = w.window.get();
    const struct {
        QWidget* widget;
        QAccessible::Role role;
        QString name;
    } controls[] = {
        {window->pnlSelectItems, QAccessible::Button, QStringLiteral("Select Items")},
        {window->pnlTakeControl, QAccessible::Button, QStringLiteral("Take Control")},
        {window->cmdMoreGroups, QAccessible::Button, QStringLiteral("More")},
        {window->pnlSourceCaption, QAccessible::Pane, window->pnlSourceCaption->Caption()},
    };
    for (const auto& c : controls) {
        SCOPED_TRACE(c.name.toStdString());
        QAccessibleInterface* i = QAccessible::queryAccessibleInterface(c.widget);
        ASSERT_TRUE(i);
        EXPECT_EQ(i->role(), c.role);
        EXPECT_EQ(i->text(QAccessible::Name), c.name);
        ASSERT_TRUE(i->actionInterface());
        const QStringList actions = i->actionInterface()->actionNames();
        EXPECT_EQ(actions.contains(QAccessibleActionInterface::pressAction()),
                  c.role == QAccessible::Button && c.widget->isEnabled());
    }
    // Pressing "Select Items" through the tool is a click on it: the window asks for the password.
    QSignalSpy clicks(window->pnlSelectItems, &uPanel3::Click);
    QAccessibleInterface* select = QAccessible::queryAccessibleInterface(window->pnlSelectItems);
    ASSERT_TRUE(select->state().checkable);
    select->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(clicks.count(), 1);
}

TEST_F(DesktopWindow, TheButtonRowStaysWhereTheFirstPaintPutIt) {
    start();
    ASSERT_FALSE(HasFatalFailure());
    // As at the first paint: nothing in the strip yet.
    desk()->fleetButton()->hide();
    QCoreApplication::processEvents();
    const QPoint first = buttonPlace();
    const int stripHeight = w.window->statusBar()->height();
    ASSERT_GT(stripHeight, 0);

    desk()->refresh();
    ASSERT_TRUE(desk()->fleetButton()->isVisible());
    w.window->findChild<QToolButton*>(QStringLiteral("cmdTakeDetails"))->show();
    desk()->reportSummary()->setText(QStringLiteral("Studio \u2192 1 destination: 1 confirmed"));
    settle(200);
    EXPECT_EQ(w.window->statusBar()->height(), stripHeight);
    EXPECT_EQ(buttonPlace(), first);
}

// "Take Control" pressed from the keyboard keeps the focus (or hands it to "Select Items" when a
// take locks the panel again); so does Ctrl+Z, the undo.
TEST_F(DesktopWindow, FocusStaysAfterATakeAndAnUndo) {
    for (const bool closeAfterTake : {false, true}) {
        SCOPED_TRACE(closeAfterTake ? "close control after take" : "stays unlocked");
        start(QByteArray("[Security]\r\nPassword=pw\r\n[General]\r\nCloseControlAfterTake=") +
              (closeAfterTake ? "1" : "0") + "\r\n");
        ASSERT_FALSE(HasFatalFailure());
        desk()->tracker()->setAnswerWindow(400);
        click(w.src(1));
        click(w.dst(3));
        w.unlock();
        ASSERT_TRUE(w.window->pnlTakeControl->isEnabled());

        w.window->pnlTakeControl->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(w.window->pnlTakeControl->hasFocus());
        QTest::keyClick(w.window->pnlTakeControl, Qt::Key_Space);
        ASSERT_TRUE(waitUntil([&] { return target->receivedBytes().contains("CFG SYS NM,"); }));
        QWidget* expected = closeAfterTake ? static_cast<QWidget*>(w.window->pnlSelectItems)
                                           : static_cast<QWidget*>(w.window->pnlTakeControl);
        EXPECT_EQ(QApplication::focusWidget(), expected);
        EXPECT_NE(QApplication::focusWidget(), w.window->tbsGroups);

        if (!closeAfterTake) {
            // Ctrl+Z with the focus on "Take Control": the undo disables the buttons while it
            // runs, and the focus comes back.
            ASSERT_TRUE(waitUntil([&] { return desk()->tracker()->settled(); }));
            desk()->refresh();
            ASSERT_TRUE(desk()->mnuUndoTake()->isEnabled()) << desk()->mnuUndoTake()->toolTip().toStdString();
            target->clearTranscript();
            QTest::keyClick(w.window->pnlTakeControl, Qt::Key_Z, Qt::ControlModifier);
            EXPECT_TRUE(waitUntil([&] { return target->receivedBytes().contains("CFG SYS NM,2,127.0.0.4"); }))
                << target->receivedBytes().toStdString();
            EXPECT_EQ(QApplication::focusWidget(), w.window->pnlTakeControl);
        }
        w.window->Form_Unload();
        w.window.reset();
        flushDeletes();
    }
}

// A message box closed by the operator gives the focus back to the control that had it.
TEST_F(DesktopWindow, AClosedMessageBoxGivesTheFocusBack) {
    start();
    ASSERT_FALSE(HasFatalFailure());
    QtOperatorService real;
    OperatorService* scripted = setOperatorService(&real);
    w.window->pnlSelectItems->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(w.window->pnlSelectItems->hasFocus());
    bool closed = false;
    QTimer::singleShot(200, [&] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            // Meanwhile the control went and came back, as the buttons do during a take.
            w.window->pnlSelectItems->setEnabled(false);
            w.window->pnlSelectItems->setEnabled(true);
            box->close();
            closed = true;
        }
    });
    operatorService().messageBox(QStringLiteral("Password has been entered incorrectly"),
                                 MsgIcon::Exclamation);
    setOperatorService(scripted);
    ASSERT_TRUE(closed);
    // The window manager activates the window again.
    w.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.window.get()));
    EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == w.window->pnlSelectItems; }, 3000))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none");
}

// Forty sources need a scroll bar: it widens the source panel, so every tile keeps the width it
// has without one and lies whole beside the bar.
TEST_F(DesktopWindow, FortySourcesKeepTheirWidthBesideTheScrollBar) {
    start("[Security]\r\nPassword=pw\r\n", 38);
    ASSERT_FALSE(HasFatalFailure());
    GroupView* view = w.view();
    ASSERT_EQ(view->highestSourceIndex(), 40);
    const ScrolledCanvas* column = view->sourceView();
    ASSERT_TRUE(column->verticalScrollBar()->isVisible());
    const double colW = GroupLayout::sourceColumnWidth(frmMain::kSourcePanelWidth);
    const int seen = column->viewport()->width();
    for (int i = 1; i <= 40; ++i) {
        SCOPED_TRACE(i);
        const uEndPoint* tile = view->sourceTile(i);
        EXPECT_EQ(tile->Width(), colW);
        EXPECT_LE(tile->x() + tile->width(), seen) << "not under the scroll bar";
    }
    EXPECT_EQ(w.window->pnlSources->Width(), frmMain::kSourcePanelWidth + view->sourceBarTwips());
    EXPECT_EQ(w.window->pnlNetworks->Left(),
              std::round(w.window->pnlSources->Left() + w.window->pnlSources->Width() + 60));
}
