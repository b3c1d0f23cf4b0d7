/*
 * Keeps the program's identity, command line, exit flag and notices in one shared object, next to
 * stateless helpers for text, colours and numbers. AttachApplication fills the name, folder and
 * raw command line from the running Qt application; until then, unless a setter was used, appName
 * falls back to a fixed name and the folder is empty. The debug level and folder are no members:
 * their accessors pass straight through to the log. resetForTests empties the object and attaches
 * again.
 */
#include "appservices.h"

#include <QCoreApplication>
#include <QFileInfo>

#include "support/debuglog.h"

// Built on the first call, so it exists even when the constructor of another static object asks
// for it.
AppServices& AppServices::instance() {
    static AppServices services;
    return services;
}

void AppServices::AttachApplication(QCoreApplication* app) {
    // The pointer only shows that an application exists. The values below come from
    // QCoreApplication's static functions, which need a live instance, so without one the fields
    // stay as they are.
    if (!app)
        app = QCoreApplication::instance();
    if (!app)
        return;
    // Values a test set explicitly stay; the running program never changes.
    if (m_appName.isEmpty()) {
        QString name = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
        // Only a closing ".exe" is cut: "konvel.exe" becomes "konvel", while "konvel-2.1" keeps
        // its dot and digits.
        if (name.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
            name.chop(4);
        m_appName = name;
    }
    if (m_appFolder.isEmpty())
        m_appFolder = QCoreApplication::applicationDirPath();
    if (m_rawCommandLine.isEmpty()) {
        // The first argument is the program itself. removeFirst must not be called on an empty
        // list, hence the check.
        QStringList args = QCoreApplication::arguments();
        if (!args.isEmpty())
            args.removeFirst();
        m_rawCommandLine = joinArguments(args);
    }
}

QString AppServices::appName() const {
    return m_appName.isEmpty() ? QStringLiteral("konvel") : m_appName;
}

QString AppServices::appFolder() const {
    return m_appFolder;
}

int AppServices::versionMajor() const {
    return KONVEL_VERSION_MAJOR;
}
int AppServices::versionMinor() const {
    return KONVEL_VERSION_MINOR;
}
int AppServices::versionRevision() const {
    return KONVEL_VERSION_PATCH;
}

QString AppServices::versionText() const {
    return QStringLiteral("%1.%2.%3").arg(versionMajor()).arg(versionMinor()).arg(versionRevision());
}

static bool holdsBlank(const QString& text) {
    for (const QChar c : text)
        if (c.isSpace())
            return true;
    return false;
}

QString AppServices::joinArguments(const QStringList& args) {
    QStringList parts;
    parts.reserve(args.size());
    const QChar quote = QLatin1Char('"');
    for (const QString& arg : args) {
        // Without the two quotes an empty argument would vanish from the joined text.
        if (arg.isEmpty()) {
            parts << QStringLiteral("\"\"");
        } else if (!holdsBlank(arg)) {
            parts << arg;
        } else {
            // /Profile=Two Words becomes /Profile="Two Words", as only the part after the first
            // "=" is quoted. Two Words without "=" is quoted whole.
            const qsizetype eq = arg.indexOf(QLatin1Char('='));
            const QString value = eq >= 0 ? arg.mid(eq + 1) : arg;
            // Already quoted, as a launcher or a script passes /Profile="Two Words": kept as it is.
            const bool quoted =
                value.size() >= 2 && value.startsWith(quote) && value.indexOf(quote, 1) == value.size() - 1;
            if (quoted)
                parts << arg;
            else if (eq >= 0)
                parts << arg.left(eq + 1) + quote + arg.mid(eq + 1) + quote;
            else
                parts << quote + arg + quote;
        }
    }
    return parts.join(QLatin1Char(' '));
}

QRgb AppServices::DeriveColour(QRgb colour) const {
    // A lighter tint of the colour: a quarter of the way towards white.
    auto tint = [colour](int shift) -> QRgb {
        // One 8-bit channel. The step is rounded down and never passes 255, so nothing spills into
        // the next channel: 128 gives 128 + 127 / 4 = 159, 0 gives 63, 255 stays.
        const unsigned c = (colour >> shift) & 0xffu;
        return (c + (255u - c) / 4u) << shift;
    };
    return (colour & 0xff000000u) | tint(16) | tint(8) | tint(0);
}

QString AppServices::PadText(const QString& text, int width, QChar fill) {
    // Padded on the left, so figures line up in a column; never truncated.
    if (text.size() >= width)
        return text;
    return QString(width - text.size(), fill) + text;
}

// To walk a text, pass found + 1 as the next start until found is 0. "ab;cd" with ";" gives "ab"
// and found 3 from start 1, then "cd" and found 0 from start 4. An empty result does not mark the
// end, since two delimiters in a row give one too.
QString AppServices::ExtractText(const QString& text, int start, const QString& delimiter, int& found,
                                 bool option1, bool option2) {
    // option1: the delimiter is matched ignoring letter case. option2 has no effect here.
    Q_UNUSED(option2);
    found = 0;
    if (start < 1)
        start = 1;
    if (start > text.size())
        return QString();
    const qsizetype from = start - 1;
    if (delimiter.isEmpty())
        return text.mid(from);
    const qsizetype pos = text.indexOf(delimiter, from, option1 ? Qt::CaseInsensitive : Qt::CaseSensitive);
    if (pos < 0)
        return text.mid(from);
    found = int(pos) + 1;
    return text.mid(from, pos - from);
}

// Expects low <= high. The lower bound is tested first, so it wins for a value below both.
int AppServices::Clamp(int value, int low, int high) {
    if (value < low)
        return low;
    if (value > high)
        return high;
    return value;
}

// The notice is kept as well as logged; the list grows until resetForTests clears it.
void AppServices::Notify(const QString& text) {
    m_notices.append(text);
    DebugPrint(QStringLiteral("Notify : ") + text, dbmNormal, qnNone);
}

int AppServices::DebugLevel() const {
    return debugLogLevel();
}

void AppServices::setDebugLevel(int level) {
    setDebugLogLevel(level);
}

QString AppServices::DebugPath() const {
    return debugLogFolder();
}

void AppServices::setDebugPath(const QString& path) {
    setDebugLogFolder(path);
}

void AppServices::resetForTests() {
    m_commandLine.clear();
    m_rawCommandLine.clear();
    m_exitRequested = false;
    setDebugLevel(0);
    setDebugPath(QString());
    m_appName.clear();
    m_appFolder.clear();
    m_notices.clear();
    // Comes last because attaching fills only fields that are empty.
    AttachApplication(QCoreApplication::instance());
}
