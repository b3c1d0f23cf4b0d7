/*
 * Builds the texts sent to a station in two dialects, lines ended by CR LF and self-closing XML
 * elements. The builders only return strings; toWire turns one into bytes. Where a function has
 * two overloads, the shorter one fetches the application or system values and the longer one does
 * the composing. A source address that could break the message is refused in the text dialect and
 * escaped in the XML one.
 */
#include "endpoint/wiremessages.h"

#include "outside/appservices.h"
#include "outside/systeminfo.h"
#include "support/debuglog.h"

namespace WireMessages {

namespace {
const QString kLineEnd = QStringLiteral("\r\n");
}

// Latin-1 gives one byte per character up to U+00FF; characters beyond that do not survive the
// conversion.
QByteArray toWire(const QString& message) {
    return message.toLatin1();
}

QString greeting() {
    const AppServices& app = AppServices::instance();
    return greeting(app.appName(), app.versionText());
}

QString greeting(const QString& appName, const QString& version) {
    return QStringLiteral("+Connected AppName=\"") + appName + QStringLiteral("\" Version=\"") + version +
           QStringLiteral("\"") + kLineEnd;
}

QString textStatusRequest() {
    return QStringLiteral("get sys nm") + kLineEnd;
}

QString xmlStatusRequest() {
    return QStringLiteral("<control cmd=\"STATUS?\" />");
}

QString textHealthProbe() {
    return QStringLiteral("?") + kLineEnd;
}

// Differs from xmlStatusRequest only in the capital C of the element name, which matters to a
// reader that respects letter case.
QString xmlHealthProbe() {
    return QStringLiteral("<Control cmd=\"STATUS?\" />");
}

// Mode 11 with source "host1" and port 5000 gives "CFG SYS NM,3,host1:5000"; modes 1 and 2 ignore
// the port. Any other mode yields no command, so the caller must test the result.
std::optional<QString> textConnectCommand(qint32 sourceMode, const QString& sourceAddress,
                                          qint32 sourcePort) {
    QString kind;
    QString source = sourceAddress;
    switch (sourceMode) {
    case 1:
        kind = QStringLiteral("1");
        break;
    case 2:
        kind = QStringLiteral("2");
        break;
    case 11:
        kind = QStringLiteral("3");
        source += QLatin1Char(':') + QString::number(sourcePort);
        break;
    default:
        return std::nullopt;
    }
    // A break inside the address would end the line early and leave the rest to be read as a line
    // of its own.
    if (sourceAddress.contains(QLatin1Char('\r')) || sourceAddress.contains(QLatin1Char('\n'))) {
        DebugPrint(QStringLiteral("Connect command not sent: the source address holds a line break"),
                   dbmNormal, qnNone);
        return std::nullopt;
    }
    return QStringLiteral("CFG SYS NM,") + kind + QLatin1Char(',') + source + kLineEnd;
}

QString xmlConnectCommand(qint32 sourcePort, const QString& sourceHost, const QString& identity) {
    // Port 0 counts as not set and becomes 3999; any other value is sent unchanged.
    const qint32 port = sourcePort == 0 ? 3999 : sourcePort;
    return QStringLiteral("<Control cmd=\"CONNECT\" port=\"") + QString::number(port) +
           QStringLiteral("\" host=\"") + escapeXmlAttribute(sourceHost) + QStringLiteral("\" id=\"") +
           escapeXmlAttribute(identity) + QStringLiteral("\" />");
}

QString clientIdentity(const QString& localAddress) {
    const SystemInfo& info = SystemInfo::instance();
    return clientIdentity(info.FirstIdentityText(), info.SecondIdentityText(QString(), true), localAddress);
}

QString clientIdentity(const QString& firstIdentity, const QString& secondIdentity,
                       const QString& localAddress) {
    const QChar sep = QLatin1Char('~');
    // The first identity appears twice: "A", "B" and address "C" give "A~B~A~C". Nothing is
    // escaped here, since xmlConnectCommand does that.
    return firstIdentity + sep + secondIdentity + sep + firstIdentity + sep + localAddress;
}

// Each input character is handled once, so the "&" of an added entity is not escaped again. Pass
// raw text only: "&lt;" would come out as "&amp;lt;".
QString escapeXmlAttribute(const QString& value) {
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '&':
            out += QStringLiteral("&amp;");
            break;
        case '<':
            out += QStringLiteral("&lt;");
            break;
        case '>':
            out += QStringLiteral("&gt;");
            break;
        case '"':
            out += QStringLiteral("&quot;");
            break;
        case '\'':
            out += QStringLiteral("&apos;");
            break;
        // Line breaks and tabs would be turned into blanks by any XML reader.
        case '\r':
            out += QStringLiteral("&#13;");
            break;
        case '\n':
            out += QStringLiteral("&#10;");
            break;
        case '\t':
            out += QStringLiteral("&#9;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace WireMessages
