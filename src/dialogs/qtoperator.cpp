/*
 * Puts notices and questions to the operator through Qt dialogs, starts programs and opens targets
 * on the desktop. A dialog call holds its caller until the operator answers, but events go on
 * being processed meanwhile, so other code can run and widgets can vanish in between. The two
 * chooser dialogs report their choice through chosenName, which is read after they are accepted.
 * Opening a target has two stages: openUrl tells whether the opener started, and a failure at its
 * end arrives later through the stored handler.
 */
#include "dialogs/qtoperator.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "dialogs/goodinputbox.h"
#include "outside/widgets/plaintext.h"

namespace {

// The arrow cursor while a dialog waits for the operator; the previous cursor comes back after.
class ArrowCursor {
public:
    // Qt keeps override cursors on a stack, so this push needs exactly one pop, which the
    // destructor gives on every way out of the scope.
    ArrowCursor() { QGuiApplication::setOverrideCursor(Qt::ArrowCursor); }
    ~ArrowCursor() { QGuiApplication::restoreOverrideCursor(); }
    // A copy would pop the cursor stack a second time and take away a cursor set by someone else.
    ArrowCursor(const ArrowCursor&) = delete;
    ArrowCursor& operator=(const ArrowCursor&) = delete;
};

// Exclamation and Warning share one icon. There is no default case: None and a value outside the
// enum both end at NoIcon.
QMessageBox::Icon boxIcon(MsgIcon icon) {
    switch (icon) {
    case MsgIcon::Information:
        return QMessageBox::Information;
    case MsgIcon::Exclamation:
    case MsgIcon::Warning:
        return QMessageBox::Warning;
    case MsgIcon::Critical:
        return QMessageBox::Critical;
    case MsgIcon::Question:
        return QMessageBox::Question;
    case MsgIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

// A control inside a window yields that top-level window. An owner that is null or not a widget
// falls back to the active window, which can be null too; the dialog then has no parent.
QWidget* dialogParent(QObject* owner) {
    if (auto* widget = qobject_cast<QWidget*>(owner))
        return widget->window();
    return QApplication::activeWindow();
}

// Shows the box and returns the button pressed. The focus goes back to the control that had it,
// also when the box was raised while that control was disabled (a take disables the buttons
// while it runs).
int execBox(QMessageBox& box) {
    // A guarded pointer, because events run while the box is open and may destroy this widget; it
    // then reads as null below.
    const QPointer<QWidget> had = QApplication::focusWidget();
    int answer = 0;
    {
        // The inner scope puts the previous cursor back before the focus is moved.
        ArrowCursor arrow;
        answer = box.exec();
    }
    // Checked after the box has closed, since the control may have been hidden, disabled or
    // enabled in the meantime. Nothing is done when Qt has already given the focus back.
    if (had && had->isVisible() && had->isEnabled() && QApplication::focusWidget() != had)
        had->setFocus(Qt::OtherFocusReason);
    return answer;
}

} // namespace

void QtOperatorService::messageBox(const QString& text, MsgIcon icon, const QString& title) {
    QMessageBox box(boxIcon(icon), title.isEmpty() ? applicationTitle() : title, text, QMessageBox::Ok,
                    dialogParent(nullptr));
    box.setTextFormat(Qt::PlainText); // texts may hold station replies with markup
    execBox(box);
}

bool QtOperatorService::askYesNo(const QString& text, const QString& title, QObject* owner) {
    QMessageBox box(QMessageBox::Question, title.isEmpty() ? applicationTitle() : title, text,
                    QMessageBox::Yes | QMessageBox::No, dialogParent(owner));
    box.setTextFormat(Qt::PlainText); // names in the question are text, never markup
    // Enter on the untouched box and Escape both mean No, so only a deliberate Yes returns true.
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return execBox(box) == QMessageBox::Yes;
}

bool QtOperatorService::inputBox(const InputRequest& request, QString& result) {
    ArrowCursor arrow;
    // The result of GoodInputBox is passed on unchanged: true means the operator cancelled, the
    // opposite sense to askYesNo, where true is consent.
    return GoodInputBox(request.prompt, request.title, request.defaultText, request.maxLength, result,
                        qobject_cast<QWidget*>(request.owner), request.passwordChar, request.modal,
                        QGuiApplication::palette().color(QPalette::Button), QIcon());
}

QString QtOperatorService::chooseProfile(const QStringList& existing, const QString& suggested) {
    ProfileChooserDialog dialog(existing, suggested, dialogParent(nullptr));
    ArrowCursor arrow;
    // Cancel is reported as an empty string; the dialog's OK button refuses a blank name, so the
    // two do not mix.
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    return dialog.chosenName();
}

QString QtOperatorService::chooseFromList(const QString& title, const QList<ChooserEntry>& entries,
                                          const QString& preselect, QObject* owner) {
    ListChooserDialog dialog(title, entries, preselect, dialogParent(owner));
    ArrowCursor arrow;
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    return dialog.chosenName();
}

bool QtOperatorService::startProgram(const QString& program, const QStringList& arguments) {
    // A detached program runs on after this one ends. The result tells only whether it started,
    // not how it fared.
    return QProcess::startDetached(program, arguments);
}

// A relative name counts as a file only if it exists, looked up from the current directory:
// "notes.txt" becomes a file URL with its full path when it is there, and is parsed as a URL when
// it is not. An absolute path becomes a file URL even if nothing is there.
QUrl QtOperatorService::urlFor(const QString& text) {
    const QFileInfo info(text);
    if (info.isAbsolute() || info.exists())
        return QUrl::fromLocalFile(info.absoluteFilePath());
    return QUrl(text, QUrl::TolerantMode);
}

bool QtOperatorService::openUrl(const QString& url) {
    const QUrl target = urlFor(url);
    if (!target.isValid() || target.isEmpty())
        return false;
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    // Without xdg-open Qt's own opener is used, and the failure handler is not called on this
    // path.
    if (opener.isEmpty())
        return QDesktopServices::openUrl(target);
    // Run as a child to learn how it ends: xdg-open reports a missing handler only by its exit
    // status. Not parented: a child still running when the program ends is left running.
    auto* process = new QProcess;
    process->setProgram(opener);
    // A local file goes as a plain path, other targets as a fully encoded URL. The list is passed
    // without a shell, so spaces and quotes need no escaping.
    process->setArguments(
        {target.isLocalFile() ? target.toLocalFile() : target.toString(QUrl::FullyEncoded)});
    // With null devices the opener, and whatever it launches, holds no pipe to this process that
    // would break once the QProcess is deleted.
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // The handler is copied now and the lambda does not capture this, so a late finish works even
    // if the service is gone; a handler set later does not affect openers already running.
    const std::function<void(const QString&)> failed = m_openFailed;
    QObject::connect(process, &QProcess::finished, process,
                     [process, failed, url](int code, QProcess::ExitStatus status) {
                         if ((status != QProcess::NormalExit || code != 0) && failed)
                             failed(url);
                         // Deleted later, not at once, because this runs inside a signal of the
                         // process itself.
                         process->deleteLater();
                     });
    process->start();
    // Blocks the calling thread for up to five seconds. On failure the object is deleted here and
    // the false result is the caller's notice.
    if (!process->waitForStarted(5000)) {
        delete process;
        return false;
    }
    return true;
}

ProfileChooserDialog::ProfileChooserDialog(const QStringList& existing, const QString& suggested,
                                           QWidget* parent)
    : QDialog(parent)
    , m_list(new QListWidget(this))
    , m_name(new QLineEdit(this)) {
    setWindowTitle(applicationTitle() + QStringLiteral(" - Choose Profile"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Choose a profile, or type the name of a new one:"), this));
    layout->addWidget(m_list);
    layout->addWidget(m_name);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);

    // The suggestion leads and is left out of the rest: with A, B, C and the suggestion B the list
    // reads B, A, C. A suggestion that is not among the existing names is listed as well.
    QStringList names;
    if (!suggested.isEmpty())
        names << suggested;
    for (const QString& name : existing)
        if (name != suggested)
            names << name;
    m_list->addItems(names);
    if (m_list->count() > 0)
        m_list->setCurrentRow(0);
    // Without a suggestion the first existing name is filled in, matching the selected row; with
    // neither, the field stays empty and OK starts disabled.
    m_name->setText(suggested.isEmpty() && !names.isEmpty() ? names.first() : suggested);
    m_name->selectAll();
    m_name->setFocus();

    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    const auto updateOk = [this, ok] { ok->setEnabled(!chosenName().isEmpty()); };
    updateOk();
    connect(m_name, &QLineEdit::textChanged, this, updateOk);
    // Runs one way only: choosing a row fills the field, while typing leaves the row selected. The
    // result must therefore come from the field, never from the list.
    connect(m_list, &QListWidget::currentTextChanged, m_name, [this](const QString& text) {
        if (!text.isEmpty())
            m_name->setText(text);
    });
    connect(m_list, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        m_name->setText(item->text());
        accept();
    });
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (!chosenName().isEmpty())
            accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

QString ProfileChooserDialog::chosenName() const {
    // Trimmed, so a name of blanks counts as empty and keeps OK disabled.
    return m_name->text().trimmed();
}

ListChooserDialog::ListChooserDialog(const QString& title, const QList<ChooserEntry>& entries,
                                     const QString& preselect, QWidget* parent)
    : QDialog(parent)
    , m_list(new QTreeWidget(this))
    , m_entries(entries) {
    setWindowTitle(title.isEmpty() ? applicationTitle() : title);
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    m_list->setColumnCount(2);
    m_list->setHeaderLabels({tr("Title"), tr("Location")});
    m_list->setRootIsDecorated(false);
    m_list->setAllColumnsShowFocus(true);
    m_list->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    layout->addWidget(m_list);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);

    QTreeWidgetItem* current = nullptr;
    for (int i = 0; i < entries.size(); ++i) {
        const ChooserEntry& entry = entries.at(i);
        auto* item =
            new QTreeWidgetItem(m_list, {entry.title.isEmpty() ? entry.name : entry.title, entry.location});
        // The row shows the title, which may differ from the name or occur twice, so the entry's
        // position is kept to find the name again.
        item->setData(0, Qt::UserRole, i);
        item->setToolTip(1, plainToolTip(entry.location));
        // Compared with the name, not the title shown; the first match wins. Without a match the
        // first row is taken below.
        if (!current && entry.name == preselect)
            current = item;
    }
    if (!current && m_list->topLevelItemCount() > 0)
        current = m_list->topLevelItem(0);
    if (current)
        m_list->setCurrentItem(current);
    m_list->setFocus();
    resize(480, 300);

    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    // Set by hand because the first selection was made before the signal is connected. With no
    // entries current stays null and OK is disabled.
    ok->setEnabled(current != nullptr);
    connect(m_list, &QTreeWidget::currentItemChanged, this,
            [ok](QTreeWidgetItem* item) { ok->setEnabled(item != nullptr); });
    connect(m_list, &QTreeWidget::itemActivated, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (m_list->currentItem())
            accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

QString ListChooserDialog::chosenName() const {
    const QTreeWidgetItem* item = m_list->currentItem();
    if (!item)
        return QString();
    const int index = item->data(0, Qt::UserRole).toInt();
    return (index >= 0 && index < m_entries.size()) ? m_entries.at(index).name : QString();
}
