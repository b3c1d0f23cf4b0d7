// Station replies in both dialects, taken from ReceiveBuffer across arrivals.

#include <QPointer>
#include <gtest/gtest.h>
#include <vector>

#include "endpointtesthelpers.h"

namespace {

// Counts the two signals of one record. The connections have no receiver object, so they last as
// long as the record and write into this object through its address: it must not be moved, and
// must outlive the last reply handed to the record.
struct Counted {
    explicit Counted(cEndpoint& record) {
        QObject::connect(&record, &cEndpoint::UpdateConnectedState, [this] { ++connected; });
        QObject::connect(&record, &cEndpoint::UpdateDisplay, [this] { ++display; });
    }
    // Text lines raise UpdateConnectedState and XML messages raise UpdateDisplay; the tests expect
    // the other counter to stay at 0.
    int connected = 0;
    int display = 0;
};

// One row of the text dialect: what arrives, and the state of the record after the last arrival.
// The events are the UpdateConnectedState signals summed over all arrivals of the row.
struct TextCase {
    // Also turned into the test's name, so two rows may not differ in punctuation alone.
    const char* name;
    // Handed over one by one in this order, so a line may be cut anywhere between two entries.
    std::vector<const char*> arrivals;
    const char* sourceName;
    qint32 sourcePort;
    qint16 slaves;
    int events;
    // What must still wait in ReceiveBuffer because its line break has not come.
    const char* rest;
};

// After the arrivals come source name, port, slave count, events and rest. Clearing empties the
// name but keeps the port: after "a:1" and then kind 0 the port is still 1, while a source given
// without a port sets it to 0. Numbers are clamped to their field: port 99999999999 becomes
// 2147483647, slave count 99999 becomes 32767 and -4 becomes 0. A count that is no number gives 0,
// but a line lacking the count field leaves the earlier 3 alone.
const TextCase kTextCases[] = {
    {"report with port", {"SET SYS NM,2,10.1.1.7:5000\r"}, "10.1.1.7", 5000, 0, 1, ""},
    {"without port says no port",
     {"SET SYS NM,2,10.1.1.7:5000\r", "SET SYS NM,1,10.1.1.9\n"},
     "10.1.1.9",
     0,
     0,
     2,
     ""},
    {"kind 0 clears", {"SET SYS NM,3,a:1\r", "SET SYS NM,0\r\n"}, "", 1, 0, 1, ""},
    {"unknown kind counts as 0", {"SET SYS NM,3,a:1\r", "SET SYS NM,5,b:2\r"}, "", 1, 0, 1, ""},
    {"no source field", {"SET SYS NM,3,a:1\r", "SET SYS NM,2\r"}, "", 1, 0, 1, ""},
    {"lower-case command ignored", {"set sys nm,2,a:1\r"}, "", 0, 0, 0, ""},
    {"lower-case word and field", {"SET sys nM,2,a:1\r"}, "a", 1, 0, 1, ""},
    {"two blanks ignored", {"SET  SYS NM,2,a:1\r"}, "", 0, 0, 0, ""},
    {"fields keep blanks", {"SET SYS   NM,2, a :80 \r"}, " a ", 80, 0, 1, ""},
    {"port not a number", {"SET SYS NM,2,a:http\r"}, "a", 0, 0, 1, ""},
    {"port too large", {"SET SYS NM,2,a:99999999999\r"}, "a", 2147483647, 0, 1, ""},
    {"slave count all", {"SET SPLITS COUNTALL,a,4\r"}, "", 0, 4, 0, ""},
    {"slave count rounds to even", {"SET SPLITS count,a,2.5\r"}, "", 0, 2, 0, ""},
    {"slave count short line", {"SET SPLITS COUNT,a,3\r", "SET SPLITS COUNT,a\r"}, "", 0, 3, 0, ""},
    {"slave count not a number", {"SET SPLITS COUNT,a,3\r", "SET SPLITS COUNT,a,many\r"}, "", 0, 0, 0, ""},
    {"slave count clamped", {"SET SPLITS COUNT,a,99999\r"}, "", 0, 32767, 0, ""},
    {"slave count negative", {"SET SPLITS COUNT,a,-4\r"}, "", 0, 0, 0, ""},
    {"split line", {"SET SYS NM,2,10.", "1.1.7:50", "00", "\n"}, "10.1.1.7", 5000, 0, 1, ""},
    {"CR then LF across arrivals", {"SET SYS NM,2,a:1\r", "\nSET SPLITS COUNT,x,3\n"}, "a", 1, 3, 1, ""},
    {"plus lines carry nothing", {"+Connected\r\n+SET SYS NM,2,a:1\r\n"}, "", 0, 0, 0, ""},
    {"garbage", {"\x01\x02 junk\r\r\n\n{}<>/>\r"}, "", 0, 0, 0, ""},
    {"partial line waits", {"SET SYS NM,2,a:1\rSET SPL"}, "a", 1, 0, 1, "SET SPL"},
    {"many in one arrival", {"SET SYS NM,2,a:1\rSET SYS NM,2,b:2\nSET SYS NM,2,c\r\n"}, "c", 0, 0, 3, ""},
};

// The row is the test parameter, so each one runs as a test of its own with a fresh record.
class TextDialect : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextDialect, Parses) {
    const TextCase& c = GetParam();
    cEndpoint record;
    // The mode picks the dialect and has to be set before text arrives; a record left in its
    // default mode only collects.
    record.setEndpointMode(modeOnderaNet35);
    Counted counted(record);
    // The call returns false for each arrival in this dialect, whether or not it completed a line.
    for (const char* arrival : c.arrivals)
        EXPECT_FALSE(record.processReturnConnectionString(QString::fromLatin1(arrival)));
    EXPECT_EQ(record.SourceName(), QString::fromLatin1(c.sourceName));
    EXPECT_EQ(record.SourcePort(), c.sourcePort);
    EXPECT_EQ(record.SlaveCount(), c.slaves);
    EXPECT_EQ(counted.connected, c.events);
    EXPECT_EQ(counted.display, 0);
    // Complete lines are taken out of the buffer even when they were ignored; only an unfinished
    // one stays, such as "SET SPL".
    EXPECT_EQ(record.ReceiveBuffer(), QString::fromLatin1(c.rest));
    // Holds for rows of garbage too, where no event is raised.
    EXPECT_EQ(record.connstatus(), 1);
}

// GoogleTest allows only letters, digits and underscores in these names, and they must be unique
// within a suite. "CR then LF across arrivals" becomes CR_then_LF_across_arrivals.
std::string caseName(const char* name) {
    std::string out;
    // The cast matters because isalnum is undefined for negative values, which a plain char can
    // hold.
    for (const char* p = name; *p; ++p)
        out += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return out;
}

INSTANTIATE_TEST_SUITE_P(Lines, TextDialect, ::testing::ValuesIn(kTextCases),
                         [](const auto& info) { return caseName(info.param.name); });

// One row of the XML dialect. The order of the expected values differs from TextCase: the slave
// count comes before the source. The events here are UpdateDisplay signals.
struct XmlCase {
    const char* name;
    std::vector<const char*> arrivals;
    qint16 slaves;
    const char* sourceName;
    qint32 sourcePort;
    const char* status;
    const char* uid;
    int events;
    const char* rest;
};

// A message ends at "/>", and an event is raised when it changes something shown, not for each
// message: the same message twice gives one event, and a port going from 10 to 11 is stored
// without any. A new uid beside an unchanged status does count, hence two events there. A message
// without a host sets the name to "No Conn found", which on a fresh record is itself a change.
// Text before a message is dropped along with it, as the "noise" row shows.
const XmlCase kXmlCases[] = {
    {"slaves and host", {"<status slaves=\"3\" host=\"10.1.1.7\" />"}, 3, "10.1.1.7", 0, "", "", 1, ""},
    {"same message again",
     {"<status slaves=\"3\" host=\"10.1.1.7\" />", "<status slaves=\"3\" host=\"10.1.1.7\" />"},
     3,
     "10.1.1.7",
     0,
     "",
     "",
     1,
     ""},
    {"no host", {"<status slaves=\"0\" />"}, 0, "No Conn found", 0, "", "", 1, ""},
    {"two in one arrival and a rest",
     {"<a slaves=\"1\" host=\"h\"/><a slaves=\"2\" host=\"h\"/><a sl"},
     2,
     "h",
     0,
     "",
     "",
     2,
     "<a sl"},
    {"xhost is not host", {"<a xhost=\"bad\" />"}, 0, "No Conn found", 0, "", "", 1, ""},
    {"xhost beside host", {"<a xhost=\"bad\" host=\"good\" />"}, 0, "good", 0, "", "", 1, ""},
    {"split over arrivals", {"<a slaves=\"4\" ho", "st=\"h\" /", ">"}, 4, "h", 0, "", "", 1, ""},
    {"unquoted values", {"<a slaves=5 host=h port=99 uid=U1 status=OK />"}, 5, "h", 99, "OK", "U1", 1, ""},
    {"names in any case", {"<A SLAVES=\"2\" Host=\"h\" UID=\"u\" />"}, 2, "h", 0, "", "u", 1, ""},
    {"port alone raises nothing",
     {"<a host=\"h\" port=\"10\"/>", "<a host=\"h\" port=\"11\"/>"},
     0,
     "h",
     11,
     "",
     "",
     1,
     ""},
    {"status and uid changes",
     {"<a host=\"h\" status=\"ON AIR\"/>", "<a host=\"h\" status=\"ON AIR\" uid=\"9\"/>"},
     0,
     "h",
     0,
     "ON AIR",
     "9",
     2,
     ""},
    {"slaves not a number",
     {"<a slaves=\"3\" host=\"h\"/>", "<a slaves=\"x\" host=\"h\"/>"},
     0,
     "h",
     0,
     "",
     "",
     2,
     ""},
    {"slaves clamped", {"<a slaves=\"70000\" host=\"h\"/>"}, 32767, "h", 0, "", "", 1, ""},
    {"only blanks waits", {"   "}, 0, "", 0, "", "", 0, "   "},
    {"garbage before", {"noise\r\n<a host=\"h\"/>tail"}, 0, "h", 0, "", "", 1, "tail"},
};

class XmlDialect : public ::testing::TestWithParam<XmlCase> {};

TEST_P(XmlDialect, Parses) {
    const XmlCase& c = GetParam();
    // Both modes must read the dialect alike. The record is made anew inside the loop, since
    // leftovers from the first mode would suppress the change events of the second.
    for (qint32 mode : {modeRAZSplitMaster, modeRAZSplitSlave}) {
        cEndpoint record;
        record.setEndpointMode(mode);
        Counted counted(record);
        for (const char* arrival : c.arrivals)
            record.processReturnConnectionString(QString::fromLatin1(arrival));
        EXPECT_EQ(record.SlaveCount(), c.slaves);
        EXPECT_EQ(record.SourceName(), QString::fromLatin1(c.sourceName));
        EXPECT_EQ(record.SourcePort(), c.sourcePort);
        EXPECT_EQ(record.StatusText(), QString::fromLatin1(c.status));
        EXPECT_EQ(record.StationUid(), QString::fromLatin1(c.uid));
        EXPECT_EQ(counted.display, c.events);
        EXPECT_EQ(counted.connected, 0);
        EXPECT_EQ(record.ReceiveBuffer(), QString::fromLatin1(c.rest));
    }
}

INSTANTIATE_TEST_SUITE_P(Messages, XmlDialect, ::testing::ValuesIn(kXmlCases),
                         [](const auto& info) { return caseName(info.param.name); });

TEST(ReplyParsers, NothingIsParsedUntilTheMessageIsComplete) {
    cEndpoint text;
    text.setEndpointMode(modeOnderaNet35);
    Counted t(text);
    text.processReturnConnectionString(QStringLiteral("SET SYS NM,2,a:1"));
    EXPECT_EQ(t.connected, 0);
    EXPECT_EQ(text.SourceName(), u"");
    // A lone CR completes the line; the parser does not wait for an LF.
    text.processReturnConnectionString(QStringLiteral("\r"));
    EXPECT_EQ(t.connected, 1);

    // Modes without a dialect only collect the text; every arrival still means "answering".
    cEndpoint display;
    // The text holds a complete line and a complete XML message, so either dialect would have
    // taken something out of it.
    display.processReturnConnectionString(QStringLiteral("SET SYS NM,2,a:1\r<a host=\"h\"/>"));
    EXPECT_EQ(display.SourceName(), u"");
    EXPECT_EQ(display.ReceiveBuffer(), u"SET SYS NM,2,a:1\r<a host=\"h\"/>");
    EXPECT_EQ(display.connstatus(), 1);
}

// The handler calls back into the parser while "b" is still waiting in the buffer. The new text
// has to queue up behind it: reading it at once would give a, c, b.
TEST(ReplyParsers, TextHandedOverFromAnEventHandlerIsTakenInOrder) {
    cEndpoint record;
    record.setEndpointMode(modeOnderaNet35);
    QStringList seen;
    QObject::connect(&record, &cEndpoint::UpdateConnectedState, [&] {
        seen << record.SourceName();
        // Only the first event hands over more text; without this condition each event would cause
        // another one and the parse would not end.
        if (seen.size() == 1)
            record.processReturnConnectionString(QStringLiteral("SET SYS NM,2,c\r"));
    });
    record.processReturnConnectionString(QStringLiteral("SET SYS NM,2,a\rSET SYS NM,2,b\r"));
    EXPECT_EQ(seen, (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_EQ(record.ReceiveBuffer(), u"");
}

// A handler may delete the record that is raising the signal. The parse must then stop at once,
// without reading the next message or touching the record again.
TEST(ReplyParsers, RecordReleasedInsideItsOwnEventStopsTheParse) {
    for (qint32 mode : {modeOnderaNet35, modeRAZSplitSlave}) {
        auto record = std::make_unique<cEndpoint>();
        record->setEndpointMode(mode);
        int events = 0;
        const auto release = [&] {
            ++events;
            record.reset();
        };
        // Both signals lead to the same handler, because which one is raised depends on the mode.
        QObject::connect(record.get(), &cEndpoint::UpdateConnectedState, release);
        QObject::connect(record.get(), &cEndpoint::UpdateDisplay, release);
        // One text serves both modes: it holds two lines for the text dialect and two messages for
        // the XML one, so a parse that went on would have a second event to raise.
        record->processReturnConnectionString(
            QStringLiteral("SET SYS NM,2,a\rSET SYS NM,2,b\r<a host=\"1\"/><a host=\"2\"/>"));
        EXPECT_EQ(events, 1);
        EXPECT_EQ(record, nullptr);
    }
}

TEST(ReplyParsers, TextWithoutLineBreakIsBounded) {
    LogCapture log;
    cEndpoint record;
    // The log line names the record by its address, which is how the check below finds it.
    record.setIPAddress(QStringLiteral("10.0.0.5"));
    record.setEndpointMode(modeOnderaNet35);
    Counted counted(record);
    const QString chunk(1000, u'x');
    // 70 pieces of 1000 make 70000 characters, past the bound of 65536 that the log messages name;
    // the 66th piece crosses it.
    for (int i = 0; i < 70; ++i)
        record.processReturnConnectionString(chunk);
    EXPECT_LE(record.ReceiveBuffer().size(), cEndpoint::kMaxPendingText);
    EXPECT_TRUE(log.text().contains(u"ReceiveBuffer of 10.0.0.5: dropped"));
    // The rest of the over-long line is dropped with it; the next line is read.
    record.processReturnConnectionString(QStringLiteral("SET SYS NM,2,lost\rSET SYS NM,2,a:7\r"));
    // Two line breaks arrived but only one event is due: the first break merely ends the dropped
    // line, and "lost" goes with it.
    EXPECT_EQ(counted.connected, 1);
    EXPECT_EQ(record.SourceName(), u"a");
    EXPECT_EQ(record.SourcePort(), 7);

    // A long line below the bound is still a line.
    record.processReturnConnectionString(QString(60000, u' ') + QStringLiteral("\rSET SYS NM,2,b\r"));
    EXPECT_EQ(record.SourceName(), u"b");
}

TEST(ReplyParsers, XmlWithoutEndIsBoundedAndTheMessageDropped) {
    LogCapture log;
    cEndpoint record;
    record.setIPAddress(QStringLiteral("10.0.0.6"));
    record.setEndpointMode(modeRAZSplitMaster);
    // Past the bound without a "/>": the message in progress is no reply, whatever follows.
    record.processReturnConnectionString(QString(70000, u'x') +
                                         QStringLiteral(" <a host=\"tail\" slaves=\"2\" /"));
    // One character may remain: the text ends in "/", which has to be remembered so that a ">" in
    // the next arrival is seen as the end of the dropped message.
    EXPECT_LE(record.ReceiveBuffer().size(), 1);
    EXPECT_TRUE(
        log.text().contains(u"ReceiveBuffer of 10.0.0.6: dropped a message longer than 65536 characters"));
    record.processReturnConnectionString(QStringLiteral(">"));
    // The name is still empty, not "No Conn found": the dropped message was not read at all, not
    // even as one without a host.
    EXPECT_EQ(record.SourceName(), QString());
    EXPECT_EQ(record.SlaveCount(), 0);
    // The next message is read.
    record.processReturnConnectionString(QStringLiteral("<a host=\"next\" slaves=\"3\" />"));
    EXPECT_EQ(record.SourceName(), u"next");
    EXPECT_EQ(record.SlaveCount(), 3);
    EXPECT_EQ(record.ReceiveBuffer(), QString());

    cEndpoint display; // no dialect: bounded, keeping a tail
    for (int i = 0; i < 70; ++i)
        display.processReturnConnectionString(QString(1000, u'y'));
    // In this mode there is no message end to wait for, so the log speaks of characters without a
    // complete message instead of a message that is too long.
    EXPECT_LE(display.ReceiveBuffer().size(), cEndpoint::kMaxPendingText);
    EXPECT_TRUE(log.text().contains(u"characters without a complete message"));
}

// A reply of a given length, in the dialect of the mode: a source change naming "long".
QString longReply(int mode, qsizetype length) {
    if (mode == modeOnderaNet35) {
        // The head has 19 characters, so a length of 65536 takes 65517 blanks. They follow the
        // port, where blanks do not disturb the number, and the line break comes on top of the
        // length.
        const QString head = QStringLiteral("SET SYS NM,2,long:1");
        return head + QString(length - head.size(), u' ') + QStringLiteral("\r\n");
    }
    // The head has 25 characters and the closing " />" has 3, both within the length, so 65536
    // takes 65508 blanks. The length must be at least 28.
    const QString head = QStringLiteral("<a host=\"long\" slaves=\"4\"");
    return head + QString(length - head.size() - 3, u' ') + QStringLiteral(" />");
}

// The hosts passed in differ from one reply to the next, which the XML dialect needs: a message
// that changes nothing raises no event.
QString shortReply(int mode, const QString& host) {
    return mode == modeOnderaNet35 ? QStringLiteral("SET SYS NM,2,%1:2\r\n").arg(host)
                                   : QStringLiteral("<a host=\"%1\" slaves=\"1\" />").arg(host);
}

// Whether a reply is kept may depend on its own length only, not on how the text was cut into
// arrivals or on what stands before and after it in the buffer.
TEST(ReplyParsers, TheBoundIsOnAReplyWhateverTheSegmentation) {
    // Lengths count the line without its break, the XML message with its "/>".
    const qsizetype lengths[] = {cEndpoint::kMaxPendingText, cEndpoint::kMaxPendingText + 1, 70000, 300000};
    // The sizes next to the bound put a cut just before, at and just after it, while 1 hands over
    // single characters and so cuts through every "/>" and CR LF.
    const qsizetype pieces[] = {0, 1, 2000, 65535, 65536, 65537}; // 0: in one piece
    for (const int mode : {int(modeOnderaNet35), int(modeRAZSplitSlave)}) {
        for (const qsizetype length : lengths) {
            for (const qsizetype piece : pieces) {
                SCOPED_TRACE(QStringLiteral("mode %1, length %2, pieces of %3")
                                 .arg(mode)
                                 .arg(length)
                                 .arg(piece)
                                 .toStdString());
                // Made anew for each combination, so the count at the end covers one long reply
                // only.
                LogCapture log;
                cEndpoint record;
                record.setIPAddress(QStringLiteral("10.0.0.7"));
                record.setEndpointMode(mode);
                QStringList seen;
                QObject::connect(&record, &cEndpoint::UpdateConnectedState,
                                 [&] { seen << record.SourceName(); });
                QObject::connect(&record, &cEndpoint::UpdateDisplay, [&] { seen << record.SourceName(); });
                // The reply before must not be lost with the long one, and the reply after shows
                // that dropping stops at the long reply's end.
                const QString text = shortReply(mode, QStringLiteral("before")) + longReply(mode, length) +
                                     shortReply(mode, QStringLiteral("after"));
                // For 0 the step is the whole text; a step of 0 would keep the loop below from
                // advancing.
                const qsizetype step = piece == 0 ? text.size() : piece;
                for (qsizetype at = 0; at < text.size(); at += step)
                    record.processReturnConnectionString(text.mid(at, step));

                // The bound itself is still allowed: 65536 characters are kept and 65537 are
                // dropped.
                const bool kept = length <= cEndpoint::kMaxPendingText;
                const QStringList expected =
                    kept ? QStringList{QStringLiteral("before"), QStringLiteral("long"),
                                       QStringLiteral("after")}
                         : QStringList{QStringLiteral("before"), QStringLiteral("after")};
                EXPECT_EQ(seen, expected);
                EXPECT_EQ(record.ReceiveBuffer(), QString());
                const QString dropped =
                    QStringLiteral("ReceiveBuffer of 10.0.0.7: dropped a ") +
                    (mode == modeOnderaNet35 ? QStringLiteral("line") : QStringLiteral("message")) +
                    QStringLiteral(" longer than 65536 characters");
                // A dropped reply is logged once however many arrivals it spans, even 300000
                // characters handed over one at a time.
                EXPECT_EQ(log.text().count(dropped), kept ? 0 : 1);
            }
        }
    }
}

} // namespace
