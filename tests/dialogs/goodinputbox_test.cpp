// The input dialog, driven as an operator would: the routine blocks, a timer finds the box that
// appeared and types into it.
#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <ostream>

#include <functional>
#include <memory>

#include "dialogs/goodinputbox.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// Readable QString values in failure messages.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

// Top-level widgets include hidden ones, so a box that was only hidden is left out here; it would
// otherwise be taken for one that is waiting for input.
QList<frmGoodInputBox*> visibleBoxes() {
    QList<frmGoodInputBox*> boxes;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<frmGoodInputBox*>(w); box && box->isVisible())
            boxes << box;
    return boxes;
}

// Runs action on the next visible, active input box other than those in skip. Gives up after a few
// seconds, cancelling every open box so that no test hangs.
void onNextBox(std::function<void(frmGoodInputBox*)> action, QList<frmGoodInputBox*> skip = {}) {
    // This function returns at once, before any box exists; the timer fires later, inside the
    // event loop of the blocking call the test makes next. The application owns it, so it outlives
    // this scope.
    auto* poll = new QTimer(qApp);
    // Shared because the lambda outlives this function. The time runs from arming, not from the
    // moment a box opens.
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    // The action and skip are copied into the lambda, but what the action itself captured by
    // reference must live until it has run. The tests keep such locals on the stack across the
    // blocking call.
    QObject::connect(poll, &QTimer::timeout, poll, [poll, clock, action, skip] {
        for (frmGoodInputBox* box : visibleBoxes()) {
            // Act only once the box is active, as the operator would: activation is what gives
            // the text box its focus and selection.
            if (!skip.contains(box) && box->isActiveWindow()) {
                // The timer stops before the action runs, because an action may open a box of its
                // own and so run a nested event loop; a live timer would fire there and run the
                // action again. Deletion is deferred since this very lambda is still executing.
                poll->deleteLater();
                poll->stop();
                action(box);
                return;
            }
        }
        if (clock->elapsed() > 5000) {
            poll->stop();
            poll->deleteLater();
            ADD_FAILURE() << "no input box appeared";
            // Boxes in skip are cancelled too: an outer wait would otherwise stay blocked after
            // the inner one had given up.
            for (frmGoodInputBox* box : visibleBoxes())
                box->CancelClicked();
        }
    });
    poll->start(5);
}

// What one call gave back: its return value, true for a cancel, and the text it wrote through the
// reference.
struct Answer {
    bool cancelled;
    QString result;
};

// Blocks until the box is answered, so onNextBox must be armed first. The defaults stand for no
// default text, no length limit, no mask, a modal wait and no owner.
Answer ask(const QString& defaultText = QString(), int maxLength = 0, const QString& mask = QString(),
           bool modal = true, QWidget* owner = nullptr) {
    // The marker text shows whether the routine wrote the result: a cancel has to replace it with
    // an empty string, and leaving it alone fails the comparison.
    Answer a{false, QStringLiteral("untouched")};
    a.cancelled = GoodInputBox(QStringLiteral("Prompt"), QStringLiteral("Title"), defaultText, maxLength,
                               a.result, owner, mask, modal, QColor(), QIcon());
    return a;
}

class GoodInputBoxTest : public ::testing::Test {
protected:
    // Runs after each test. Hidden top-level widgets are listed as well, so a dialog that was
    // hidden but not deleted is also caught.
    void TearDown() override {
        // Every call unloads its dialog.
        for (QWidget* w : QApplication::topLevelWidgets())
            EXPECT_EQ(qobject_cast<frmGoodInputBox*>(w), nullptr) << "a dialog outlived its call";
    }
};

// Six ways to end the box, each run modal and modeless, twelve calls in all. A cancel returns true
// and an empty text whatever was typed: "secret" followed by Cancel gives true and "".
TEST_F(GoodInputBoxTest, AnswersByButtonsKeysAndCloseBox) {
    struct Case {
        const char* name;
        QString typed;
        std::function<void(frmGoodInputBox*)> finish;
        bool cancelled;
        QString result;
    };
    const Case cases[] = {
        {"ok button", QStringLiteral("abc"),
         [](frmGoodInputBox* b) { QTest::mouseClick(b->cmdOk, Qt::LeftButton); }, false,
         QStringLiteral("abc")},
        {"ok empty", QString(), [](frmGoodInputBox* b) { QTest::mouseClick(b->cmdOk, Qt::LeftButton); },
         false, QString()},
        {"cancel after typing", QStringLiteral("secret"),
         [](frmGoodInputBox* b) { QTest::mouseClick(b->cmdCancel, Qt::LeftButton); }, true, QString()},
        {"enter", QStringLiteral("typed"),
         [](frmGoodInputBox* b) { QTest::keyClick(b->Text1, Qt::Key_Return); }, false,
         QStringLiteral("typed")},
        {"escape", QStringLiteral("typed"),
         [](frmGoodInputBox* b) { QTest::keyClick(b->Text1, Qt::Key_Escape); }, true, QString()},
        {"close box", QStringLiteral("typed"),
         [](frmGoodInputBox* b) {
             // The close is refused: the dialog only hides, and the wait ends as a cancel.
             EXPECT_FALSE(b->close());
             EXPECT_FALSE(b->isVisible());
         },
         true, QString()},
    };
    for (const Case& c : cases) {
        for (const bool modal : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (modal ? " modal" : " modeless"));
            // Capturing the case by reference is fine, as ask does not return until the box has
            // ended, within the same turn of the loop.
            onNextBox([&c](frmGoodInputBox* b) {
                QTest::keyClicks(b->Text1, c.typed);
                c.finish(b);
            });
            const Answer a = ask(QString(), 0, QString(), modal);
            EXPECT_EQ(a.cancelled, c.cancelled);
            EXPECT_EQ(a.result, c.result);
        }
    }
}

TEST_F(GoodInputBoxTest, TypingReplacesTheSelectedDefault) {
    onNextBox([](frmGoodInputBox* b) {
        // Both checks come before the first key. With the whole default selected, typing "new"
        // replaces it; with only the focus set, the answer would still contain "old value".
        EXPECT_TRUE(b->Text1->hasFocus());
        EXPECT_EQ(b->Text1->selectedText(), QStringLiteral("old value"));
        QTest::keyClicks(b->Text1, QStringLiteral("new"));
        QTest::keyClick(b->Text1, Qt::Key_Return);
    });
    const Answer a = ask(QStringLiteral("old value"));
    EXPECT_FALSE(a.cancelled);
    EXPECT_EQ(a.result, QStringLiteral("new"));
}

// The limit holds back typing but does not cut a default that is already longer. With a limit of
// 10 and a default of 300, five typed characters change nothing, while three backspaces leave 297.
TEST_F(GoodInputBoxTest, MaximumLength) {
    const QString longDefault(300, QLatin1Char('d'));
    struct Case {
        const char* name;
        QString defaultText;
        int maxLength;
        int typed;        // characters typed at the end of the text
        int backspaces;   // then removed
        qsizetype expect; // length of the answer
    };
    const Case cases[] = {
        {"limit stops the 256th", QString(), 255, 256, 0, 255},
        {"zero is no limit", QString(), 0, 300, 0, 300},
        {"long default shown whole, no growth", longDefault, 10, 5, 0, 300},
        {"long default may shrink", longDefault, 10, 0, 3, 297},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        onNextBox([&c](frmGoodInputBox* b) {
            EXPECT_EQ(b->Text1->text(), c.defaultText);
            // End drops the selection of the default and puts the cursor last. Without it the five
            // typed characters would replace all 300, and a backspace would clear the whole text.
            QTest::keyClick(b->Text1, Qt::Key_End);
            QTest::keyClicks(b->Text1, QString(c.typed, QLatin1Char('x')));
            for (int i = 0; i < c.backspaces; ++i)
                QTest::keyClick(b->Text1, Qt::Key_Backspace);
            QTest::keyClick(b->Text1, Qt::Key_Return);
        });
        const Answer a = ask(c.defaultText, c.maxLength);
        EXPECT_FALSE(a.cancelled);
        EXPECT_EQ(a.result.size(), c.expect);
        // Length alone would not show which characters survived. For the 300-character default the
        // answer must be its first 300 or 297 characters, with no x among them; with an empty
        // default this holds for any answer.
        EXPECT_TRUE(a.result.startsWith(c.defaultText.left(c.expect)));
    }
}

TEST_F(GoodInputBoxTest, MasksWithTheFirstCharacterOnly) {
    struct Case {
        QString mask;
        QString shown;
    };
    const Case cases[] = {{QStringLiteral("#*"), QStringLiteral("####")},
                          {QString(), QStringLiteral("pass")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask.toStdString());
        onNextBox([&c](frmGoodInputBox* b) {
            QTest::keyClicks(b->Text1, QStringLiteral("pass"));
            // The display text is what the box paints: "pass" under the mask "#*" shows as four #
            // signs, so the second mask character plays no part. An empty mask shows the text
            // itself.
            EXPECT_EQ(b->Text1->displayText(), c.shown);
            if (!c.mask.isEmpty()) {

                // The widget is passed along so that the style can answer for this text box rather
                // than with its general default.
                EXPECT_EQ(
                    b->Text1->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, b->Text1),
                    int(c.mask.at(0).unicode()));
            }
            QTest::mouseClick(b->cmdOk, Qt::LeftButton);
        });
        const Answer a = ask(QString(), 0, c.mask);
        // The mask changes only what is shown; the answer is the plain text.
        EXPECT_EQ(a.result, QStringLiteral("pass"));
    }
}

// The icon is chosen in order: the one given, then the owner's, then the dialog's own. Solid red
// and blue pictures make one pixel enough to tell which was used.
TEST_F(GoodInputBoxTest, TitlePromptColourIconAndOwner) {
    QWidget owner;
    QPixmap ownerPix(16, 16);
    ownerPix.fill(Qt::red);
    const QIcon ownerIcon(ownerPix);
    owner.setWindowIcon(ownerIcon);
    QPixmap givenPix(16, 16);
    givenPix.fill(Qt::blue);
    const QIcon given(givenPix);

    struct Case {
        const char* name;
        QWidget* owner;
        QIcon icon;
        QRgb expectIconColour; // 0: the designed icon (neither red nor blue)
    };
    const Case cases[] = {
        {"given icon wins", &owner, given, QColor(Qt::blue).rgb()},
        {"owner's icon", &owner, QIcon(), QColor(Qt::red).rgb()},
        {"designed icon", nullptr, QIcon(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Hidden before each case, so that its visibility afterwards comes from this call alone.
        // The second case leaves it shown, which would spoil the check of the third, where no
        // owner is passed.
        owner.hide();
        onNextBox([&c](frmGoodInputBox* b) {
            EXPECT_EQ(b->windowTitle(), QStringLiteral("Password"));
            EXPECT_EQ(b->lblCaption->text(), QStringLiteral("Enter the password"));
            EXPECT_EQ(b->palette().color(QPalette::Window), QColor(10, 20, 30));
            EXPECT_TRUE(b->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
            EXPECT_EQ(b->size(), QSize(230, 138));
            const QImage img = b->windowIcon().pixmap(16, 16).toImage();
            ASSERT_FALSE(img.isNull());
            // The alpha bits are forced on because the colours compared with are opaque.
            const QRgb centre = img.pixel(8, 8) | 0xff000000u;
            if (c.expectIconColour)
                EXPECT_EQ(centre, c.expectIconColour);
            else
                EXPECT_TRUE(centre != QColor(Qt::red).rgb() && centre != QColor(Qt::blue).rgb());
            QTest::mouseClick(b->cmdCancel, Qt::LeftButton);
        });
        QString result;
        // The blanks around prompt and title are there to be trimmed: "   Password " must appear
        // as "Password".
        GoodInputBox(QStringLiteral("  Enter the password  "), QStringLiteral("   Password "), QString(), 0,
                     result, c.owner, QString(), true, QColor(10, 20, 30), c.icon);
        // The owner is shown again at the end; without one nothing is shown.
        EXPECT_EQ(owner.isVisible(), c.owner != nullptr);
    }
}

// The calls nest: the outer action types "first", opens the inner box and blocks there until
// "second" is accepted, then presses OK on the outer box. The inner call therefore returns before
// the outer one.
TEST_F(GoodInputBoxTest, ModelessWaitAllowsASecondBoxInside) {
    QWidget owner;
    owner.show();
    Answer inner{false, QString()};
    onNextBox([&inner](frmGoodInputBox* outer) {
        QTest::keyClicks(outer->Text1, QStringLiteral("first"));
        // A handler running inside the outer wait opens its own box.
        onNextBox(
            [](frmGoodInputBox* second) {
                QTest::keyClicks(second->Text1, QStringLiteral("second"));
                QTest::mouseClick(second->cmdOk, Qt::LeftButton);
            },
            {outer});
        // Blocks inside the outer box's action. The outer box is still visible, which is why the
        // timer armed above was told to skip it.
        inner = ask(QString(), 0, QString(), false);
        // The outer box was left as it was and still waits.
        EXPECT_TRUE(outer->isVisible());
        EXPECT_EQ(outer->Text1->text(), QStringLiteral("first"));
        QTest::mouseClick(outer->cmdOk, Qt::LeftButton);
    });
    const Answer outerAnswer = ask(QString(), 0, QString(), false, &owner);
    EXPECT_FALSE(inner.cancelled);
    EXPECT_EQ(inner.result, QStringLiteral("second"));
    EXPECT_FALSE(outerAnswer.cancelled);
    EXPECT_EQ(outerAnswer.result, QStringLiteral("first"));
}

TEST_F(GoodInputBoxTest, OwnerDestroyedWhileWaitingEndsAsCancel) {
    for (const bool modal : {false, true}) {
        SCOPED_TRACE(modal ? "modal" : "modeless");
        // A new owner for each run, since the action destroys it.
        auto owner = std::make_unique<QWidget>();
        owner->show();
        // Becomes null by itself when the dialog is deleted, so it can tell a living dialog from
        // an unloaded one without touching freed memory.
        QPointer<frmGoodInputBox> seen;
        onNextBox([&](frmGoodInputBox* b) {
            seen = b;
            QTest::keyClicks(b->Text1, QStringLiteral("typed"));
            // Destroys the owner while the routine is still waiting with it. No button is pressed
            // afterwards, so the loss of the owner alone has to end the wait.
            owner.reset();
            // The dialog itself survives its owner until the routine unloads it.
            EXPECT_FALSE(seen.isNull());
        });
        const Answer a = ask(QString(), 0, QString(), modal, owner.get());
        EXPECT_TRUE(a.cancelled);
        EXPECT_EQ(a.result, QString());
        // By the time the call returns the dialog is deleted, not merely hidden.
        EXPECT_TRUE(seen.isNull());
    }
}

} // namespace
