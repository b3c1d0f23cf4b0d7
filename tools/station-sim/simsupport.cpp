// Small helpers of the simulator: modes, fault texts, garbage and escaping.
#include "stationsim.h"

#include <cmath>

namespace StationSim {

// Also serves as the test for whether a mode can be served: None covers unknown numbers, the -1
// from parseMode(), and modes 0 and 1.
Dialect dialectForMode(int mode) {
    switch (mode) {
    case 2:
        return Dialect::Text;
    case 11:
    case 12:
        return Dialect::Xml;
    default:
        return Dialect::None;
    }
}

QString dialectName(Dialect dialect) {
    switch (dialect) {
    case Dialect::Text:
        return QStringLiteral("text");
    case Dialect::Xml:
        return QStringLiteral("xml");
    // Listed without a default label so that a compiler can warn when a new dialect is missing
    // here.
    case Dialect::None:
        break;
    }
    return QStringLiteral("none");
}

// parseMode() matches user input against these texts, so changing one changes what the command
// line accepts. An unknown mode gives its number as text, 7 becoming "7".
QString modeName(int mode) {
    switch (mode) {
    case 0:
        return QStringLiteral("Display");
    case 1:
        return QStringLiteral("Ondera35");
    case 2:
        return QStringLiteral("OnderaNet35");
    case 11:
        return QStringLiteral("RAZSplitMaster");
    case 12:
        return QStringLiteral("RAZSplitSlave");
    default:
        return QString::number(mode);
    }
}

// Accepts a number or a mode name in any case, and returns -1 for anything else, negative numbers
// included. A number need not be a known mode: "7" gives 7, and the caller has to judge it.
int parseMode(const QString& text) {
    const QString t = text.trimmed();
    bool ok = false;
    const int number = t.toInt(&ok);
    if (ok)
        return number >= 0 ? number : -1;
    // Keep this list in step with the cases of modeName(); a mode missing here could be given by
    // number but not by name.
    for (int mode : {0, 1, 2, 11, 12})
        if (t.compare(modeName(mode), Qt::CaseInsensitive) == 0)
            return mode;
    return -1;
}

namespace {
bool parseCount(const QString& text, qint64& value) {
    QString t = text.trimmed().toUpper();
    if (t.endsWith(QLatin1Char('B')))
        t.chop(1);
    qint64 factor = 1;
    if (t.endsWith(QLatin1Char('K')))
        factor = 1024;
    else if (t.endsWith(QLatin1Char('M')))
        factor = 1024 * 1024;
    else if (t.endsWith(QLatin1Char('G')))
        factor = 1024LL * 1024 * 1024;
    if (factor != 1)
        t.chop(1);
    bool ok = false;
    const qint64 number = t.toLongLong(&ok);
    if (!ok || number <= 0 || number > (qint64(1) << 40) / factor)
        return false;
    value = number * factor;
    return true;
}

// A positive number of seconds, at most `mostSeconds`, as whole milliseconds (1 or more).
bool parseSeconds(const QString& text, double mostSeconds, int& ms) {
    bool ok = false;
    const double seconds = text.toDouble(&ok);
    if (!ok || !(seconds > 0) || seconds > mostSeconds)
        return false;
    ms = std::max(1, static_cast<int>(std::lround(seconds * 1000)));
    return true;
}
} // namespace

bool applyFaultSpec(const QString& spec, Faults& faults, QString* error) {
    const QString s = spec.trimmed();
    const qsizetype colon = s.indexOf(QLatin1Char(':'));
    const QString kind = (colon < 0 ? s : s.left(colon)).toLower();
    const QString argument = colon < 0 ? QString() : s.mid(colon + 1);
    auto fail = [&](const QString& why) {
        if (error)
            *error = QStringLiteral("fault \"%1\": %2").arg(spec, why);
        return false;
    };
    const bool wantsArgument = kind == u"split" || kind == u"flood" || kind == u"chatter" ||
                               kind == u"close-after" || kind == u"close-after-messages" ||
                               kind == u"flip-back" || kind == u"late";
    if (wantsArgument == argument.isEmpty())
        return fail(wantsArgument ? QStringLiteral("needs a value after ':'")
                                  : QStringLiteral("takes no value"));
    if (kind == u"none") {
        faults = Faults();
    } else if (kind == u"silent") {
        faults.silent = true;
    } else if (kind == u"refuse") {
        faults.refuse = true;
    } else if (kind == u"garbage") {
        faults.garbageOnConnect = true;
    } else if (kind == u"garbage-replies") {
        faults.garbageReplies = true;
    } else if (kind == u"reset") {
        faults.resetMidLine = true;
    } else if (kind == u"split") {
        bool ok = false;
        const int n = argument.toInt(&ok);
        if (!ok || n < 1)
            return fail(QStringLiteral("the fragment size must be a whole number of bytes, 1 or more"));
        faults.splitBytes = n;
    } else if (kind == u"flood") {
        qint64 bytes = 0;
        if (!parseCount(argument, bytes))
            return fail(QStringLiteral("the size must be a positive number of bytes (K, M or G allowed)"));
        faults.floodBytes = bytes;
    } else if (kind == u"chatter") {
        qint64 rate = 0;
        if (!parseCount(argument, rate) || rate > 10'000'000)
            return fail(
                QStringLiteral("the rate must be a positive number of messages a second (K, M allowed)"));
        faults.chatterPerSecond = int(rate);
    } else if (kind == u"close-after") {
        if (!parseSeconds(argument, 86400.0 * 24, faults.closeAfterMs))
            return fail(QStringLiteral("the time must be a positive number of seconds"));
    } else if (kind == u"quiet-after-command") {
        faults.quietAfterCommand = true;
    } else if (kind == u"flip-back" || kind == u"late") {
        if (!parseSeconds(argument, 3600, kind == u"late" ? faults.lateMs : faults.flipBackMs))
            return fail(QStringLiteral("the time must be a positive number of seconds, an hour at most"));
    } else if (kind == u"close-after-messages") {
        bool ok = false;
        const int n = argument.toInt(&ok);
        if (!ok || n < 1)
            return fail(QStringLiteral("the count must be a whole number, 1 or more"));
        faults.closeAfterMessages = n;
    } else {
        return fail(QStringLiteral(
            "unknown; use silent, refuse, split:N, garbage, garbage-replies, "
            "flood:BYTES, chatter:RATE, close-after:SECONDS, close-after-messages:N, reset, "
            "quiet-after-command, flip-back:SECONDS, late:SECONDS or none"));
    }
    return true;
}

// Returns the same 252 bytes on each call, so a run can be repeated exactly.
QByteArray garbageBytes() {
    QByteArray bytes;
    // 167 is odd, so multiplying modulo 256 visits each byte value exactly once. The first step
    // gives 13, a carriage return, which the filter drops; the second gives 180.
    for (int i = 0; i < 256; ++i) {
        // A fixed shuffle of the byte values, so neighbours are unrelated.
        const char c = static_cast<char>((i * 167 + 13) & 0xFF);
        // Leaves out line breaks and the characters that close an XML tag, so the garbage contains
        // no line end and no finished tag.
        if (c != '\r' && c != '\n' && c != '/' && c != '>')
            bytes.append(c);
    }
    return bytes;
}

// Makes received bytes printable on one log line. Backslashes and quotes are escaped as well, so
// the quoted text can be read back without ambiguity.
QString escapeBytes(const QByteArray& bytes) {
    QString out;
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        // Where char is signed, bytes from 0x80 up would be negative and come out as wrong hex;
        // unsigned, 0xC3 is written as \xc3.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '\r':
            out += u"\\r";
            break;
        case '\n':
            out += u"\\n";
            break;
        case '\t':
            out += u"\\t";
            break;
        case '\\':
            out += u"\\\\";
            break;
        case '"':
            out += u"\\\"";
            break;
        default:
            if (c >= 0x20 && c < 0x7F)
                out += QLatin1Char(static_cast<char>(c));
            else
                out += QStringLiteral("\\x%1").arg(c, 2, 16, QLatin1Char('0'));
        }
    }
    return out;
}

void splitSourceText(const QString& text, QString& address, int& port) {
    address = text;
    port = 0;
    // More than one colon means an IPv6 address such as ::1, which must not be cut.
    if (text.count(QLatin1Char(':')) != 1)
        return;
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    bool ok = false;
    const int number = text.mid(colon + 1).toInt(&ok);
    // Text such as ":5000", "host:" or "host:70000" keeps the defaults set at the top, so address
    // and port are changed together or not at all.
    if (!ok || number < 0 || number > 65535 || colon == 0)
        return;
    address = text.left(colon);
    port = number;
}

} // namespace StationSim
