// The record's side of the station protocol: taking complete replies from ReceiveBuffer.

#include <QPointer>
#include <QStringList>

#include "endpoint/endpoint.h"
#include "endpoint/leadingnumber.h"
#include "support/debuglog.h"
#include "general/qngeneral.h"

namespace {

bool isLineBreak(QChar c) {
    return c == u'\r' || c == u'\n';
}

QStringView trimBlanks(QStringView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin] == u' ')
        ++begin;
    while (end > begin && text[end - 1] == u' ')
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

bool cEndpoint::processReturnConnectionString(const QString& incomingString) {
    m_ReceiveBuffer += incomingString;
    // A handler of one of our events may hand over more text: it is appended and taken by the
    // parse already running, in order.
    if (!m_parsing) {
        const QPointer<cEndpoint> self(this);
        m_parsing = true;
        if (m_scanMode != m_EndpointMode) {
            m_scanMode = m_EndpointMode;
            m_scanFrom = 0;
            m_skippingLine = false;
        }
        if (m_EndpointMode == modeOnderaNet35)
            ParseTextReplies();
        else if (m_EndpointMode == modeRAZSplitMaster || m_EndpointMode == modeRAZSplitSlave)
            ParseXmlReplies();
        if (!self)
            return false;
        m_parsing = false;
        boundPendingText();
    }
    m_connstatus = 1;
    return false;
}

void cEndpoint::DiscardPendingText() {
    m_ReceiveBuffer.clear();
    m_scanFrom = 0;
    m_skippingLine = false;
}

bool cEndpoint::ParseTextReplies() {
    if (m_ReceiveBuffer.isEmpty())
        return false;
    const QPointer<cEndpoint> self(this);
    // Everything before m_scanFrom is known to hold no line break; CR LF, LF and CR all end a line.
    qsizetype lineStart = 0;
    qsizetype i = qMin(m_scanFrom, m_ReceiveBuffer.size());
    while (i < m_ReceiveBuffer.size()) {
        const QChar c = m_ReceiveBuffer.at(i);
        if (!isLineBreak(c)) {
            ++i;
            continue;
        }
        const QString line = m_ReceiveBuffer.mid(lineStart, i - lineStart);
        ++i;
        if (c == u'\r' && i < m_ReceiveBuffer.size() && m_ReceiveBuffer.at(i) == u'\n')
            ++i;
        lineStart = i;
        if (m_skippingLine) {
            m_skippingLine = false; // the end of a line too long to be a reply
            continue;
        }
        handleTextLine(line);
        if (!self)
            return true;
    }
    m_ReceiveBuffer.remove(0, lineStart);
    m_scanFrom = m_ReceiveBuffer.size();
    return true;
}

void cEndpoint::handleTextLine(QStringView line) {
    if (line.isEmpty() || line.front() == u'+')
        return;
    QStringView command = line;
    QStringView secondWord;
    QStringView parameters;
    const qsizetype firstBlank = line.indexOf(u' ');
    if (firstBlank >= 0) {
        command = line.left(firstBlank);
        const qsizetype secondBlank = line.indexOf(u' ', firstBlank + 1);
        if (secondBlank >= 0) {
            secondWord = line.mid(firstBlank + 1, secondBlank - firstBlank - 1);
            parameters = trimBlanks(line.mid(secondBlank + 1));
        } else {
            secondWord = line.mid(firstBlank + 1);
        }
    }
    if (command != u"SET" || parameters.isEmpty())
        return;
    const QList<QStringView> fields = parameters.split(u',');
    const auto same = [](QStringView a, const char16_t* b) { return a.compare(b, Qt::CaseInsensitive) == 0; };

    if (same(secondWord, u"SYS") && same(fields[0], u"NM")) {
        m_SourceName.clear();
        QStringView kind = fields.size() > 1 ? fields[1] : QStringView(u"0");
        if (kind != u"1" && kind != u"2" && kind != u"3")
            kind = u"0";
        if (kind == u"0" || fields.size() < 3)
            return;
        const QStringView source = fields[2];
        const qsizetype colon = source.indexOf(u':');
        if (colon >= 0) {
            m_SourceName = source.left(colon).toString();
            m_SourcePort = leadingInt32(source.mid(colon + 1));
        } else {
            m_SourceName = source.toString();
        }
        DebugPrint(QStringLiteral("RaiseEvent UpdateConnectedState"), dbmNormal);
        emit UpdateConnectedState();
    } else if (same(secondWord, u"SPLITS") && (same(fields[0], u"COUNT") || same(fields[0], u"COUNTALL"))) {
        // The count is the third field; a shorter line says nothing.
        if (fields.size() >= 3)
            m_SlaveCount = qint16(roundHalfEven(leadingNumber(fields[2]), 0, 32767));
    }
}

bool cEndpoint::ParseXmlReplies() {
    const QPointer<cEndpoint> self(this);
    static const QString terminator = QStringLiteral("/>");
    qsizetype messageStart = 0;
    bool taken = false;
    // Before m_scanFrom there is no "/>"; its last character may be the "/" of one.
    qsizetype end = m_ReceiveBuffer.indexOf(terminator, qMin(m_scanFrom, m_ReceiveBuffer.size()));
    while (end >= 0) {
        const QString message = m_ReceiveBuffer.mid(messageStart, end + 2 - messageStart);
        messageStart = end + 2;
        taken = true;
        handleXmlMessage(message);
        if (!self)
            return true;
        end = m_ReceiveBuffer.indexOf(terminator, messageStart);
    }
    m_ReceiveBuffer.remove(0, messageStart);
    m_scanFrom = qMax<qsizetype>(0, m_ReceiveBuffer.size() - 1);
    return taken;
}

void cEndpoint::handleXmlMessage(const QString& message) {
    const auto value = [&](const QString& key) {
        return GetParameterValue(message, key, QStringLiteral("="), QStringLiteral(" "), true);
    };
    const QString slaves = value(QStringLiteral("slaves"));
    const QString status = value(QStringLiteral("status"));
    const QString host = value(QStringLiteral("host"));
    const QString port = value(QStringLiteral("port"));
    const QString uid = value(QStringLiteral("uid"));

    bool changed = false;
    // A count that is not a number reads as its leading number (0 when none), kept within 16 bits.
    const qint16 count =
        slaves.isEmpty() ? qint16(0) : qint16(roundHalfEven(leadingNumber(slaves), 0, 32767));
    if (count != m_SlaveCount) {
        m_SlaveCount = count;
        changed = true;
    }
    if (status != m_StatusText) {
        m_StatusText = status;
        changed = true;
    }
    const QString source = host.isEmpty() ? QStringLiteral("No Conn found") : host;
    if (source != m_SourceName) {
        m_SourceName = source;
        changed = true;
    }
    const qint32 sourcePort = port.isEmpty() ? 0 : leadingInt32(port);
    if (sourcePort != m_SourcePort)
        m_SourcePort = sourcePort; // shown nowhere by itself: no event
    if (uid != m_StationUid) {
        m_StationUid = uid;
        changed = true;
    }
    if (changed) {
        DebugPrint(QStringLiteral("RaiseEvent UpdateDisplay"), dbmNormal);
        emit UpdateDisplay();
    }
}

void cEndpoint::boundPendingText() {
    if (m_ReceiveBuffer.size() <= kMaxPendingText)
        return;
    const qsizetype pending = m_ReceiveBuffer.size();
    if (m_EndpointMode == modeOnderaNet35) {
        // One unfinished line this long is no reply: drop it and the rest of it still to come.
        m_ReceiveBuffer.clear();
        m_scanFrom = 0;
        m_skippingLine = true;
        DebugPrint(QStringLiteral("ReceiveBuffer of ") + m_IPAddress + QStringLiteral(": dropped ") +
                       QString::number(pending) + QStringLiteral(" characters of an over-long line"),
                   dbmNormal);
        return;
    }
    // No message ends in it: keep a tail, where a message now arriving can still begin.
    const qsizetype dropped = pending - kKeptTail;
    m_ReceiveBuffer.remove(0, dropped);
    m_scanFrom = qMax<qsizetype>(0, m_ReceiveBuffer.size() - 1);
    DebugPrint(QStringLiteral("ReceiveBuffer of ") + m_IPAddress + QStringLiteral(": dropped ") +
                   QString::number(dropped) + QStringLiteral(" characters without a complete message"),
               dbmNormal);
}
