// Reading the XML dialect as a station receives it: single elements, no line ending.
#include "stationsim.h"

namespace StationSim {

namespace {

// Index just past the '>' that closes the element starting at start, quotes respected; -1 if
// the element is not complete yet.
qsizetype elementEnd(const QByteArray& buffer, qsizetype start) {
    // Holds the quote character that is open, or 0 outside quotes. Only the same character closes
    // it, so neither the '>' nor the apostrophe in "it's > 5" ends anything.
    char quote = 0;
    for (qsizetype i = start + 1; i < buffer.size(); ++i) {
        const char c = buffer.at(i);
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i + 1;
        }
    }
    return -1;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Works in a single pass and never rereads its own output, so "&amp;lt;" becomes "&lt;" and not
// "<".
QString unescape(const QByteArray& raw) {
    const QString text = QString::fromLatin1(raw);
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('&')) {
            out += c;
            continue;
        }
        const qsizetype semi = text.indexOf(QLatin1Char(';'), i + 1);
        // Allows at most nine characters between '&' and ';', which stops a bare ampersand from
        // pairing with a distant semicolon. The longest plain numeric form, "&#x10FFFF;", has
        // eight.
        if (semi < 0 || semi - i > 10) {
            out += c;
            continue;
        }
        const QString entity = text.mid(i + 1, semi - i - 1);
        QString replacement;
        if (entity == u"quot")
            replacement = QStringLiteral("\"");
        else if (entity == u"amp")
            replacement = QStringLiteral("&");
        else if (entity == u"lt")
            replacement = QStringLiteral("<");
        else if (entity == u"gt")
            replacement = QStringLiteral(">");
        else if (entity == u"apos")
            replacement = QStringLiteral("'");
        else if (entity.startsWith(QLatin1Char('#'))) {
            bool ok = false;
            const uint code = entity.startsWith(u"#x") || entity.startsWith(u"#X")
                                  ? entity.mid(2).toUInt(&ok, 16)
                                  : entity.mid(1).toUInt(&ok, 10);
            // Zero, values past the last Unicode code point and digits that fail to parse leave
            // replacement null, so the text is kept as received.
            if (ok && code > 0 && code <= 0x10FFFF) {
                const char32_t ch = code;
                replacement = QString::fromUcs4(&ch, 1);
            }
        }
        if (replacement.isNull()) {
            out += c; // not an entity we know: keep the text as it came
            continue;
        }
        out += replacement;
        // Lands on the semicolon; the loop's own increment then steps past it.
        i = semi;
    }
    return out;
}

} // namespace

// Removes the complete messages from buffer and leaves an unfinished tail, so the caller can
// append the next bytes and call again. With "<a/><b" it returns "<a/>" and keeps "<b".
QList<QByteArray> takeXmlMessages(QByteArray& buffer) {
    QList<QByteArray> messages;
    qsizetype pos = 0;
    while (pos < buffer.size()) {
        const char c = buffer.at(pos);
        if (isBlank(c)) {
            ++pos;
        } else if (c == '<') {
            const qsizetype end = elementEnd(buffer, pos);
            if (end < 0)
                break;
            messages.append(buffer.mid(pos, end - pos));
            pos = end;
        } else if (c == '+') {
            // A message starting with '+' has no closing mark of its own, so it counts as complete
            // only once a CR or LF has arrived. The line ending is not part of the message; the
            // blank branch skips it on the next round.
            qsizetype end = pos;
            while (end < buffer.size() && buffer.at(end) != '\r' && buffer.at(end) != '\n')
                ++end;
            if (end == buffer.size())
                break;
            messages.append(buffer.mid(pos, end - pos));
            pos = end;
        } else {
            // Stray bytes: drop them up to the next element.
            const qsizetype next = buffer.indexOf('<', pos);
            // With no '<' in sight the whole remainder is dropped, including any '+' that follows
            // the stray bytes.
            pos = next < 0 ? buffer.size() : next;
        }
    }
    // pos stands at the first byte not consumed, which after a break is the start of the
    // incomplete message.
    buffer.remove(0, pos);
    return messages;
}

// Both outputs are cleared first, so nothing from an earlier call survives a false result.
// Attribute names are lower-cased while the element name keeps its case, and a repeated attribute
// keeps its last value. A closing tag such as "</a>" yields an empty name and returns false.
bool parseXmlElement(const QByteArray& element, QString& name, QHash<QString, QString>& attributes) {
    name.clear();
    attributes.clear();
    if (!element.startsWith('<') || !element.endsWith('>'))
        return false;
    qsizetype i = 1;
    // Index of the final '>', which the scans below treat as their limit.
    const qsizetype end = element.size() - 1;
    while (i < end && !isBlank(element.at(i)) && element.at(i) != '/' && element.at(i) != '>')
        ++i;
    name = QString::fromLatin1(element.mid(1, i - 1));
    if (name.isEmpty())
        return false;
    while (i < end) {
        while (i < end && (isBlank(element.at(i)) || element.at(i) == '/'))
            ++i;
        const qsizetype nameStart = i;
        while (i < end && element.at(i) != '=' && !isBlank(element.at(i)) && element.at(i) != '/')
            ++i;
        const QByteArray attrName = element.mid(nameStart, i - nameStart);
        while (i < end && isBlank(element.at(i)))
            ++i;
        // A name without '=' is stored with a null value. The name is empty here only when
        // trailing blanks or slashes led to the end of the element.
        if (i >= end || element.at(i) != '=') {
            if (attrName.isEmpty())
                break;
            attributes.insert(QString::fromLatin1(attrName).toLower(), QString());
            continue;
        }
        ++i; // '='
        while (i < end && isBlank(element.at(i)))
            ++i;
        QByteArray raw;
        if (i < end && (element.at(i) == '"' || element.at(i) == '\'')) {
            const char quote = element.at(i);
            const qsizetype close = element.indexOf(quote, i + 1);
            // Without a closing quote the value runs up to the final '>'.
            const qsizetype stop = close < 0 || close > end ? end : close;
            raw = element.mid(i + 1, stop - i - 1);
            i = stop + 1;
        } else {
            const qsizetype valueStart = i;
            // An unquoted value also stops at a slash, so that in <a b=1/> the value is "1".
            while (i < end && !isBlank(element.at(i)) && element.at(i) != '/')
                ++i;
            raw = element.mid(valueStart, i - valueStart);
        }
        if (!attrName.isEmpty())
            attributes.insert(QString::fromLatin1(attrName).toLower(), unescape(raw));
    }
    return true;
}

// Reverses what unescape() decodes, except that apostrophes pass through unchanged, so the result
// belongs inside double quotes. Each character is replaced once: "a&lt;" becomes "a&amp;lt;".
QString xmlEscape(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&':
            out += u"&amp;";
            break;
        case '<':
            out += u"&lt;";
            break;
        case '>':
            out += u"&gt;";
            break;
        case '"':
            out += u"&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace StationSim
