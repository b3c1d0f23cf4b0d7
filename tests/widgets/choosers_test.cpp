// The profile and list choosers: the library objects against the scripted operator, and the real
// Qt dialogs driven by key clicks.
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <gtest/gtest.h>

#include "qtprint.h"

#include "dialogs/qtoperator.h"
#include "outside/databasechooser.h"
#include "outside/konvelpaths.h"
#include "outside/profilelibrary.h"
#include "scriptedoperator.h"
#include "showntext.h"

namespace {

// Runs act on the modal dialog as soon as it is shown (the caller then blocks in its exec).
void whenModal(std::function<void(QWidget*)> act) {
    // Call this before the line that opens the dialog: the timer ticks inside the dialog's own
    // event loop, while the caller is blocked there. The timer has no parent, so both ways out of
    // the lambda delete it, with deleteLater because its own signal is still being delivered.
    auto* poll = new QTimer;
    poll->setInterval(10);
    // 500 ticks of 10 ms give a dialog about five seconds to appear. The count is held through a
    // pointer because the lambda is not mutable and could not decrement a captured int.
    auto deadline = std::make_shared<int>(500);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act, deadline] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible()) {
            // Stopped before act runs, so that a tick delivered while act processes events cannot
            // run act a second time.
            poll->stop();
            poll->deleteLater();
            // The dialog may already be destroyed when the delayed check fires 200 ms later; the
            // QPointer is null by then, and the cast of null skips the reject.
            const QPointer<QWidget> guard(modal);
            act(modal);
            // A failed step must not leave the caller blocked in its dialog.
            QTimer::singleShot(200, [guard] {
                if (auto* dialog = qobject_cast<QDialog*>(guard.data()); dialog && dialog->isVisible())
                    dialog->reject();
            });
        } else if (--*deadline == 0) {
            poll->deleteLater();
            ADD_FAILURE() << "no dialog appeared";
        }
    });
    poll->start();
}

// Lists the entries given to it, the way the group catalogue does.
class ListCallback : public iDBCallback {
public:
    QList<DatabaseInfo> entries;
    // Tells whether the latest GetAllDatabaseNames call was given a real list with nothing in it
    // yet, which is what the chooser has to supply.
    bool listWasAllocatedAndEmpty = false;

    // The operations that would change a database are left alone: they return false and do not
    // touch handled, so it keeps the value the caller gave it.
    bool CreateDatabase(int, const QString&, const QString&, const QString&, const QString&, bool&) override {
        return false;
    }
    bool CopyDatabase(int, const QString&, const QString&, const QString&, const QString&, bool&) override {
        return false;
    }
    bool DeleteDatabase(int, const QString&, const QString&, const QString&, bool&) override { return false; }
    bool RenameDatabase(int, const QString&, const QString&, const QString&, const QString&, bool&) override {
        return false;
    }
    bool ReTitleDatabase(int, const QString&, const QString&, const QString&, const QString&,
                         bool&) override {
        return false;
    }
    bool GetAllDatabaseNames(const QString&, const QString&, QStringList* names, bool& handled) override {
        // Recorded before the names are appended, since afterwards the list would no longer be
        // empty.
        listWasAllocatedAndEmpty = names && names->isEmpty();
        if (!names)
            return false;
        for (const DatabaseInfo& e : entries)
            names->append(e.Name);
        // Success is reported through handled, not through the return value, which is false even
        // when the names were delivered. It is set for an empty entries list too, so "handled, but
        // nothing there" is a case the chooser meets.
        handled = true;
        return false;
    }
    // Looks the entry up by Name and hands the caller its own copy. An unknown name still counts
    // as handled and gives null; with duplicate names the first entry wins.
    std::unique_ptr<DatabaseInfo> GetDatabaseInformation(const QString&, const QString&, const QString& name,
                                                         bool, bool& handled) override {
        handled = true;
        for (const DatabaseInfo& e : entries)
            if (e.Name == name)
                return std::make_unique<DatabaseInfo>(e);
        return nullptr;
    }
    // Zero even when entries holds rows, so a chooser that lists them cannot be relying on this
    // count.
    qint32 GetNumberDatabases(int, const QString&, const QString&, int, int) override { return 0; }
    bool ValidateDatabase(int, const QString&, const QString&, const QString&, const QString&,
                          bool) override {
        return false;
    }
    bool CompactRepairDatabase(const QString&, const QString&, const QString&, bool&) override {
        return false;
    }
    void DatabaseCopied(int, const QString&, const QString&, const QString&, const QString&) override {}
    void DatabaseCreated(int, const QString&, const QString&, const QString&, const QString&) override {}
    void DatabaseDeleted(int, const QString&, const QString&, const QString&) override {}
    void DatabaseRenamed(int, const QString&, const QString&, const QString&, const QString&) override {}
    void DatabaseReTitled(int, const QString&, const QString&, const QString&, const QString&) override {}
};

ListCallback threeGroups() {
    ListCallback callback;
    // Each row is path, name, title. The name is what the choosers match and return, the title is
    // what they display. The rows are deliberately not in title order, so a dialog that sorted
    // them would show up in the key-driven test below.
    callback.entries = {{QStringLiteral("/p/North.xml"), QStringLiteral("1"), QStringLiteral("North")},
                        {QStringLiteral("/p/South.xml"), QStringLiteral("2"), QStringLiteral("South")},
                        {QStringLiteral("/p/East.xml"), QStringLiteral("3"), QStringLiteral("East")}};
    return callback;
}

const QString kProfilesKey = QStringLiteral("Software\\Quillon\\Ondera v3\\Profiles");

} // namespace

TEST(ProfileLibrary, ListsProfileFoldersSortedAndPassesTheSuggestion) {
    const QDir root(KonvelPaths::profilesRoot());
    // Created out of order and in mixed case: the expected result alpha, Beta, Zeta needs a sort
    // that ignores case, as a plain character sort would put alpha last. The list is compared
    // whole, so the profiles root must hold no other folders at this point.
    for (const char* name : {"Zeta", "alpha", "Beta"})
        ASSERT_TRUE(QDir().mkpath(root.filePath(QString::fromLatin1(name))));
    // A plain file beside the folders must not be offered as a profile. It comes after mkpath,
    // which also creates the root the file is opened in.
    QFile stray(root.filePath(QStringLiteral("notes.txt")));
    ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
    stray.close();

    ScriptedOperator op;
    // Only one answer is queued, so the second ChooseProfile call finds none left and stands for a
    // cancelled dialog.
    op.answerProfile(QStringLiteral("Beta"));
    ProfileLibrary library;
    library.SuggestProfile(QStringLiteral("Studio"));
    EXPECT_EQ(library.ChooseProfile(kProfilesKey), QStringLiteral("Beta"));
    // Fatal on a wrong size, because the lines below index the lists.
    ASSERT_EQ(op.profileLists.size(), 1);
    EXPECT_EQ(op.profileLists[0],
              (QStringList{QStringLiteral("alpha"), QStringLiteral("Beta"), QStringLiteral("Zeta")}));
    EXPECT_EQ(op.profileSuggestions[0], QStringLiteral("Studio"));

    // Cancel: an empty name.
    EXPECT_EQ(library.ChooseProfile(kProfilesKey), QString());
}

// Three answers are used up in one ChooseProfile call: "../../etc" and "a/b" are refused because
// they contain path separators or climb out of the folder, and "  New Studio " is accepted with
// its outer blanks trimmed.
TEST(ProfileLibrary, ANameThatLeavesTheProfilesFolderIsRefusedAndAskedAgain) {
    ScriptedOperator op;
    op.answerProfile(QStringLiteral("../../etc"));
    op.answerProfile(QStringLiteral("a/b"));
    op.answerProfile(QStringLiteral("  New Studio "));
    ProfileLibrary library;
    library.SuggestProfile(QStringLiteral("Main"));
    EXPECT_EQ(library.ChooseProfile(kProfilesKey), QStringLiteral("New Studio"));
    // Every retry offers the original suggestion again, not the text that was just refused.
    EXPECT_EQ(op.profileSuggestions,
              (QStringList{QStringLiteral("Main"), QStringLiteral("Main"), QStringLiteral("Main")}));
    // One message for each refused name and none for the accepted one.
    ASSERT_EQ(op.messages.size(), 2);
    EXPECT_TRUE(op.messages[0].text.contains(QStringLiteral("../../etc")));
    EXPECT_EQ(op.messages[0].icon, MsgIcon::Exclamation);
}

TEST(DatabaseChooser, ListsTheCallbacksEntriesAndReturnsTheChoice) {
    ScriptedOperator op;
    // The answer is an entry's name, not its title or its row number; here it picks the South
    // entry.
    op.answerChooser(QStringLiteral("2"));
    ListCallback callback = threeGroups();
    DatabaseChooser chooser;
    EXPECT_EQ(chooser.ChooseDatabase(0, QString(), QString(), 0, nullptr, &callback, QStringLiteral("3")),
              QStringLiteral("2"));
    EXPECT_TRUE(callback.listWasAllocatedAndEmpty);
    ASSERT_EQ(op.chooserLists.size(), 1);
    // Entries keep the callback's order, so index 1 is the row {"/p/South.xml", "2", "South"},
    // split into location, name and title.
    const QList<ChooserEntry>& shown = op.chooserLists[0];
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown[1].name, QStringLiteral("2"));
    EXPECT_EQ(shown[1].title, QStringLiteral("South"));
    EXPECT_EQ(shown[1].location, QStringLiteral("/p/South.xml"));
    EXPECT_EQ(op.chooserPreselects[0], QStringLiteral("3"));

    // Cancel.
    EXPECT_EQ(chooser.ChooseDatabase(0, QString(), QString(), 0, nullptr, &callback, QStringLiteral("1")),
              QString());
}

TEST(DatabaseChooser, NothingToListAsksNothing) {
    ScriptedOperator op;
    // This answer is queued but must stay unused: a chooser that asked anyway would return "1"
    // instead of the empty string.
    op.answerChooser(QStringLiteral("1"));
    ListCallback empty;
    DatabaseChooser chooser;
    EXPECT_EQ(chooser.ChooseDatabase(0, QString(), QString(), 0, nullptr, &empty, QString()), QString());
    // A null callback is treated like an empty list.
    EXPECT_EQ(chooser.ChooseDatabase(0, QString(), QString(), 0, nullptr, nullptr, QString()), QString());
    EXPECT_TRUE(op.chooserLists.isEmpty());
}

TEST(QtOperator, ProfileChooserOffersTheSuggestionFirstAndTakesATypedName) {
    QtOperatorService service;
    const QStringList existing{QStringLiteral("alpha"), QStringLiteral("Main"), QStringLiteral("Zeta")};

    QStringList firstRows;
    // Armed first, because chooseProfile blocks until the dialog closes. Capturing by reference
    // works since the test's locals outlive that call.
    whenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<ProfileChooserDialog*>(modal);
        // A failed ASSERT leaves only this lambda, not the test; the delayed reject in whenModal
        // then closes the dialog so that the test can go on.
        ASSERT_NE(dialog, nullptr);
        for (int i = 0; i < dialog->list()->count(); ++i)
            firstRows << dialog->list()->item(i)->text();
        EXPECT_EQ(dialog->list()->currentRow(), 0);
        // Return with nothing typed takes the suggestion.
        QTest::keyClick(dialog->nameEdit(), Qt::Key_Return);
    });
    EXPECT_EQ(service.chooseProfile(existing, QStringLiteral("Main")), QStringLiteral("Main"));
    // The suggestion moves to the top and is not listed twice; the others keep their order, so
    // alpha, Main, Zeta becomes Main, alpha, Zeta.
    EXPECT_EQ(firstRows,
              (QStringList{QStringLiteral("Main"), QStringLiteral("alpha"), QStringLiteral("Zeta")}));

    whenModal([](QWidget* modal) {
        auto* dialog = qobject_cast<ProfileChooserDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        // Cleared so that the result is the typed text alone. "Night Shift" is not among the
        // existing names, which shows that a new name is accepted.
        dialog->nameEdit()->clear();
        QTest::keyClicks(dialog->nameEdit(), QStringLiteral("Night Shift"));
        QTest::keyClick(dialog->nameEdit(), Qt::Key_Return);
    });
    EXPECT_EQ(service.chooseProfile(existing, QStringLiteral("Main")), QStringLiteral("Night Shift"));

    whenModal([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); });
    EXPECT_EQ(service.chooseProfile(existing, QStringLiteral("Main")), QString());
}

TEST(QtOperator, ListChooserPreselectsAndReturnsTheChosenName) {
    QtOperatorService service;
    ListCallback callback = threeGroups();
    // Uses the chooser's own conversion, so the dialog gets entries built the same way as in
    // ChooseDatabase.
    const QList<ChooserEntry> entries = DatabaseChooser::collectEntries(&callback, QString(), QString());

    QString preselected;
    whenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<ListChooserDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        // Column 0 shows the title and column 1 the location; the name appears in neither, yet it
        // is what the call returns.
        preselected = dialog->list()->currentItem()->text(0);
        EXPECT_EQ(dialog->list()->currentItem()->text(1), QStringLiteral("/p/South.xml"));
        // One row down from South is East, whose name is "3". Had the rows been sorted by title,
        // South would be last and the choice would stay "2".
        QTest::keyClick(dialog->list(), Qt::Key_Down);
        QTest::keyClick(dialog->list(), Qt::Key_Return);
    });
    EXPECT_EQ(service.chooseFromList(QStringLiteral("Groups"), entries, QStringLiteral("2"), nullptr),
              QStringLiteral("3"));
    EXPECT_EQ(preselected, QStringLiteral("South"));

    whenModal([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); });
    EXPECT_EQ(service.chooseFromList(QStringLiteral("Groups"), entries, QStringLiteral("2"), nullptr),
              QString());
}

TEST(QtOperator, MessageBoxHasTitleIconOkAndTheArrowCursor) {
    QtOperatorService service;
    // Puts the application in a busy state, so the box has an override cursor to cover and later
    // uncover.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString text;
    Qt::CursorShape shape = Qt::WaitCursor;
    whenModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        icon = box->icon();
        text = box->text();
        // Has to be read while the box is open, before the click below closes it.
        shape = QGuiApplication::overrideCursor()->shape();
        ASSERT_NE(box->button(QMessageBox::Ok), nullptr);
        box->button(QMessageBox::Ok)->click();
    });
    service.messageBox(QStringLiteral("Password has been entered incorrectly"), MsgIcon::Exclamation);
    EXPECT_EQ(title, applicationTitle());
    // MsgIcon::Exclamation maps to Qt's Warning icon.
    EXPECT_EQ(icon, QMessageBox::Warning);
    EXPECT_EQ(text, QStringLiteral("Password has been entered incorrectly"));
    EXPECT_EQ(shape, Qt::ArrowCursor);
    // Override cursors form a stack. The box must pop exactly the one it pushed: the wait cursor
    // is on top again here, and one more restore leaves the stack empty.
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor) << "the previous cursor comes back";
    QGuiApplication::restoreOverrideCursor();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// Yes and No with No the default: Enter and Escape both say No; only Yes says yes. The question
// is shown as text, also where it holds a name with markup.
TEST(QtOperator, YesNoQuestionSaysYesOnlyForYes) {
    QtOperatorService service;
    const QString question = QStringLiteral("Delete the salvo \u201c<b>Night</b>\u201d?");
    const struct {
        const char* name;
        std::function<void(QMessageBox*)> answer;
        bool yes;
    } cases[] = {
        {"Enter", [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); }, false},
        {"Escape", [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); }, false},
        {"No", [](QMessageBox* box) { box->button(QMessageBox::No)->click(); }, false},
        {"Yes", [](QMessageBox* box) { box->button(QMessageBox::Yes)->click(); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString title, shown;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        bool noIsDefault = false;
        // Without this a dialog of the wrong type could pass the three No rows, because
        // whenModal's reject also ends in No.
        bool asked = false;
        whenModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            asked = true;
            title = box->windowTitle();
            icon = box->icon();
            // This is the object name Qt gives the text label inside a QMessageBox.
            auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
            ASSERT_NE(label, nullptr);
            // Compared with the whole question, tags included; a label that took the text as rich
            // text would lose the <b> and </b>.
            shown = shownText(label);
            ASSERT_NE(box->button(QMessageBox::Yes), nullptr);
            ASSERT_NE(box->button(QMessageBox::No), nullptr);
            noIsDefault = box->defaultButton() == box->button(QMessageBox::No);
            // Comes last, since the answer closes the box and everything above has to be read from
            // it first.
            c.answer(box);
        });
        EXPECT_EQ(service.askYesNo(question, QStringLiteral("Delete Salvo"), nullptr), c.yes);
        EXPECT_TRUE(asked);
        EXPECT_EQ(title, QStringLiteral("Delete Salvo"));
        EXPECT_EQ(icon, QMessageBox::Question);
        EXPECT_EQ(shown, question);
        EXPECT_TRUE(noIsDefault);
    }
}

// Until a service is installed nobody can answer: the question goes to standard error, and the
// answer is No, which changes nothing.
TEST(HeadlessOperator, AnswersNoAndWritesTheQuestion) {
    // The call returns the service that was installed before, and the guard puts it back however
    // the test ends, so later tests are not left without one.
    OperatorService* installed = setOperatorService(nullptr);
    const auto restore = qScopeGuard([&] { setOperatorService(installed); });
    testing::internal::CaptureStderr();
    const bool yes = operatorService().askYesNo(QStringLiteral("Delete the salvo \u201cNight\u201d?"),
                                                QStringLiteral("Delete Salvo"), nullptr);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(yes);
    // An exact match: the question and a newline, without the title. The text is decoded as local
    // 8-bit, so the curly quotes survive only in a locale that can encode them.
    EXPECT_EQ(QString::fromLocal8Bit(said), QStringLiteral("Delete the salvo \u201cNight\u201d?\n"));
}

TEST(QtOperator, InputBoxForwardsToTheInputDialog) {
    QtOperatorService service;
    InputRequest request;
    request.prompt = QStringLiteral("Please enter the unlock Password:");
    request.title = QStringLiteral("Input password");
    request.maxLength = 255;
    whenModal([](QWidget* modal) {
        auto* edit = modal->findChild<QLineEdit*>();
        ASSERT_NE(edit, nullptr);
        QTest::keyClicks(edit, QStringLiteral("s3cret"));
        QTest::keyClick(edit, Qt::Key_Return);
    });
    QString result;
    // False is the result for an accepted entry, and the text comes back through result; a caller
    // must not read false as a failure.
    EXPECT_FALSE(service.inputBox(request, result));
    EXPECT_EQ(result, QStringLiteral("s3cret"));
}

TEST(QtOperator, OpenUrlTurnsPathsIntoFileUrls) {
    const struct {
        QString in;
        QString url;
    } cases[] = {{QStringLiteral("/tmp/Settings.ini"), QStringLiteral("file:///tmp/Settings.ini")},
                 {QStringLiteral("/tmp/with space"), QStringLiteral("file:///tmp/with%20space")},
                 {QStringLiteral("https://example.org/a?b=1"), QStringLiteral("https://example.org/a?b=1")},
                 {QStringLiteral("mailto:help@example.org"), QStringLiteral("mailto:help@example.org")}};
    // A plain path becomes a file URL, while text that already has a scheme passes through
    // unchanged. FullyEncoded keeps the blank visible as %20 in the comparison.
    for (const auto& c : cases)
        EXPECT_EQ(QtOperatorService::urlFor(c.in).toString(QUrl::FullyEncoded), c.url) << c.in.toStdString();
}

TEST(QtOperator, OutsideTextInBoxesAndListsIsShownLiterally) {
    QtOperatorService service;
    const QString markup = QStringLiteral("<font color=green>FAKE OK</font> <img src='/dev/null'>");
    QString shownInBox;
    whenModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        ASSERT_NE(label, nullptr);
        shownInBox = shownText(label);
        box->button(QMessageBox::Ok)->click();
    });
    service.messageBox(QStringLiteral("Unknown node type: ") + markup, MsgIcon::None);
    EXPECT_EQ(shownInBox, QStringLiteral("Unknown node type: ") + markup);

    const QList<ChooserEntry> entries = {{QStringLiteral("1"), markup, QStringLiteral("/p/<b>bold</b>.xml")}};
    QString title, tip;
    whenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<ListChooserDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        title = dialog->list()->currentItem()->text(0); // item views draw their text plain
        // A tooltip decides by itself whether its text is rich, so the stored tip is rendered
        // under the same AutoText rule; the path's <b> tags must still be readable in the result.
        tip = renderedText(dialog->list()->currentItem()->toolTip(1), Qt::AutoText);
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    service.chooseFromList(QStringLiteral("Groups"), entries, QStringLiteral("1"), nullptr);
    EXPECT_EQ(title, markup);
    EXPECT_EQ(tip, QStringLiteral("/p/<b>bold</b>.xml"));
}

// The desktop's opener is asked through xdg-open; one that cannot open the target reports it by
// its exit status, which reaches the failure handler with the target. Without any opener the
// open fails at once.
TEST(QtOperatorOpen, AnOpenerThatFailsIsReportedWithTheTarget) {
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    const QByteArray path = qgetenv("PATH");
    // PATH belongs to the whole process, so it is restored on every exit, including a failed
    // ASSERT.
    const auto restore = qScopeGuard([&] { qputenv("PATH", path); });
    QtOperatorService service;
    QStringList failed;
    service.setOpenFailureHandler([&](const QString& target) { failed << target; });

    // Status "4" must reach the handler, status "0" must not.
    for (const auto& [status, reported] : {std::pair{"4", true}, std::pair{"0", false}}) {
        SCOPED_TRACE(status);
        QFile opener(bin.filePath(QStringLiteral("xdg-open")));
        ASSERT_TRUE(opener.open(QIODevice::WriteOnly | QIODevice::Truncate));
        opener.write(QByteArray("#!/bin/sh\nexit ") + status + "\n");
        opener.close();
        opener.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // With only the temporary folder on PATH, the desktop's real xdg-open cannot be found. The
        // script still runs because it names /bin/sh by its full path.
        qputenv("PATH", bin.path().toLocal8Bit());
        failed.clear();
        const QString target = bin.filePath(QStringLiteral("Settings.ini"));
        // True means only that the opener was started; its exit status is known later, which is
        // why the checks below wait.
        EXPECT_TRUE(service.openUrl(target)) << "the opener started";
        // For status 0 the condition on the next line holds at once, so this fixed pause is what
        // gives a wrong report time to arrive. For status 4 the next line waits up to five seconds
        // more.
        QTest::qWait(300);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !reported || !failed.isEmpty(); }, 5000));
        EXPECT_EQ(failed, reported ? QStringList{target} : QStringList{});
        // Removed so that the final call, after the loop, finds no opener in the folder.
        QFile::remove(opener.fileName());
    }
    qputenv("PATH", bin.path().toLocal8Bit()); // no xdg-open here, and offscreen has no opener
    EXPECT_FALSE(service.openUrl(bin.filePath(QStringLiteral("Settings.ini"))));
}
