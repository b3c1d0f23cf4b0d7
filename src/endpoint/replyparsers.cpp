// The record's side of the station protocol: taking complete replies from ReceiveBuffer.
//
// Both parsers read the buffer in place: a line or a message is a view into ReceiveBuffer,
// and a field is copied only when it changes the record. A view is not used once an event has
// been raised, since a handler may append to the buffer or release the record.

#include <QPointer>
#include <array>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "endpoint/endpoint.h"
#include "support/numbers.h"
#include "support/debuglog.h"
#include "general/qngeneral.h"

namespace {

// Position of the first c at or after from, or -1; eight characters at a time where the
// processor allows.
qsizetype find(QStringView text, char16_t c, qsizetype from = 0) {
    const char16_t* chars = text.utf16();
    const qsizetype size = text.size();
    qsizetype i = from;
#ifdef __SSE2__
    const __m128i wanted = _mm_set1_epi16(short(c));
    for (; i + 8 <= size; i += 8) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chars + i));
        const int mask = _mm_movemask_epi8(_mm_cmpeq_epi16(block, wanted));
        if (mask)
            return i + qCountTrailingZeroBits(unsigned(mask)) / 2;
    }
#endif
    for (; i < size; ++i) {
        if (chars[i] == c)
            return i;
    }
    return -1;
}

bool isAscii(QStringView text) {
    char16_t any = 0;
    for (const QChar c : text)
        any |= c.unicode();
    return any < 0x80;
}

// Letter case ignored as the toolkit's comparison ignores it. ASCII is folded here; anything
// else goes to the toolkit's own folding, which also matches some non-ASCII letters.
template <qsizetype N> bool sameIgnoringCase(QStringView text, const char16_t (&upper)[N]) {
    // The words compared here are letters only: an ASCII character matches one of them exactly
    // when both agree with bit 0x20 set. Four characters at a time.
    constexpr qsizetype size = N - 1;
    constexpr quint64 nonAscii = 0xFF80FF80FF80FF80ULL;
    constexpr quint64 lower = 0x0020002000200020ULL;
    if (text.size() != size)
        return false;
    const char16_t* chars = text.utf16();
    const auto toolkit = [&] { return text.compare(QStringView(upper, size), Qt::CaseInsensitive) == 0; };
    qsizetype i = 0;
    for (; i + 4 <= size; i += 4) {
        quint64 got = 0;
        quint64 want = 0;
        std::memcpy(&got, chars + i, sizeof got);
        std::memcpy(&want, upper + i, sizeof want);
        if (got & nonAscii)
            return toolkit();
        if ((got | lower) != (want | lower))
            return false;
    }
    for (; i < size; ++i) {
        if (chars[i] >= 0x80)
            return toolkit();
        if ((chars[i] | 0x20) != (upper[i] | 0x20))
            return false;
    }
    return true;
}

// text[begin, end) without the bounds checks of mid(): the callers stay inside the text.
QStringView slice(QStringView text, qsizetype begin, qsizetype end) {
    return QStringView(text.data() + begin, end - begin);
}

// The first line break at or after from, or -1. Eight characters at a time where the
// processor allows: most of a reply stream is text between line breaks.
qsizetype nextLineBreak(const QChar* text, qsizetype from, qsizetype size) {
    const auto* chars = reinterpret_cast<const char16_t*>(text);
    qsizetype i = from;
#ifdef __SSE2__
    const __m128i cr = _mm_set1_epi16('\r');
    const __m128i lf = _mm_set1_epi16('\n');
    for (; i + 8 <= size; i += 8) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chars + i));
        const int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(block, cr), _mm_cmpeq_epi16(block, lf)));
        if (mask)
            return i + qCountTrailingZeroBits(unsigned(mask)) / 2;
    }
#endif
    for (; i < size; ++i) {
        if (chars[i] == u'\r' || chars[i] == u'\n')
            return i;
    }
    return -1;
}

// The start of the first "/>" at or after from, or -1.
qsizetype nextTerminator(const QChar* text, qsizetype from, qsizetype size) {
    const auto* chars = reinterpret_cast<const char16_t*>(text);
    qsizetype i = from + 1; // the position of the ">"
#ifdef __SSE2__
    const __m128i close = _mm_set1_epi16('>');
    while (i + 8 <= size) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chars + i));
        unsigned mask = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi16(block, close)));
        while (mask) {
            const qsizetype at = i + qCountTrailingZeroBits(mask) / 2;
            if (chars[at - 1] == u'/')
                return at - 1;
            mask &= mask - 1;
            mask &= mask - 1; // both bytes of the character
        }
        i += 8;
    }
#endif
    for (; i < size; ++i) {
        if (chars[i] == u'>' && chars[i - 1] == u'/')
            return i - 1;
    }
    return -1;
}

// Where the blanks, commas and colons of a line are. A line of up to 64 characters is marked in
// bit masks, sixteen characters at a time where the processor allows; a longer one is searched
// character by character. readable: how many characters may be read from the line's start (the
// buffer goes on past its end).
class LineMarks {
public:
    enum Mark { Blank, Comma, Colon };

    LineMarks(QStringView line, qsizetype readable) : m_line(line) {
        const qsizetype n = line.size();
        if (n > 64)
            return;
        m_marked = true;
        const char16_t* chars = line.utf16();
        qsizetype i = 0;
#ifdef __SSE2__
        const __m128i blank = _mm_set1_epi8(' ');
        const __m128i comma = _mm_set1_epi8(',');
        const __m128i colon = _mm_set1_epi8(':');
        for (; i < n && i + 16 <= readable; i += 16) {
            // Signed saturation keeps the three marks and maps every other character elsewhere.
            const __m128i bytes =
                _mm_packs_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(chars + i)),
                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(chars + i + 8)));
            m_marks[Blank] |= quint64(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, blank)))) << i;
            m_marks[Comma] |= quint64(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, comma)))) << i;
            m_marks[Colon] |= quint64(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, colon)))) << i;
        }
#endif
        for (; i < n; ++i) {
            const quint64 bit = quint64(1) << i;
            m_marks[Blank] |= chars[i] == u' ' ? bit : 0;
            m_marks[Comma] |= chars[i] == u',' ? bit : 0;
            m_marks[Colon] |= chars[i] == u':' ? bit : 0;
        }
        const quint64 inLine = n == 64 ? ~quint64(0) : (quint64(1) << n) - 1;
        for (quint64& marks : m_marks)
            marks &= inLine;
    }

    // The first such character at or after from, or -1.
    qsizetype next(Mark mark, qsizetype from) const {
        if (!m_marked)
            return find(m_line, mark == Blank ? u' ' : mark == Comma ? u',' : u':', from);
        if (from >= 64)
            return -1;
        const quint64 marks = m_marks[mark] & (~quint64(0) << from);
        return marks ? qsizetype(qCountTrailingZeroBits(marks)) : -1;
    }

private:
    QStringView m_line;
    bool m_marked = false;
    quint64 m_marks[3] = {};
};

// The first three fields of the comma-separated list line[begin, end), and how many there are
// (3 for three or more), as [start, end) pairs in the line.
struct FirstFields {
    FirstFields(const LineMarks& marks, qsizetype begin, qsizetype end) {
        for (;;) {
            qsizetype comma = marks.next(LineMarks::Comma, begin);
            if (comma >= end)
                comma = -1;
            start[count] = begin;
            stop[count] = comma < 0 ? end : comma;
            ++count;
            if (comma < 0 || count == 3)
                return;
            begin = comma + 1;
        }
    }
    qsizetype start[3] = {};
    qsizetype stop[3] = {};
    int count = 0;
};

// Copies a changed text into a field, reusing its storage when nobody shares it.
void assign(QString& field, QStringView value) {
    if (field.isDetached() && field.capacity() >= value.size() && !field.isNull()) {
        field.resize(value.size());
        std::copy(value.begin(), value.end(), field.data());
    } else {
        field = value.toString();
    }
}

// The five attributes the XML dialect reads, in the order they take effect.
constexpr std::array<std::u16string_view, 5> kAttributes = {u"slaves", u"status", u"host", u"port", u"uid"};

// The attributes of one all-ASCII message. An attribute counts only where its name starts the
// message or follows a blank, and is followed by "="; the first such place wins. A quoted value
// runs to the next double quote (or the end), any other to the next blank (or the end).
std::array<QStringView, 5> asciiAttributes(QStringView message) {
    std::array<QStringView, 5> values;
    unsigned missing = (1u << kAttributes.size()) - 1;
    const qsizetype n = message.size();
    const auto tryName = [&](size_t k, qsizetype p) {
        if (!(missing & (1u << k)))
            return;
        const std::u16string_view name = kAttributes[k];
        const qsizetype equals = p + qsizetype(name.size());
        if (equals >= n || message[equals] != u'=')
            return;
        for (size_t i = 1; i < name.size(); ++i) {
            if ((message[p + qsizetype(i)].unicode() | 0x20) != name[i])
                return;
        }
        missing &= ~(1u << k);
        const qsizetype start = equals + 1;
        if (start < n && message[start] == u'"') {
            const qsizetype close = find(message, u'"', start + 1);
            values[k] = message.mid(start + 1, (close < 0 ? n : close) - start - 1);
        } else {
            const qsizetype blank = find(message, u' ', start);
            values[k] = message.mid(start, (blank < 0 ? n : blank) - start);
        }
    };
    // Where a name may start: the start of the message and behind every blank.
    for (qsizetype p = 0; p < n && missing;) {
        switch (message[p].unicode() | 0x20) { // the first letter, in either case
        case u's':
            tryName(0, p);
            tryName(1, p);
            break;
        case u'h':
            tryName(2, p);
            break;
        case u'p':
            tryName(3, p);
            break;
        case u'u':
            tryName(4, p);
            break;
        default:
            break;
        }
        const qsizetype blank = find(message, u' ', p);
        if (blank < 0)
            break;
        p = blank + 1;
    }
    return values;
}

} // namespace

bool cEndpoint::processReturnConnectionString(const QString& incomingString) {
    if (m_ReceiveBuffer.isEmpty())
        m_ReceiveBuffer = incomingString; // shared, not copied: the parsers only read it
    else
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
    for (;;) {
        // Read again after every line: a handler may have appended to the buffer.
        const QChar* text = m_ReceiveBuffer.constData();
        const qsizetype size = m_ReceiveBuffer.size();
        const qsizetype lineEnd = nextLineBreak(text, i, size);
        if (lineEnd < 0)
            break;
        const QStringView line(text + lineStart, lineEnd - lineStart);
        i = lineEnd + 1;
        if (text[lineEnd] == u'\r' && i < size && text[i] == u'\n')
            ++i;
        lineStart = i;
        if (m_skippingLine) {
            m_skippingLine = false; // the end of a line too long to be a reply
            continue;
        }
        if (line.size() > kMaxPendingText) {
            logOverlongReply(); // too long to be a reply, however it arrived
            continue;
        }
        handleTextLine(line, line.size() + size - lineEnd);
        if (!self)
            return true;
    }
    m_ReceiveBuffer.remove(0, qMin(lineStart, m_ReceiveBuffer.size()));
    if (m_skippingLine)
        m_ReceiveBuffer.clear(); // more of the line being dropped
    m_scanFrom = m_ReceiveBuffer.size();
    return true;
}

void cEndpoint::handleTextLine(QStringView line, qsizetype readable) {
    // Only the command "SET" is acted on, and only with parameters: "SET", a blank, the second
    // word, a blank, the parameter text. A "+" line and any other command carry nothing.
    if (line.size() < 4 || line[0] != u'S' || line[1] != u'E' || line[2] != u'T' || line[3] != u' ')
        return;
    const LineMarks marks(line, readable);
    const qsizetype secondBlank = marks.next(LineMarks::Blank, 4);
    if (secondBlank < 0)
        return;
    const QStringView secondWord = slice(line, 4, secondBlank);
    // The parameter text, without the blanks at either end.
    qsizetype begin = secondBlank + 1;
    qsizetype end = line.size();
    while (begin < end && line[begin] == u' ')
        ++begin;
    while (end > begin && line[end - 1] == u' ')
        --end;
    if (begin == end)
        return;
    const FirstFields fields(marks, begin, end);
    const auto field = [&](int k) { return slice(line, fields.start[k], fields.stop[k]); };

    if (sameIgnoringCase(secondWord, u"SYS") && sameIgnoringCase(field(0), u"NM")) {
        ++m_sourceReports;
        // Kind "1", "2" or "3" with a source field sets the source; anything else clears it.
        const bool known = fields.count > 1 && fields.stop[1] - fields.start[1] == 1 &&
                           line[fields.start[1]] >= u'1' && line[fields.start[1]] <= u'3';
        if (!known || fields.count < 3) {
            m_SourceName.clear();
            return;
        }
        const qsizetype colon = marks.next(LineMarks::Colon, fields.start[2]);
        if (colon >= 0 && colon < fields.stop[2]) {
            assign(m_SourceName, slice(line, fields.start[2], colon));
            m_SourcePort = leadingInt32(slice(line, colon + 1, fields.stop[2]));
        } else {
            // No port said: an earlier report's port says nothing about this source.
            assign(m_SourceName, field(2));
            m_SourcePort = 0;
        }
        DebugPrint(QStringLiteral("RaiseEvent UpdateConnectedState"), dbmNormal);
        emit UpdateConnectedState();
    } else if (sameIgnoringCase(secondWord, u"SPLITS") &&
               (sameIgnoringCase(field(0), u"COUNT") || sameIgnoringCase(field(0), u"COUNTALL"))) {
        // The count is the third field; a shorter line says nothing.
        if (fields.count >= 3)
            m_SlaveCount = qint16(leadingInteger(field(2), 0, 32767));
    }
}

bool cEndpoint::ParseXmlReplies() {
    const QPointer<cEndpoint> self(this);
    qsizetype messageStart = 0;
    bool taken = false;
    // Before m_scanFrom there is no "/>"; its last character may be the "/" of one.
    qsizetype from = qMin(m_scanFrom, m_ReceiveBuffer.size());
    for (;;) {
        const QChar* text = m_ReceiveBuffer.constData();
        const qsizetype end = nextTerminator(text, from, m_ReceiveBuffer.size());
        if (end < 0)
            break;
        const QStringView message(text + messageStart, end + 2 - messageStart);
        messageStart = from = end + 2;
        taken = true;
        if (m_skippingLine) {
            m_skippingLine = false; // the end of a message too long to be a reply
        } else if (message.size() > kMaxPendingText) {
            logOverlongReply(); // too long to be a reply, however it arrived
        } else {
            handleXmlMessage(message);
            if (!self)
                return true;
        }
    }
    m_ReceiveBuffer.remove(0, qMin(messageStart, m_ReceiveBuffer.size()));
    if (m_skippingLine) // more of the message being dropped; a last "/" may begin its "/>"
        m_ReceiveBuffer = m_ReceiveBuffer.endsWith(u'/') ? QStringLiteral("/") : QString();
    m_scanFrom = qMax<qsizetype>(0, m_ReceiveBuffer.size() - 1);
    return taken;
}

void cEndpoint::handleXmlMessage(QStringView message) {
    std::array<QStringView, 5> values;
    std::array<QString, 5> copies; // holds the values of a message the quick reading cannot take
    if (isAscii(message)) {
        values = asciiAttributes(message);
    } else {
        const QString text = message.toString();
        for (size_t k = 0; k < kAttributes.size(); ++k) {
            copies[k] = GetParameterValue(text, QString::fromUtf16(kAttributes[k].data(), kAttributes[k].size()),
                                          QStringLiteral("="), QStringLiteral(" "), true);
            values[k] = copies[k];
        }
    }
    const QStringView slaves = values[0];
    const QStringView status = values[1];
    const QStringView host = values[2];
    const QStringView port = values[3];
    const QStringView uid = values[4];

    ++m_sourceReports;
    bool changed = false;
    // A count that is not a number reads as its leading number (0 when none), kept within 16 bits.
    const qint16 count =
        slaves.isEmpty() ? qint16(0) : qint16(leadingInteger(slaves, 0, 32767));
    if (count != m_SlaveCount) {
        m_SlaveCount = count;
        changed = true;
    }
    if (status != m_StatusText) {
        assign(m_StatusText, status);
        changed = true;
    }
    if (host.isEmpty()) {
        if (m_SourceName != u"No Conn found") {
            m_SourceName = QStringLiteral("No Conn found");
            changed = true;
        }
    } else if (host != m_SourceName) {
        assign(m_SourceName, host);
        changed = true;
    }
    const qint32 sourcePort = port.isEmpty() ? 0 : leadingInt32(port);
    if (sourcePort != m_SourcePort)
        m_SourcePort = sourcePort; // shown nowhere by itself: no event
    if (uid != m_StationUid) {
        assign(m_StationUid, uid);
        changed = true;
    }
    if (changed) {
        DebugPrint(QStringLiteral("RaiseEvent UpdateDisplay"), dbmNormal);
        emit UpdateDisplay();
    }
}

void cEndpoint::logOverlongReply() {
    const bool text = m_EndpointMode == modeOnderaNet35;
    DebugPrint(QStringLiteral("ReceiveBuffer of ") + m_IPAddress + QStringLiteral(": dropped a ") +
                   (text ? QStringLiteral("line") : QStringLiteral("message")) +
                   QStringLiteral(" longer than ") + QString::number(kMaxPendingText) +
                   QStringLiteral(" characters"),
               dbmNormal);
}

void cEndpoint::boundPendingText() {
    if (m_ReceiveBuffer.size() <= kMaxPendingText)
        return;
    const qsizetype pending = m_ReceiveBuffer.size();
    if (m_EndpointMode == modeOnderaNet35 || m_EndpointMode == modeRAZSplitMaster ||
        m_EndpointMode == modeRAZSplitSlave) {
        // One unfinished reply this long is none: drop it and the rest of it still to come, as a
        // complete one of that length is dropped. A "/" at the end may begin its "/>".
        const bool slash = m_EndpointMode != modeOnderaNet35 && m_ReceiveBuffer.endsWith(u'/');
        m_ReceiveBuffer = slash ? QStringLiteral("/") : QString();
        m_scanFrom = 0;
        m_skippingLine = true;
        logOverlongReply();
        return;
    }
    // Without a dialect nothing is taken: keep a tail, as a bound on what is kept.
    const qsizetype dropped = pending - kKeptTail;
    m_ReceiveBuffer.remove(0, dropped);
    m_scanFrom = qMax<qsizetype>(0, m_ReceiveBuffer.size() - 1);
    DebugPrint(QStringLiteral("ReceiveBuffer of ") + m_IPAddress + QStringLiteral(": dropped ") +
                   QString::number(dropped) + QStringLiteral(" characters without a complete message"),
               dbmNormal);
}
