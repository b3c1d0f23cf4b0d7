// The quick reading of plain group files builds exactly what the full XML reader builds from the
// same text, and leaves every text it does not know to the reader.

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include "endpoint/group.h"

namespace {

// The full reader's description opens with a line for its result code, which the quick one leaves
// out. Putting this prefix before a quick description lets the two be compared whole, and also
// demands that the reader accepted the text.
const QString kReadOk = QStringLiteral("result 0\n");

// An empty return means the text was declined, so the tests look for that before they compare
// anything.
QString quick(const QByteArray& xml) {
    return describeGroupFileReading(xml, GroupFileReading::Quick);
}

// The returned text starts with the result line, also for a document nested too deep, which gives
// "result 2".
QString reader(const QByteArray& xml) {
    return describeGroupFileReading(xml, GroupFileReading::Reader);
}

} // namespace

// A text listed here must be taken by the quick reading and described just as the reader describes
// it. A declined one fails, even though the reader could still load it.
TEST(QuickReading, PlainDocumentsReadAsTheReaderReadsThem) {
    const QByteArray longText(20000, 'x');
    // Letters beyond ASCII are spelled as UTF-8 bytes in hex escapes. Such an escape runs on for
    // as long as hex digits follow, so a letter from a to f straight after one would need the
    // literal split in two.
    const struct {
        const char* what;
        QByteArray xml;
    } cases[] = {
        {"one empty element", "<group name=\"G\"/>"},
        {"declaration", "<?xml version=\"1.0\"?>\n<group name=\"G\"></group>"},
        {"declaration with encoding and standalone",
         "<?xml version='1.0' encoding=\"utf-8\" standalone='yes' ?><group name='G'/>"},
        {"comments around and inside",
         "<!-- before --><group name=\"G\"><!----><sources/></group>\n<!-- after -->\n"},
        {"predefined entities in a value",
         "<group name=\"R&amp;B &lt;1&gt; &quot;q&quot; &apos;a&apos;\"/>"},
        {"white space in a value reads as spaces", "<group name=\"a\tb\nc  d\"/>"},
        {"'>' in a value and in a text", "<group name=\"a>b\"><address>1 > 0</address></group>"},
        {"texts keep their white space, blank texts are left out",
         "<group name=\"G\">\n\t<sources>\n  <source name=\"S\"><address>\t127.0.0.1 \n</address>"
         "<port>47101</port></source>\n</sources>\n</group>\n"},
        {"empty elements and spaced tags",
         "<group  name = \"G\" ><destinations ><destination name=\"D\" /><destination name=\"E\"></destination >"
         "</destinations></group >"},
        {"mixed-case containers", "<GROUP name=\"G\"><Sources><SOURCE name=\"S\"/></Sources></GROUP>"},
        {"a long text", "<group name=\"G\"><logofile>" + longText + "</logofile></group>"},
        {"unknown elements and attributes", "<group name=\"G\" x=\"1\"><extras a=\"1\" b=\"2\"/></group>"},
        {"letters beyond ASCII in values and texts",
         "<group name=\"Radio Z\xc3\xbcrich \xe2\x82\xac \xf0\x9f\x93\xbb\"><address>R\xc3\xa9gion</address></group>"},
        {"a text of no-break spaces is blank", "<group name=\"G\"><address>\xc2\xa0 \xc2\xa0</address></group>"},
        {"a no-break space around a text", "<group name=\"G\"><address>\xc2\xa0x\xe3\x80\x80</address></group>"},
        {"a letter beyond ASCII in a comment", "<group name=\"G\"><!-- \xc3\xa9 --></group>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString read = quick(c.xml);
        // ASSERT leaves the test at the first declined text, as there is nothing to compare; a
        // mere difference below lets the remaining cases run.
        ASSERT_FALSE(read.isEmpty()) << "declined";
        EXPECT_EQ(kReadOk + read, reader(c.xml));
    }
}

// Only the declining is checked for these cases. Some are sound XML, such as the CDATA section or
// the character reference, and others are malformed, such as the mismatched end tag; telling them
// apart is the reader's work.
TEST(QuickReading, AnythingElseIsLeftToTheReader) {
    QByteArray deep;
    // With <= the loop opens one element more than kMaxTreeDepth: a limit of 3 would give four.
    // The second loop closes them all, so the text stays well-formed.
    for (int i = 0; i <= cEndpoint::kMaxTreeDepth; ++i)
        deep += "<source name=\"s\">";
    for (int i = 0; i <= cEndpoint::kMaxTreeDepth; ++i)
        deep += "</source>";
    // The member is a QByteArray so that a built text like deep fits beside the literals. A
    // literal is taken up to its first zero byte, so a case with a NUL inside would need an
    // explicit length.
    const struct {
        const char* what;
        QByteArray xml;
    } cases[] = {
        {"a letter beyond ASCII in a name", "<group n\xc3\xa4me=\"G\"/>"},
        {"a byte order mark", "\xef\xbb\xbf<group name=\"G\"/>"},
        {"a lone continuation byte", "<group name=\"\x80\"/>"},
        {"a sequence cut short", "<group name=\"\xc3\"/>"},
        {"an overlong form", "<group name=\"\xc0\xaf\"/>"},
        {"a surrogate", "<group name=\"\xed\xa0\x80\"/>"},
        {"beyond U+10FFFF", "<group name=\"\xf4\x90\x80\x80\"/>"},
        {"U+FFFE", "<group name=\"\xef\xbf\xbe\"/>"},
        {"a C1 control", "<group name=\"\xc2\x85\"/>"},
        {"a no-break space outside the root", "<group name=\"G\"/>\xc2\xa0"},
        {"CR line ends", "<group name=\"G\">\r\n</group>"},
        {"a control character", "<group name=\"G\x01\"/>"},
        {"a DOCTYPE", "<!DOCTYPE group [<!ENTITY e \"x\">]><group name=\"&e;\"/>"},
        {"a CDATA section", "<group name=\"G\"><address><![CDATA[1.2.3.4]]></address></group>"},
        {"a processing instruction", "<group name=\"G\"><?page break?></group>"},
        {"a character reference", "<group name=\"&#65;\"/>"},
        {"an entity in a text", "<group name=\"G\"><address>a &amp; b</address></group>"},
        {"an unknown entity", "<group name=\"&nbsp;\"/>"},
        {"a namespace prefix", "<g:group name=\"G\"/>"},
        {"a namespace declaration", "<group xmlns=\"urn:x\" name=\"G\"/>"},
        {"a repeated attribute", "<group name=\"G\" name=\"H\"/>"},
        {"an unclosed element", "<group name=\"G\">"},
        {"a mismatched end tag", "<group name=\"G\"></sources>"},
        {"two roots", "<group name=\"G\"/><group name=\"H\"/>"},
        {"text outside the root", "<group name=\"G\"/>x"},
        {"']]>' in a text", "<group name=\"G\">a]]>b</group>"},
        {"'--' in a comment", "<group name=\"G\"><!-- a -- b --></group>"},
        {"another encoding", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><group name=\"G\"/>"},
        {"another version", "<?xml version=\"1.1\"?><group name=\"G\"/>"},
        {"attributes without space between", "<group name=\"G\"x=\"1\"/>"},
        {"'<' in a value", "<group name=\"a<b\"/>"},
        {"nothing", ""},
        {"nesting too deep", deep},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // On failure this shows the start of what was read from a text that should have been
        // declined.
        EXPECT_TRUE(quick(c.xml).isEmpty()) << quick(c.xml).left(200).toStdString();
    }
    // Declining must not hide the depth limit: the same text handed to the reader still ends in
    // its own result code.
    EXPECT_TRUE(reader(deep).startsWith(QStringLiteral("result 2\n"))) << "the reader finds it too deep";
}

// Every group file the tests and the demo ship: read quickly exactly as the reader reads it, or
// left to the reader.
TEST(QuickReading, ShippedGroupFilesReadAlike) {
    // Counts the files really compared, because declined ones are skipped and would otherwise let
    // the test pass without comparing anything.
    int readQuickly = 0;
    for (const QString& folder : {QStringLiteral(KONVEL_TEST_FIXTURES "/endpoint/fixtures"),
                                  QStringLiteral(KONVEL_RESOURCES_DIR "/demo")}) {
        // A folder that does not exist simply gives an empty list here, so a wrong path shows only
        // in the count at the end.
        for (const QString& name : QDir(folder).entryList({QStringLiteral("*.xml")}, QDir::Files)) {
            QFile file(folder + QLatin1Char('/') + name);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
            const QByteArray xml = file.readAll();
            const QString read = quick(xml);
            if (read.isEmpty())
                continue;
            ++readQuickly;
            EXPECT_EQ(kReadOk + read, reader(xml)) << name.toStdString();
        }
    }
    // At least six files must have gone through the quick reading.
    EXPECT_GT(readQuickly, 5);
}
