/*
 * Asks for one line of text and hands back that text plus a cancelled flag. GoodInputBox builds
 * the dialog, fills it, shows it and waits in a local event loop. OK, Cancel, the close box and
 * the owner's destruction all end in hide(), whose hideEvent emits hiddenNow and so ends the loop.
 * The outcome is held in the hidden CancelL label and in m_tag, read once the loop has ended. The
 * length limit is held in the hidden TLength label and passed to the validator when it is set and
 * again when the window is activated.
 */
#include "goodinputbox.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QValidator>
#include <QWindow>

#include <algorithm>
#include <climits>
#include <memory>

#include "outside/widgets/twips.h"

namespace {

// QLineEdit takes its mask character from the style, so the mask is set through a style hint.
class MaskCharStyle final : public QProxyStyle {
public:
    explicit MaskCharStyle(QChar mask)
        : m_mask(mask) {}
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_LineEdit_PasswordCharacter)
            return m_mask.unicode();
        // A delay of 0 masks a character as soon as it is typed, even where the base style would
        // show it for a moment.
        if (hint == SH_LineEdit_PasswordMaskDelay)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

private:
    QChar m_mask;
};

// The length limit stops further typing only: a text set from code may be longer than the limit
// and stays whole; while it is over the limit, an edit may shorten it but never lengthen it.
class LengthLimit final : public QValidator {
public:
    explicit LengthLimit(QLineEdit* edit)
        : QValidator(edit) {
        // textChanged fires after an edit has been validated, so inside validate m_lastLength is
        // still the length before that edit.
        connect(edit, &QLineEdit::textChanged, this,
                [this](const QString& text) { m_lastLength = text.size(); });
    }
    void setLimit(int limit) { m_limit = limit; }
    State validate(QString& input, int&) const override {
        // With limit 5 and a text of 8 set from code, cutting to 7 passes because 7 is not above
        // 8, but going back to 8 is then refused because 8 is above both 5 and 7. A limit of 0
        // lets everything through.
        if (m_limit > 0 && input.size() > m_limit && input.size() > m_lastLength)
            return Invalid;
        return Acceptable;
    }

private:
    int m_limit = 0;
    qsizetype m_lastLength = 0;
};

QIcon designedIcon() {
    QPixmap pix(32, 32);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 70, 120), 2));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(2, 9, 28, 14), 3, 3);
    p.setPen(QPen(QColor(40, 70, 120), 2));
    p.drawLine(QPointF(8, 12), QPointF(8, 20));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 70, 120));
    for (int i = 0; i < 3; ++i)
        p.drawEllipse(QPointF(14 + i * 5, 16), 1.6, 1.6);
    // The painter has to release the pixmap before the icon takes its copy.
    p.end();
    return QIcon(pix);
}

} // namespace

frmGoodInputBox::frmGoodInputBox(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint |
                         Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("frmGoodInputBox"));
    // 15 twips make one pixel here, so 3450 by 2070 twips give a client area of 230 by 138 pixels.
    setFixedSize(qRound(kClientWidthTwips / 15.0), qRound(kClientHeightTwips / 15.0));
    setWindowIcon(designedIcon());

    lblCaption = new QLabel(this);
    lblCaption->setObjectName(QStringLiteral("lblCaption"));
    lblCaption->setGeometry(twipsRect(180, 120, 3075, 1035));
    lblCaption->setTextFormat(Qt::PlainText);
    lblCaption->setWordWrap(true);
    lblCaption->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblCaption->setAutoFillBackground(false);
    lblCaption->setAttribute(Qt::WA_TranslucentBackground);
    lblCaption->setForegroundRole(QPalette::WindowText);

    Text1 = new QLineEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setGeometry(twipsRect(180, 1200, 3075, 345));
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(9.75);
    Text1->setFont(font);
    // applyMaxLength casts this validator back to LengthLimit without a check, so Text1 must not
    // be given a validator of another type.
    Text1->setValidator(new LengthLimit(Text1));
    Text1->installEventFilter(this);

    cmdOk = new QPushButton(QStringLiteral("OK"), this);
    cmdOk->setObjectName(QStringLiteral("cmdOk"));
    cmdOk->setGeometry(twipsRect(2160, 1620, 1155, 375));
    cmdOk->setDefault(true);

    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setGeometry(twipsRect(120, 1620, 1155, 375));
    // Cancel does not become the default button merely by taking the focus; OK keeps that role.
    cmdCancel->setAutoDefault(false);

    // Starting at "1" makes a dialog that is hidden without OK count as cancelled.
    CancelL = new QLabel(QStringLiteral("1"), this);
    CancelL->setObjectName(QStringLiteral("CancelL"));
    CancelL->hide();
    TLength = new QLabel(QStringLiteral("0"), this);
    TLength->setObjectName(QStringLiteral("TLength"));
    TLength->hide();

    setTabOrder(Text1, cmdOk);
    setTabOrder(cmdOk, cmdCancel);

    connect(cmdOk, &QPushButton::clicked, this, &frmGoodInputBox::OkClicked);
    connect(cmdCancel, &QPushButton::clicked, this, &frmGoodInputBox::CancelClicked);
}

frmGoodInputBox::~frmGoodInputBox() {
    // When the dialog is destroyed while still shown, the base destructors no longer reach this
    // class's hideEvent, so the pushed cursor is popped here.
    if (m_arrowPushed)
        QGuiApplication::restoreOverrideCursor();
    // The line edit may still use the mask style while it is destroyed.
    if (m_maskStyle) {
        Text1->setStyle(nullptr);
        m_maskStyle.reset();
    }
}

bool frmGoodInputBox::isCancelled() const {
    // toInt gives 0 for text that is not a number, so such a marker reads as not cancelled.
    return CancelL->text().trimmed().toInt() > 0;
}

int frmGoodInputBox::maxLength() const {
    return TLength->text().toInt();
}

void frmGoodInputBox::setMaxLength(int length) {
    TLength->setText(QString::number(length));
    applyMaxLength();
}

// Reads the limit back from TLength, so a value written straight into that public label takes
// effect at the next window activation.
void frmGoodInputBox::applyMaxLength() {
    const int limit = maxLength();
    // The text box's own limit stays at least as long as the text it holds.
    Text1->setMaxLength(std::max<qsizetype>({32767, Text1->text().size(), limit}));
    // The line edit returns its validator as const, hence the cast. A negative limit is passed on
    // as 0, meaning none.
    static_cast<LengthLimit*>(const_cast<QValidator*>(Text1->validator()))->setLimit(limit > 0 ? limit : 0);
}

void frmGoodInputBox::setPasswordChar(const QString& mask) {
    // The mask style stays installed after an empty mask; with normal echo the text is shown as it
    // is.
    if (mask.isEmpty()) {
        m_maskChar = QChar();
        Text1->setEchoMode(QLineEdit::Normal);
        return;
    }
    m_maskChar = mask.at(0);
    auto style = std::make_unique<MaskCharStyle>(m_maskChar);
    // setStyle does not take ownership, so m_maskStyle keeps the style alive. The new style is
    // installed before the assignment below frees the previous one, so Text1 is not left pointing
    // at a deleted style.
    Text1->setStyle(style.get());
    m_maskStyle = std::move(style);
    Text1->setEchoMode(QLineEdit::Password);
}

// The marker and the text are set before hide(), because hiding emits hiddenNow at once and a
// receiver may read both.
void frmGoodInputBox::OkClicked() {
    CancelL->setText(QStringLiteral("0"));
    m_tag = Text1->text();
    hide();
}

void frmGoodInputBox::CancelClicked() {
    CancelL->setText(QStringLiteral("1"));
    m_tag.clear();
    hide();
}

// QDialog::accept is not called, so its result code stays unused; the marker and m_tag carry the
// outcome.
void frmGoodInputBox::accept() {
    OkClicked();
}

void frmGoodInputBox::reject() {
    CancelClicked();
}

void frmGoodInputBox::allowClose() {
    m_allowClose = true;
}

bool frmGoodInputBox::event(QEvent* e) {
    switch (e->type()) {
    case QEvent::WindowActivate:
        // Activation reads the limit again and moves the focus to the text box, even when a button
        // had it before.
        applyMaxLength();
        if (Text1->isVisible())
            Text1->setFocus(Qt::ActiveWindowFocusReason);
        showArrow();
        break;
    case QEvent::WindowDeactivate:
        showArrow();
        break;
    default:
        break;
    }
    return QDialog::event(e);
}

void frmGoodInputBox::showArrow() {
    // Pushed once while shown and popped on hide, so others' pointer changes stay balanced.
    if (!m_arrowPushed) {
        QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
        m_arrowPushed = true;
    }
}

bool frmGoodInputBox::eventFilter(QObject* watched, QEvent* e) {
    // At most 65530 characters are selected, so typing over a longer text leaves the rest in
    // place. The event is passed on, and the line edit still handles its own focus change.
    if (watched == Text1 && e->type() == QEvent::FocusIn) {
        // Typing replaces the whole content.
        Text1->setSelection(0, int(std::min<qsizetype>(65530, Text1->text().size())));
    }
    return QDialog::eventFilter(watched, e);
}

void frmGoodInputBox::closeEvent(QCloseEvent* e) {
    // The close box is a cancel: refuse it and hide, the marker still reads "1".
    if (!m_allowClose && !QCoreApplication::closingDown()) {
        e->ignore();
        hide();
        return;
    }
    QDialog::closeEvent(e);
}

void frmGoodInputBox::hideEvent(QHideEvent* e) {
    QDialog::hideEvent(e);
    // The window system also sends hide events, for example on minimising, while the widget still
    // counts as visible. Those must neither pop the cursor nor end the wait.
    if (!isVisible()) {
        if (m_arrowPushed) {
            QGuiApplication::restoreOverrideCursor();
            m_arrowPushed = false;
        }
        emit hiddenNow();
    }
}

bool GoodInputBox(const QString& Prompt, const QString& Title, const QString& DefaultText, int MaxLength,
                  QString& Result, QWidget* Owner, const QString& PasswordChar, bool Modal,
                  const QColor& BackColour, const QIcon& DialogIcon) {
    // The dialog is not a child of Owner: handlers that run while it waits may destroy Owner,
    // and the dialog must outlive its own wait.
    QPointer<QWidget> owner = Owner ? Owner->window() : nullptr;
    auto dlg = std::make_unique<frmGoodInputBox>();
    // Here owner is the top-level window around Owner. Its destruction counts as Cancel and ends
    // the wait, and the QPointer turns null for the checks further down.
    if (owner)
        QObject::connect(owner.data(), &QObject::destroyed, dlg.get(), &frmGoodInputBox::CancelClicked);

    if (!DialogIcon.isNull())
        dlg->setWindowIcon(DialogIcon);
    else if (owner && !owner->windowIcon().isNull())
        dlg->setWindowIcon(owner->windowIcon());

    if (BackColour.isValid()) {
        QPalette pal = dlg->palette();
        pal.setColor(QPalette::Window, BackColour);
        dlg->setPalette(pal);
        dlg->setAutoFillBackground(true);
    }
    dlg->setWindowTitle(Title.trimmed());
    dlg->lblCaption->setText(Prompt.trimmed());

    // The limit is first raised to the length of the default so that setText neither cuts it nor
    // has it refused. A default of 40000 characters lifts the line edit's own maximum from 32767
    // to 40000, and a MaxLength of 10 set afterwards restricts only later typing.
    dlg->setMaxLength(int(std::min<qsizetype>(DefaultText.size(), INT_MAX)));
    dlg->Text1->setText(DefaultText);
    dlg->setMaxLength(MaxLength);
    dlg->Text1->show();
    if (!PasswordChar.isEmpty())
        dlg->setPasswordChar(PasswordChar);

    if (owner) {
        const QRect area = owner->frameGeometry();
        // Half of the 230 by 138 dialog is 115 by 69, so an owner centred at (500, 400) puts the
        // dialog's corner at (385, 331).
        dlg->move(area.center() - QPoint(dlg->width() / 2, dlg->height() / 2));
        // winId() forces the native window into being; without it windowHandle() could be null
        // below. The transient parent ties the dialog to the owner's window without making it a
        // child object.
        dlg->winId();
        if (QWindow* own = owner->windowHandle())
            dlg->windowHandle()->setTransientParent(own);
    }
    // Modality has to be set before show() to take effect. The loop below waits in both cases; the
    // flag only decides whether other windows accept input meanwhile.
    dlg->setWindowModality(Modal ? Qt::ApplicationModal : Qt::NonModal);

    {
        QEventLoop loop;
        // Connected before show() so that no hide is missed. Quitting a loop that is not yet
        // running does nothing, which is why visibility is tested before exec().
        QObject::connect(dlg.get(), &frmGoodInputBox::hiddenNow, &loop, &QEventLoop::quit);
        dlg->show();
        dlg->raise();
        dlg->activateWindow();
        // Runs until the dialog hides (OK, Cancel, close box, the owner going away) or the
        // application quits.
        if (dlg->isVisible())
            loop.exec();
    }

    // If the application quits during the wait, the marker is still "1" and the call reports a
    // cancel.
    const bool cancelled = dlg->isCancelled();
    Result = cancelled ? QString() : dlg->Tag();

    // Without allowClose, closeEvent would refuse this close and merely hide the dialog.
    dlg->allowClose();
    dlg->close();
    dlg.reset();

    // Null when the owner was destroyed during the wait.
    if (owner) {
        owner->show();
        owner->raise();
        owner->activateWindow();
    }
    return cancelled;
}
