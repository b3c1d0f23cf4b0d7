/*
 * Builds the expected record from station replies, together with the number of events they should
 * raise. textArrival and xmlArrival add each arrival to the same buffer, cut off whatever is
 * complete and pass it to textLine or xmlMessage, which update the fields. An unfinished tail
 * waits in the buffer for the next arrival, so arrivals must come in order and one object should
 * be fed in one dialect only.
 */
#pragma once
// The reply dialects read the plain way: every line and message copied out, the fields split
// into a list, each attribute looked up with GetParameterValue. The record's parsers read the
// buffer in place; on every input both must come to the same record and the same events.

#include <QString>
#include <QStringList>

#include "general/qngeneral.h"
#include "support/numbers.h"

struct ReferenceRecord {
    QString sourceName;
    qint32 sourcePort = 0;
    qint16 slaveCount = 0;
    QString statusText;
    QString stationUid;
    QString buffer;
    // Text replies count only connectedEvents, XML replies only displayEvents.
    int connectedEvents = 0;
    int displayEvents = 0;

    // Splits the line at its first two blanks. "SET SYS NM,1,ABC:9000" gives SET, SYS and the
    // fields NM, 1 and ABC:9000, which set the name ABC and the port 9000 and count one event. Two
    // blanks in a row after SET leave the second word empty, so nothing matches.
    void textLine(const QString& line) {
        if (line.isEmpty() || line.front() == u'+')
            return;
        QString command = line;
        QString secondWord;
        QString parameters;
        const qsizetype firstBlank = line.indexOf(u' ');
        if (firstBlank >= 0) {
            command = line.left(firstBlank);
            const qsizetype secondBlank = line.indexOf(u' ', firstBlank + 1);
            if (secondBlank >= 0) {
                secondWord = line.mid(firstBlank + 1, secondBlank - firstBlank - 1);
                parameters = line.mid(secondBlank + 1);
                while (parameters.startsWith(u' '))
                    parameters.remove(0, 1);
                while (parameters.endsWith(u' '))
                    parameters.chop(1);
            } else {
                secondWord = line.mid(firstBlank + 1);
            }
        }
        // SET must match in case; the words compared through same need not.
        if (command != u"SET" || parameters.isEmpty())
            return;
        const QStringList fields = parameters.split(u',');
        const auto same = [](const QString& a, const char* b) {
            return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
        };
        if (same(secondWord, "SYS") && same(fields[0], "NM")) {
            // Cleared before the checks: "SET SYS NM,0" leaves the name empty, keeps the old port
            // and counts no event.
            sourceName.clear();
            QString kind = fields.size() > 1 ? fields[1] : QStringLiteral("0");
            if (kind != u"1" && kind != u"2" && kind != u"3")
                kind = QStringLiteral("0");
            if (kind == u"0" || fields.size() < 3)
                return;
            const QString source = fields[2];
            const qsizetype colon = source.indexOf(u':');
            if (colon >= 0) {
                sourceName = source.left(colon);
                sourcePort = qint32(roundHalfEven(leadingNumber(source.mid(colon + 1)), INT32_MIN, INT32_MAX));
            } else {
                sourceName = source;
                sourcePort = 0; // named without a port: none reported
            }
            ++connectedEvents;
        } else if (same(secondWord, "SPLITS") && (same(fields[0], "COUNT") || same(fields[0], "COUNTALL"))) {
            // With fewer than three fields the old count stays; "COUNT,x,4" sets it to 4. Neither
            // counts an event.
            if (fields.size() >= 3)
                slaveCount = qint16(roundHalfEven(leadingNumber(fields[2]), 0, 32767));
        }
    }

    void textArrival(const QString& arrival) {
        buffer += arrival;
        for (;;) {
            qsizetype end = -1;
            for (qsizetype i = 0; i < buffer.size() && end < 0; ++i)
                if (buffer[i] == u'\r' || buffer[i] == u'\n')
                    end = i;
            if (end < 0)
                return;
            const QString line = buffer.left(end);
            // A "\r\n" already in the buffer goes as one break. If the "\n" comes only with the
            // next arrival, it ends an empty line, which textLine ignores.
            qsizetype next = end + 1;
            if (buffer[end] == u'\r' && next < buffer.size() && buffer[next] == u'\n')
                ++next;
            buffer.remove(0, next);
            textLine(line);
        }
    }

    // Takes each message as the whole state: an empty value resets its field instead of keeping
    // the old one. However many fields differ, one event is counted. On a new record a message
    // without values still counts one, as the name turns from empty into "No Conn found"; the same
    // message again counts none.
    void xmlMessage(const QString& message) {
        const auto value = [&](const char* key) {
            return GetParameterValue(message, QString::fromLatin1(key), QStringLiteral("="), QStringLiteral(" "),
                                     true);
        };
        const QString slaves = value("slaves");
        const QString status = value("status");
        const QString host = value("host");
        const QString port = value("port");
        const QString uid = value("uid");
        bool changed = false;
        const qint16 count =
            slaves.isEmpty() ? qint16(0) : qint16(roundHalfEven(leadingNumber(slaves), 0, 32767));
        if (count != slaveCount) {
            slaveCount = count;
            changed = true;
        }
        if (status != statusText) {
            statusText = status;
            changed = true;
        }
        const QString source = host.isEmpty() ? QStringLiteral("No Conn found") : host;
        if (source != sourceName) {
            sourceName = source;
            changed = true;
        }
        // A new port alone counts no event, so changed stays as it is here.
        sourcePort = port.isEmpty() ? 0 : qint32(roundHalfEven(leadingNumber(port), INT32_MIN, INT32_MAX));
        if (uid != stationUid) {
            stationUid = uid;
            changed = true;
        }
        if (changed)
            ++displayEvents;
    }

    void xmlArrival(const QString& arrival) {
        buffer += arrival;
        for (qsizetype end = buffer.indexOf(QStringLiteral("/>")); end >= 0;
             end = buffer.indexOf(QStringLiteral("/>"))) {
            // The message keeps its "/>" and anything that stood before it in the buffer. A "/"
            // and a ">" from two arrivals still meet, since the search runs over the joined text.
            const QString message = buffer.left(end + 2);
            buffer.remove(0, end + 2);
            xmlMessage(message);
        }
    }
};
