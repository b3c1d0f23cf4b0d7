#include "about.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QUrl>
#include <QUrlQuery>

#include "dialogs/aboutsound.h"
#include "outside/appservices.h"
#include "outside/konvelpaths.h"
#include "outside/operatorservice.h"
#include "outside/settingsstore.h"
#include "outside/specialfolders.h"
#include "outside/widgets/hoverbutton.h"
#include "outside/widgets/twips.h"
#include "general/qngeneral.h"

namespace {

const QString kSupportWeb = QStringLiteral("https://support.quillon.example/konvel");
const QString kSupportEmail = QStringLiteral("support@quillon.example");

// The designed logo: a stylised network of stations feeding one another.
QPixmap designedLogo(const QSize& size) {
    QPixmap pix(size);
    pix.fill(QColor(24, 52, 96));
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = size.width();
    const double h = size.height();
    const QPointF hub(w * 0.5, h * 0.42);
    const QPointF nodes[] = {
        {w * 0.2, h * 0.2}, {w * 0.8, h * 0.2}, {w * 0.2, h * 0.66}, {w * 0.8, h * 0.66}};
    // The painting order matters: the lines go first, so that the outer dots and then the larger
    // hub cover their ends.
    p.setPen(QPen(QColor(120, 200, 255), 2.5));
    for (const QPointF& n : nodes)
        p.drawLine(hub, n);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(120, 200, 255));
    for (const QPointF& n : nodes)
        p.drawEllipse(n, w * 0.07, w * 0.07);
    p.setBrush(QColor(255, 190, 60));
    p.drawEllipse(hub, w * 0.11, w * 0.11);
    QFont f = p.font();
    f.setBold(true);
    // The caption scales with the picture but never drops below 8 pixels: a height of 76 gives 12,
    // a height of 40 would give 6 and is raised to 8.
    f.setPixelSize(qMax(8, int(h * 0.16)));
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, h * 0.76, w, h * 0.22), Qt::AlignCenter, QStringLiteral("KONVEL"));
    return pix;
}

// The System Information button's picture: a small monitor with an "i".
QPixmap sysInfoPicture() {
    QPixmap pix(28, 28);
    // A new pixmap's contents are undefined until filled, so this must come before the painter
    // starts.
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(50, 50, 60), 1.5));
    p.setBrush(QColor(210, 230, 250));
    p.drawRoundedRect(QRectF(3, 3, 22, 16), 2, 2);
    p.drawLine(QPointF(14, 19), QPointF(14, 23));
    p.drawLine(QPointF(8, 24), QPointF(20, 24));
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(12);
    p.setFont(f);
    p.setPen(QColor(20, 80, 170));
    p.drawText(QRectF(3, 3, 22, 16), Qt::AlignCenter, QStringLiteral("i"));
    return pix;
}

// The system's long time format without the time-zone part.
QString timeWithoutZone(const QTime& time, const QLocale& locale) {
    QString format = locale.timeFormat(QLocale::LongFormat);
    QString out;
    bool quoted = false;
    for (const QChar c : format) {
        // Letters between apostrophes are literal text in a Qt time format, so a "t" there is
        // kept. Outside them "h:mm:ss AP t" loses its "t", and trimming the blank left behind
        // gives "h:mm:ss AP".
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (!quoted && c == QLatin1Char('t'))
            continue;
        out += c;
    }
    return locale.toString(time, out.trimmed());
}

// Pointer shown while the shell or a program starts; always restored.
class BusyPointer {
public:
    // Qt keeps override cursors on a stack, so one set needs exactly one restore. The flag lets
    // restore() be called early without the destructor popping a second entry, and copying is
    // deleted because two copies would each pop one.
    BusyPointer() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyPointer() { restore(); }
    void restore() {
        if (m_on)
            QGuiApplication::restoreOverrideCursor();
        m_on = false;
    }
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;

private:
    bool m_on = true;
};

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, const QRect& where) {
    auto* label = new QLabel(parent);
    // Plain text is set before the text itself, so that characters which look like markup are
    // shown as they are.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(where);
    return label;
}

// A one-line text (the title, the version and its build date, the links) stays on one line: a
// long date format or a large font makes the text smaller instead of breaking or cutting it.
void fitOnOneLine(QLabel* label) {
    QFont font = label->font();
    // A font sized in pixels reports a point size of -1, so the loop shrinks whichever unit is in
    // use. It stops at about 6 points or 8 pixels even if the text is still too wide, which also
    // guarantees that it ends.
    const bool inPoints = font.pointSizeF() > 0;
    while (QFontMetrics(font).horizontalAdvance(label->text()) > label->width()) {
        if (inPoints && font.pointSizeF() > 6)
            font.setPointSizeF(font.pointSizeF() - 0.5);
        else if (!inPoints && font.pixelSize() > 8)
            font.setPixelSize(font.pixelSize() - 1);
        else
            break;
    }
    label->setFont(font);
}

// The height a label's text needs at its width.
int neededHeight(const QLabel* label) {
    // A wrapped text gets taller as its label gets narrower, so the label must already have its
    // final width here.
    if (label->wordWrap())
        return label->heightForWidth(label->width());
    return label->sizeHint().height();
}

} // namespace

void frmAbout::layOutTexts() {
    // Designed places, top to bottom. A text that needs more height than its place gets it, and
    // everything below moves down by as much, the box growing with it; at the usual fonts nothing
    // moves.
    struct Place {
        QWidget* widget;
        QRect designed;
        bool oneLine; // shrink the font to the width rather than wrap
        bool toText;  // a link: only its own text is the clickable area
    };
    const Place places[] = {
        {lblProductNameDesc, twipsRect(1620, 240, 4140, 480), true, false},
        {lblVersion, twipsRect(1620, 780, 4140, 480), true, false},
        {lblCopyright, twipsRect(1620, 1290, 4140, 270), false, false},
        {lblSupportDesc, twipsRect(1620, 1650, 4140, 255), true, false},
        {lblSupportWeb, twipsRect(1620, 1890, 4140, 255), true, true},
        {lblSupportEmailDesc, twipsRect(1620, 2190, 4140, 255), true, false},
        {lblSupportEmail, twipsRect(1620, 2430, 4140, 255), true, true},
        {lblWarning, twipsRect(240, 2820, 5520, 840), false, false},
        {cmdSysInfo, twipsRect(4200, 3780, 600, 480), false, false},
        {cmdOK, twipsRect(4920, 3780, 840, 480), false, false},
    };
    QFont big = font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.6);
    lblProductNameDesc->setFont(big);
    int below = 0;
    for (const Place& place : places) {
        QRect r = place.designed.translated(0, below);
        // The geometry is set before measuring because both the font fitting and the height
        // calculation read the label's current width.
        place.widget->setGeometry(r);
        auto* label = qobject_cast<QLabel*>(place.widget);
        if (!label)
            continue;
        // Each pass starts again from the dialog's font. Without this a label shrunk in an earlier
        // pass would stay small after the font changed back. The product name already got its own
        // larger font above.
        if (label != lblProductNameDesc)
            label->setFont(font());
        if (place.oneLine)
            fitOnOneLine(label);
        const int needed = neededHeight(label);
        if (needed > r.height()) {
            below += needed - r.height();
            r.setHeight(needed);
        }
        // The click test uses the label's whole rectangle, so a link is cut down to the width of
        // its text, and never made wider than its place.
        if (place.toText)
            r.setSize(QSize(qMin(label->sizeHint().width(), r.width()), r.height()));
        label->setGeometry(r);
    }
    // The designed size is 6000 by 4440 twips at 15 to the pixel, which is 400 by 296; only the
    // height grows.
    setFixedSize(qRound(6000 / 15.0), qRound(4440 / 15.0) + below);
}

void frmAbout::changeEvent(QEvent* e) {
    QDialog::changeEvent(e);
    // A font change can arrive while the constructor is still running. The warning is the last
    // label created, so until it exists the change is left to the constructor's own layout call.
    if (e->type() == QEvent::FontChange && lblWarning)
        layOutTexts();
}

frmAbout::frmAbout(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("frmAbout"));
    setFixedSize(qRound(6000 / 15.0), qRound(4440 / 15.0));
    setBackgroundRole(QPalette::Window);

    const QString candidate = KonvelPaths::findResource(QStringLiteral("about.bmp"));
    if (!candidate.isEmpty() && SpecialFolders::FileExists(candidate))
        m_logoPath = candidate;

    picLogo = makeLabel(this, "picLogo", QString(), twipsRect(240, 240, 1140, 1140));
    picLogo->setAlignment(Qt::AlignCenter);
    picLogo->setPixmap(designedLogo(picLogo->size()));
    if (!m_logoPath.isEmpty() && SpecialFolders::FileExists(m_logoPath)) {
        QPixmap replacement;
        // The drawn logo is already in place, so a picture that fails to load leaves it showing. A
        // loaded one is centred at its own size, not scaled to the label.
        if (replacement.load(m_logoPath)) {
            picLogo->setPixmap(replacement);
            m_logoReplaced = true;
        }
    }
    picLogo->installEventFilter(this);

    setWindowTitle(QStringLiteral("About ") + productName());
    lblProductNameDesc =
        makeLabel(this, "lblProductNameDesc", productName(), twipsRect(1620, 240, 4140, 480));

    lblVersion = makeLabel(this, "lblVersion", versionText(), twipsRect(1620, 780, 4140, 480));
    lblVersion->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblCopyright = makeLabel(this, "lblCopyright", copyrightText(), twipsRect(1620, 1290, 4140, 270));
    lblCopyright->setWordWrap(true);

    lblSupportDesc = makeLabel(this, "lblSupportDesc", QStringLiteral("Support Website:"),
                               twipsRect(1620, 1650, 4140, 255));
    lblSupportWeb = makeLabel(this, "lblSupportWeb", kSupportWeb, twipsRect(1620, 1890, 4140, 255));
    QPalette blue = lblSupportWeb->palette();
    blue.setColor(QPalette::WindowText, QColor(0, 0, 255));
    lblSupportWeb->setPalette(blue);
    lblSupportWeb->setCursor(Qt::PointingHandCursor);
    lblSupportWeb->installEventFilter(this);

    lblSupportEmailDesc = makeLabel(this, "lblSupportEmailDesc", QStringLiteral("Support e-mail:"),
                                    twipsRect(1620, 2190, 4140, 255));
    lblSupportEmail = makeLabel(this, "lblSupportEmail", kSupportEmail, twipsRect(1620, 2430, 4140, 255));
    lblSupportEmail->setCursor(Qt::PointingHandCursor);
    lblSupportEmail->installEventFilter(this);

    lblWarning =
        makeLabel(this, "lblWarning",
                  QStringLiteral("Warning: this program is protected by copyright law. Copying or "
                                 "distributing it, or any part of it, without the written permission "
                                 "of Quillon is not allowed and may lead to civil and criminal "
                                 "proceedings."),
                  twipsRect(240, 2820, 5520, 840));
    lblWarning->setWordWrap(true);
    lblWarning->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    cmdSysInfo = new uHoverButton(this);
    cmdSysInfo->setObjectName(QStringLiteral("cmdSysInfo"));
    cmdSysInfo->setPicture(sysInfoPicture());
    cmdSysInfo->setToolTip(QStringLiteral("System Information"));
    cmdSysInfo->Move(4200, 3780, 600, 480);
    cmdOK = new uHoverButton(this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setCaption(QStringLiteral("OK"));
    cmdOK->Move(4920, 3780, 840, 480);
    // The layout pass uses every label and both buttons without null checks, so it can run only
    // once all of them exist.
    layOutTexts();

    // The logo gets its pointer only when there is a sound to play.
    if (SpecialFolders::FileTestValue(soundPath()) > 0)
        picLogo->setCursor(Qt::PointingHandCursor);

    connect(cmdSysInfo, &uHoverButton::Click, this, &frmAbout::StartSysInfo);
    connect(cmdOK, &uHoverButton::Click, this, &frmAbout::accept);
    // Enter answers OK: the box opens with the focus on it, and OK comes first in the Tab order.
    cmdSysInfo->setAccessibleName(cmdSysInfo->toolTip());
    setTabOrder(cmdOK, cmdSysInfo);
    cmdOK->setFocus(Qt::OtherFocusReason);
}

frmAbout::~frmAbout() {
    stopSound();
}

QString frmAbout::copyrightText() {
    return QStringLiteral("Copyright \u00A9 2025 Quillon. All rights reserved.");
}

QString frmAbout::executablePath() {
    const AppServices& app = AppServices::instance();
#ifdef Q_OS_WIN
    return app.appFolder() + QLatin1Char('/') + app.appName() + QStringLiteral(".exe");
#else
    return app.appFolder() + QLatin1Char('/') + app.appName();
#endif
}

QString frmAbout::soundPath() {
    const AppServices& app = AppServices::instance();
    return app.appFolder() + QLatin1Char('/') + app.appName() + QStringLiteral(".abt");
}

QString frmAbout::generalDate(const QDateTime& when) {
    // The system's locale is asked for directly, so the date follows the operator's settings even
    // if the program sets another default locale.
    const QLocale locale = QLocale::system();
    const QString date = locale.toString(when.date(), QLocale::ShortFormat);
    // A time of exactly midnight is left out, as the named format does.
    if (when.time() == QTime(0, 0))
        return date;
    return date + QLatin1Char(' ') + timeWithoutZone(when.time(), locale);
}

QString frmAbout::versionText() {
    const AppServices& app = AppServices::instance();
    QString v = QStringLiteral("Version %1.%2.%3")
                    .arg(app.versionMajor())
                    .arg(app.versionMinor())
                    .arg(app.versionRevision());
    const QString exe = executablePath();
    // The build date is the executable's last-modified time. With version numbers 2, 5 and 1 and
    // no executable found, the line is just "Version 2.5.1".
    if (SpecialFolders::FileExists(exe))
        v += QStringLiteral(" (Build Date: ") + generalDate(QFileInfo(exe).lastModified()) + QLatin1Char(')');
    return v;
}

void frmAbout::LogoClicked() {
    const QString path = soundPath();
    // The constructor made the same test for the pointer shape, but the sound file may have come
    // or gone while the box was open.
    if (SpecialFolders::FileTestValue(path) <= 0)
        return;
    if (!m_sound)
        m_sound = loadAboutSound();
    // A file that cannot be played stays silent, as does a player that cannot be loaded; there
    // is no fallback sound.
    if (m_sound)
        m_sound->play(QUrl::fromLocalFile(path));
}

void frmAbout::stopSound() {
    // The player is null until a logo click has loaded one, and the box can close without that
    // ever happening.
    if (m_sound)
        m_sound->stop();
}

void frmAbout::StartSysInfo() {
    BusyPointer busy;
    SettingsStore& store = SettingsStore::instance();
    const Hive hklm = Hive::HKEY_LOCAL_MACHINE;
    QString program;
    const QString infoKey = QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools\\MSINFO");
    const QString locationKey = QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools Location");
    // The PATH value wins whenever it exists, even if it is empty; the second key is then not
    // read, and an empty result leads to the message below.
    if (store.RegistryValueExists(hklm, infoKey, QStringLiteral("PATH"))) {
        program = store.ReadRegistryString(hklm, infoKey, QStringLiteral("PATH"), QString());
    } else if (store.RegistryValueExists(hklm, locationKey, QStringLiteral("MSINFO"))) {
        const QString folder =
            store.ReadRegistryString(hklm, locationKey, QStringLiteral("MSINFO"), QString());
        const QString candidate = folder + QStringLiteral("/MSINFO32.EXE");
        // This path is put together from a folder, so it is used only if the file is there.
        // Otherwise the program name stays empty and nothing is started.
        if (!folder.isEmpty() && QFileInfo(candidate).isFile())
            program = candidate;
    }
    const bool started = !program.isEmpty() && operatorService().startProgram(program, {});
    // The message box waits for the operator, so the normal pointer must be back before it opens.
    // The destructor then finds nothing left to restore.
    busy.restore();
    if (!started)
        operatorService().messageBox(unavailableMessage(), MsgIcon::None);
}

void frmAbout::SupportWebClicked() {
    BusyPointer busy;
    OpenForOperator(lblSupportWeb->text());
}

QString frmAbout::mailLink() const {
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(lblSupportEmail->text());
    QUrlQuery query;
    // The subject reuses the version line as displayed, build date included. Its blanks are
    // encoded, so "Konvel Version 2.5.1" becomes "Konvel%20Version%202.5.1".
    query.addQueryItem(QStringLiteral("subject"), productName() + QLatin1Char(' ') + lblVersion->text());
    url.setQuery(query);
    return url.toString(QUrl::FullyEncoded);
}

void frmAbout::SupportEmailClicked() {
    BusyPointer busy;
    OpenForOperator(mailLink());
}

bool frmAbout::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::MouseButtonRelease) {
        const auto* me = static_cast<QMouseEvent*>(e);
        auto* w = qobject_cast<QWidget*>(watched);
        // The pressed widget receives the release even when the pointer has since left it. Testing
        // the rectangle lets the operator cancel a click by dragging away before letting go.
        if (me->button() == Qt::LeftButton && w && w->rect().contains(me->position().toPoint())) {
            if (watched == picLogo)
                LogoClicked();
            else if (watched == lblSupportWeb)
                SupportWebClicked();
            else if (watched == lblSupportEmail)
                SupportEmailClicked();
        }
    }
    // The event is passed on even after a click was handled, so the label still sees its release.
    return QDialog::eventFilter(watched, e);
}

void frmAbout::hideEvent(QHideEvent* e) {
    // OK ends in accept(), which hides the dialog without a close event, so the sound has to be
    // stopped here too.
    stopSound();
    QDialog::hideEvent(e);
}

void frmAbout::closeEvent(QCloseEvent* e) {
    stopSound();
    QDialog::closeEvent(e);
}
