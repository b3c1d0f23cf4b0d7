#include "group.h"

#include <QFile>
#include <QThread>
#include <QFileInfo>
#include <QXmlStreamReader>
#include <algorithm>
#include <cstring>
#include <sys/stat.h>
#include <vector>

#include "outside/appservices.h"
#include "outside/konvelpaths.h"
#include "outside/operatorservice.h"
#include "outside/regularfile.h"
#include "endpoint/loadproblems.h"
#include "outside/specialfolders.h"
#include "support/debuglog.h"

namespace {

const QString& loadFailedText() {
    static const QString text = QStringLiteral("Loading XML document failed check filename");
    return text;
}

bool isSourceContainer(QStringView name) {
    return name == u"sources" || name == u"Sources" || name == u"SOURCES";
}

bool isDestinationContainer(QStringView name) {
    return name == u"destinations" || name == u"Destinations" || name == u"DESTINATIONS";
}

bool isEndpointElement(QStringView name) {
    return name.compare(u"source", Qt::CaseInsensitive) == 0 ||
           name.compare(u"destination", Qt::CaseInsensitive) == 0 ||
           name.compare(u"sources", Qt::CaseInsensitive) == 0 ||
           name.compare(u"destinations", Qt::CaseInsensitive) == 0;
}

// At most limit + 1 bytes of the file, in a buffer sized from what the file reports and grown
// as more comes: one buffer of the whole limit per file would map and unmap 64 MiB each time,
// and every unmap stops all the program's threads at once. A file that grows or reports no
// size is still read to its end, or to one byte past the limit. A read error leaves
// file.error() set.
QByteArray readAtMost(QFile& file, qint64 limit) {
    QByteArray bytes;
    qint64 chunk = std::clamp<qint64>(file.size() + 1, 4096, limit + 1);
    for (;;) {
        const qint64 have = bytes.size();
        const qint64 want = std::min(chunk, limit + 1 - have);
        bytes.resize(have + want);
        const qint64 got = file.read(bytes.data() + have, want);
        bytes.resize(have + std::max<qint64>(got, 0));
        if (got <= 0 || bytes.size() > limit)
            return bytes;
        chunk = std::max(chunk, bytes.size());
    }
}

} // namespace

// A group file read in one pass into flat arrays: every name, value and text sits in one string,
// so building and releasing the copy costs a handful of allocations, not several per node.
class GroupFileDocument {
public:
    enum class NodeType : quint8 { Element, Text, Other };
    struct Span {
        qsizetype from = 0;
        qsizetype size = 0;
    };
    struct Node {
        NodeType type = NodeType::Other;
        GroupFileElementKind kind = GroupFileElementKind::Other;
        Span name; // the tag name of an element, the characters of a text
        int firstAttribute = 0;
        int attributeCount = 0;
        int firstChild = -1;
        int lastChild = -1;
        int next = -1;
    };
    struct Attribute {
        Span name;
        Span value;
    };

    ScanResult parse(const QByteArray& xml);
    // The reader alone, and the quick reading alone (false when it declines the file).
    ScanResult parseWithReader(const QByteArray& xml);
    bool parseQuickly(const QByteArray& xml);
    QString describe() const;

    QStringView view(Span span) const { return QStringView(m_chars.constData() + span.from, span.size); }
    const Node& node(int index) const { return m_nodes[size_t(index)]; }
    const Attribute& attribute(int index) const { return m_attributes[size_t(index)]; }
    bool hasTopLevelNodes() const { return m_hasTopLevelNodes; }
    GroupFileNode firstTopLevelElement() const { return elementFrom(m_firstTopLevel); }
    GroupFileNode elementFrom(int index) const {
        while (index >= 0 && m_nodes[size_t(index)].type != NodeType::Element)
            index = m_nodes[size_t(index)].next;
        return index >= 0 ? GroupFileNode(this, index) : GroupFileNode();
    }

private:
    Span store(QStringView text) {
        const Span span{m_chars.size(), text.size()};
        m_chars.append(text);
        return span;
    }
    int addNode(int parent, NodeType type, Span name);
    Span storeLatin1(const char* from, qsizetype size) {
        const Span span{m_chars.size(), size};
        m_chars.append(QLatin1String(from, size));
        return span;
    }

    QString m_chars;
    std::vector<Node> m_nodes;
    std::vector<Attribute> m_attributes;
    int m_firstTopLevel = -1;
    int m_lastTopLevel = -1;
    bool m_hasTopLevelNodes = false;
};

int GroupFileDocument::addNode(int parent, NodeType type, Span name) {
    const int index = int(m_nodes.size());
    Node& added = m_nodes.emplace_back();
    added.type = type;
    added.name = name;
    if (parent < 0) {
        m_hasTopLevelNodes = true;
        if (m_lastTopLevel >= 0)
            m_nodes[size_t(m_lastTopLevel)].next = index;
        else
            m_firstTopLevel = index;
        m_lastTopLevel = index;
    } else {
        Node& up = m_nodes[size_t(parent)];
        if (up.lastChild >= 0)
            m_nodes[size_t(up.lastChild)].next = index;
        else
            up.firstChild = index;
        up.lastChild = index;
    }
    return index;
}

// One pass that both checks the text and copies it. The DOM and the tree routines of the records
// work recursively: a file nested thousands deep must never reach either. Nothing in a group file
// may point the reader at another document. What is kept of the file is what a DOM reader keeps:
// elements with their attributes, texts that are not only white space, and the other nodes as
// placeholders that carry no text.
ScanResult GroupFileDocument::parse(const QByteArray& xml) {
    // Most group files are plain documents that a quick reading builds at several times the
    // reader's speed; anything it does not know is left to the reader.
    {
        GroupFileDocument quick;
        if (quick.parseQuickly(xml)) {
            *this = std::move(quick);
            return ScanResult::Ok;
        }
    }
    return parseWithReader(xml);
}

namespace {

bool isNameStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool isNameChar(char c) {
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}

// Whether the text is UTF-8 throughout whose every character the quick reading may take: tab, line
// feed, printable ASCII, and beyond ASCII every character XML allows but the C1 controls and a
// byte order mark at the start.
bool isPlainText(const char* begin, const char* end) {
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(begin);
         p != reinterpret_cast<const unsigned char*>(end);) {
        const unsigned char c = *p;
        if (c < 0x80) {
            if ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7f)
                return false;
            ++p;
            continue;
        }
        int length = 0;
        char32_t code = 0;
        if ((c & 0xe0) == 0xc0) {
            length = 2;
            code = c & 0x1f;
        } else if ((c & 0xf0) == 0xe0) {
            length = 3;
            code = c & 0x0f;
        } else if ((c & 0xf8) == 0xf0) {
            length = 4;
            code = c & 0x07;
        } else {
            return false;
        }
        if (reinterpret_cast<const unsigned char*>(end) - p < length)
            return false;
        for (int i = 1; i < length; ++i) {
            if ((p[i] & 0xc0) != 0x80)
                return false;
            code = (code << 6) | (p[i] & 0x3f);
        }
        static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < kLeast[length] || code < 0xa0 || (code >= 0xd800 && code <= 0xdfff) || code == 0xfffe ||
            code == 0xffff || code > 0x10ffff)
            return false;
        if (code == 0xfeff && p == reinterpret_cast<const unsigned char*>(begin))
            return false;
        p += length;
    }
    return true;
}

bool hasNonAscii(const char* begin, const char* end) {
    for (const char* p = begin; p != end; ++p) {
        if (static_cast<unsigned char>(*p) >= 0x80)
            return true;
    }
    return false;
}

} // namespace

// The quick reading takes only documents whose every reading is plain: UTF-8 without CR or other
// control characters but tab and line feed, names in ASCII, no DOCTYPE, CDATA section or processing instruction
// (the XML declaration aside, with version 1.0 and at most a UTF-8 encoding and standalone), no
// namespace (no colon in a name, no xmlns attribute), no reference in a text and only the five
// predefined entities in an attribute value, no repeated attribute, one root element with at most
// comments and white space around it, and nesting within the reader's limits. It builds exactly
// what parseWithReader builds from such a document; on anything else it returns false, and the
// reader, which knows all of XML, decides.
bool GroupFileDocument::parseQuickly(const QByteArray& xml) {
    const char* const begin = xml.constData();
    const char* const end = begin + xml.size();
    if (!isPlainText(begin, end))
        return false;
    m_chars.reserve(xml.size());
    m_nodes.reserve(size_t(xml.size() / 24));
    m_attributes.reserve(size_t(xml.size() / 48));

    const char* p = begin;
    const auto startsWith = [&](const char* word) {
        const qsizetype n = qsizetype(std::strlen(word));
        return end - p >= n && std::memcmp(p, word, size_t(n)) == 0;
    };
    const auto skipSpace = [&] {
        while (p != end && isSpace(*p))
            ++p;
    };
    const auto readName = [&](const char*& from, qsizetype& size) {
        if (p == end || !isNameStart(*p))
            return false;
        from = p;
        while (p != end && isNameChar(*p))
            ++p;
        size = p - from;
        return true;
    };
    // A pseudo-attribute of the declaration: name="value" or name='value'.
    const auto declarationValue = [&](const char* name, const char*& from, qsizetype& size) {
        const char* at = p;
        skipSpace();
        if (p == at || !startsWith(name)) {
            p = at;
            return false;
        }
        p += std::strlen(name);
        skipSpace();
        if (p == end || *p != '=') {
            p = at;
            return false;
        }
        ++p;
        skipSpace();
        if (p == end || (*p != '"' && *p != '\'')) {
            p = at;
            return false;
        }
        const char quote = *p++;
        from = p;
        while (p != end && *p != quote)
            ++p;
        if (p == end) {
            p = at;
            return false;
        }
        size = p - from;
        ++p;
        return true;
    };
    const auto comment = [&] { // at "<!--"; true when well formed, p after it
        p += 4;
        for (;;) {
            if (end - p < 2)
                return false;
            if (p[0] == '-' && p[1] == '-') {
                p += 2;
                if (p == end || *p != '>')
                    return false;
                ++p;
                return true;
            }
            ++p;
        }
    };

    if (startsWith("<?xml") && end - p > 5 && isSpace(p[5])) {
        p += 5;
        const char* from = nullptr;
        qsizetype size = 0;
        if (!declarationValue("version", from, size) || QLatin1String(from, size) != QLatin1String("1.0"))
            return false;
        if (declarationValue("encoding", from, size) &&
            QLatin1String(from, size).compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) != 0)
            return false;
        if (declarationValue("standalone", from, size) && QLatin1String(from, size) != QLatin1String("yes") &&
            QLatin1String(from, size) != QLatin1String("no"))
            return false;
        skipSpace();
        if (!startsWith("?>"))
            return false;
        p += 2;
        m_hasTopLevelNodes = true;
    }

    std::vector<int> open;           // per open element: its node
    std::vector<Span> openNames;     // per open element: its name in the file
    std::vector<bool> endpointLevel; // per open element: is it an endpoint level
    int endpointDepth = 0;
    bool rootSeen = false;
    QByteArray value; // an attribute value with its entities replaced
    const auto parent = [&open] { return open.empty() ? -1 : open.back(); };
    while (p != end) {
        if (*p != '<') {
            // Character data up to the next tag: stored when it is not only white space.
            const char* from = p;
            bool blank = true;
            while (p != end && *p != '<') {
                if (*p == '&')
                    return false;
                if (*p == '>' && p - from >= 2 && p[-1] == ']' && p[-2] == ']')
                    return false;
                if (!isSpace(*p))
                    blank = false;
                ++p;
            }
            if (open.empty()) {
                if (!blank)
                    return false;
            } else if (!blank) {
                if (!hasNonAscii(from, p)) {
                    addNode(parent(), NodeType::Text, storeLatin1(from, p - from));
                } else {
                    // Beyond ASCII, white space of other kinds (a no-break space) makes a text blank too.
                    const QString text = QString::fromUtf8(from, p - from);
                    if (!QStringView(text).trimmed().isEmpty())
                        addNode(parent(), NodeType::Text, store(text));
                }
            }
            continue;
        }
        if (startsWith("<!--")) {
            if (!comment())
                return false;
            addNode(parent(), NodeType::Other, Span());
            continue;
        }
        if (startsWith("</")) {
            p += 2;
            const char* from = nullptr;
            qsizetype size = 0;
            if (open.empty() || !readName(from, size))
                return false;
            const Span name = openNames.back();
            if (size != name.size || std::memcmp(from, begin + name.from, size_t(size)) != 0)
                return false;
            skipSpace();
            if (p == end || *p != '>')
                return false;
            ++p;
            if (endpointLevel.back())
                --endpointDepth;
            endpointLevel.pop_back();
            open.pop_back();
            openNames.pop_back();
            continue;
        }
        // A start tag; anything else that opens with "<" (a DOCTYPE, CDATA, an instruction) is not
        // for the quick reading.
        ++p;
        const char* tagFrom = nullptr;
        qsizetype tagSize = 0;
        if (!readName(tagFrom, tagSize))
            return false;
        if (open.empty()) {
            if (rootSeen)
                return false;
            rootSeen = true;
        }
        const Span tagSpan = storeLatin1(tagFrom, tagSize);
        const bool endpoint = isEndpointElement(view(tagSpan));
        endpointLevel.push_back(endpoint);
        if (endpoint)
            ++endpointDepth;
        if (endpointDepth > cEndpoint::kMaxTreeDepth || int(endpointLevel.size()) > cGroup::kMaxElementDepth)
            return false;
        const int index = addNode(parent(), NodeType::Element, tagSpan);
        const int firstAttribute = int(m_attributes.size());
        bool closed = false;
        for (;;) {
            const char* at = p;
            skipSpace();
            if (p == end)
                return false;
            if (*p == '>') {
                ++p;
                break;
            }
            if (*p == '/') {
                if (end - p < 2 || p[1] != '>')
                    return false;
                p += 2;
                closed = true;
                break;
            }
            const char* nameFrom = nullptr;
            qsizetype nameSize = 0;
            if (p == at || !readName(nameFrom, nameSize))
                return false;
            const QLatin1String name(nameFrom, nameSize);
            if (name.startsWith(QLatin1String("xmlns")))
                return false;
            for (int i = firstAttribute; i < int(m_attributes.size()); ++i) {
                if (view(m_attributes[size_t(i)].name) == name)
                    return false;
            }
            skipSpace();
            if (p == end || *p != '=')
                return false;
            ++p;
            skipSpace();
            if (p == end || (*p != '"' && *p != '\''))
                return false;
            const char quote = *p++;
            value.clear();
            for (;; ++p) {
                if (p == end || *p == '<')
                    return false;
                if (*p == quote)
                    break;
                if (*p == '&') {
                    static const struct {
                        const char* entity;
                        char replacement;
                    } entities[] = {{"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}, {"&apos;", '\''}};
                    bool known = false;
                    for (const auto& e : entities) {
                        if (startsWith(e.entity)) {
                            value.append(e.replacement);
                            p += std::strlen(e.entity) - 1;
                            known = true;
                            break;
                        }
                    }
                    if (!known)
                        return false;
                    continue;
                }
                // White space in a value reads as a space.
                value.append(*p == '\t' || *p == '\n' ? ' ' : *p);
            }
            ++p;
            const Span nameSpan = storeLatin1(nameFrom, nameSize);
            const Span valueSpan = hasNonAscii(value.cbegin(), value.cend()) ? store(QString::fromUtf8(value))
                                                                             : storeLatin1(value.constData(), value.size());
            m_attributes.push_back({nameSpan, valueSpan});
        }
        Node& element = m_nodes[size_t(index)];
        element.kind = groupFileElementKind(view(tagSpan));
        element.firstAttribute = firstAttribute;
        element.attributeCount = int(m_attributes.size()) - firstAttribute;
        if (closed) {
            if (endpoint)
                --endpointDepth;
            endpointLevel.pop_back();
        } else {
            open.push_back(index);
            openNames.push_back({tagFrom - begin, tagSize});
        }
    }
    return rootSeen && open.empty();
}

QString GroupFileDocument::describe() const {
    QString out = QStringLiteral("top %1 %2 %3 chars %4\n")
                      .arg(m_firstTopLevel)
                      .arg(m_lastTopLevel)
                      .arg(m_hasTopLevelNodes)
                      .arg(m_chars);
    for (const Node& n : m_nodes) {
        out += QStringLiteral("node %1 %2 %3+%4 attrs %5+%6 links %7 %8 %9\n")
                   .arg(int(n.type))
                   .arg(int(n.kind))
                   .arg(n.name.from)
                   .arg(n.name.size)
                   .arg(n.firstAttribute)
                   .arg(n.attributeCount)
                   .arg(n.firstChild)
                   .arg(n.lastChild)
                   .arg(n.next);
    }
    for (const Attribute& a : m_attributes)
        out += QStringLiteral("attr %1+%2 %3+%4\n").arg(a.name.from).arg(a.name.size).arg(a.value.from).arg(a.value.size);
    return out;
}

QString describeGroupFileReading(const QByteArray& xml, GroupFileReading reading) {
    GroupFileDocument document;
    if (reading == GroupFileReading::Quick)
        return document.parseQuickly(xml) ? document.describe() : QString();
    const ScanResult result = document.parseWithReader(xml);
    return QStringLiteral("result %1\n").arg(int(result)) + document.describe();
}

ScanResult GroupFileDocument::parseWithReader(const QByteArray& xml) {
    m_chars.reserve(xml.size());
    m_nodes.reserve(size_t(xml.size() / 24));
    m_attributes.reserve(size_t(xml.size() / 48));
    QXmlStreamReader reader(xml);
    std::vector<int> open;           // per open element: its node
    std::vector<bool> endpointLevel; // per open element: is it an endpoint level
    int endpointDepth = 0;
    const auto parent = [&open] { return open.empty() ? -1 : open.back(); };
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            const bool endpoint = isEndpointElement(reader.name());
            endpointLevel.push_back(endpoint);
            if (endpoint)
                ++endpointDepth;
            if (endpointDepth > cEndpoint::kMaxTreeDepth ||
                int(endpointLevel.size()) > cGroup::kMaxElementDepth)
                return ScanResult::TooDeep;
            // Names as a DOM without namespace processing gives them: qualified.
            const QStringView tag = reader.qualifiedName();
            const int index = addNode(parent(), NodeType::Element, store(tag));
            const QXmlStreamAttributes attributes = reader.attributes();
            Node& element = m_nodes[size_t(index)];
            element.kind = groupFileElementKind(tag);
            element.firstAttribute = int(m_attributes.size());
            element.attributeCount = int(attributes.size());
            for (const QXmlStreamAttribute& attribute : attributes)
                m_attributes.push_back({store(attribute.qualifiedName()), store(attribute.value())});
            open.push_back(index);
            break;
        }
        case QXmlStreamReader::EndElement:
            if (!endpointLevel.empty()) {
                if (endpointLevel.back())
                    --endpointDepth;
                endpointLevel.pop_back();
                open.pop_back();
            }
            break;
        case QXmlStreamReader::Characters: {
            // Texts of white space only are left out, as the DOM reader leaves them out.
            const QStringView text = reader.text();
            if (!open.empty() && !reader.isWhitespace() && !text.trimmed().isEmpty())
                addNode(parent(), NodeType::Text, store(text));
            break;
        }
        case QXmlStreamReader::Comment:
        case QXmlStreamReader::ProcessingInstruction:
        case QXmlStreamReader::EntityReference:
            addNode(parent(), NodeType::Other, Span());
            break;
        case QXmlStreamReader::StartDocument:
            if (!reader.documentVersion().isEmpty())
                m_hasTopLevelNodes = true; // the declaration
            break;
        case QXmlStreamReader::DTD: {
            if (!reader.dtdSystemId().isEmpty() || !reader.dtdPublicId().isEmpty())
                return ScanResult::ExternalReference;
            const auto entities = reader.entityDeclarations();
            for (const QXmlStreamEntityDeclaration& entity : entities) {
                if (!entity.systemId().isEmpty() || !entity.publicId().isEmpty())
                    return ScanResult::ExternalReference;
            }
            break;
        }
        default:
            break;
        }
    }
    return reader.hasError() ? ScanResult::Malformed : ScanResult::Ok;
}

QStringView GroupFileNode::tagName() const {
    return m_doc ? m_doc->view(m_doc->node(m_index).name) : QStringView();
}

GroupFileElementKind GroupFileNode::kind() const {
    return m_doc ? m_doc->node(m_index).kind : GroupFileElementKind::Other;
}

bool GroupFileNode::hasAttribute(QLatin1String name) const {
    if (!m_doc)
        return false;
    const GroupFileDocument::Node& element = m_doc->node(m_index);
    for (int i = 0; i < element.attributeCount; ++i) {
        if (m_doc->view(m_doc->attribute(element.firstAttribute + i).name) == name)
            return true;
    }
    return false;
}

QStringView GroupFileNode::attribute(QLatin1String name) const {
    if (!m_doc)
        return QStringView();
    const GroupFileDocument::Node& element = m_doc->node(m_index);
    for (int i = 0; i < element.attributeCount; ++i) {
        const GroupFileDocument::Attribute& attribute = m_doc->attribute(element.firstAttribute + i);
        if (m_doc->view(attribute.name) == name)
            return m_doc->view(attribute.value);
    }
    return QStringView();
}

bool GroupFileNode::hasChildNodes() const {
    return m_doc && m_doc->node(m_index).firstChild >= 0;
}

GroupFileNode GroupFileNode::firstChildElement() const {
    return m_doc ? m_doc->elementFrom(m_doc->node(m_index).firstChild) : GroupFileNode();
}

GroupFileNode GroupFileNode::nextSiblingElement() const {
    return m_doc ? m_doc->elementFrom(m_doc->node(m_index).next) : GroupFileNode();
}

void GroupFileNode::appendText(QString& out) const {
    for (int i = m_doc->node(m_index).firstChild; i >= 0; i = m_doc->node(i).next) {
        const GroupFileDocument::Node& child = m_doc->node(i);
        if (child.type == GroupFileDocument::NodeType::Text)
            out += m_doc->view(child.name);
        else if (child.type == GroupFileDocument::NodeType::Element)
            GroupFileNode(m_doc, i).appendText(out);
    }
}

QString GroupFileNode::text() const {
    if (!m_doc)
        return QString();
    const GroupFileDocument::Node& element = m_doc->node(m_index);
    // The usual case, one text and nothing else, without building up a string.
    if (element.firstChild >= 0 && element.firstChild == element.lastChild &&
        m_doc->node(element.firstChild).type == GroupFileDocument::NodeType::Text)
        return m_doc->view(m_doc->node(element.firstChild).name).toString();
    QString out;
    appendText(out);
    return out;
}

int GroupFileNode::endpointChildCount() const {
    if (!m_doc)
        return 0;
    int count = 0;
    for (int i = m_doc->node(m_index).firstChild; i >= 0; i = m_doc->node(i).next) {
        const GroupFileElementKind kind = m_doc->node(i).kind;
        if (kind == GroupFileElementKind::Source || kind == GroupFileElementKind::Destination)
            ++count;
    }
    return count;
}

// Which file a name led to, its size and times.
struct FileStamp {
    bool exists = false;
    qint64 device = 0;
    qint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;
    bool operator==(const FileStamp&) const = default;
};

// The part of reading a group file that touches nothing but the file and so may run on any
// thread ahead of time: open, read, parse. What it found is reported later, on the GUI thread.
class PreparedGroupFile {
public:
    enum class Outcome { Unopened, TooLarge, ReadError, Read };
    QString path;
    Outcome outcome = Outcome::Unopened;
    QString reason; // why it was not opened
    ScanResult scan = ScanResult::Ok;
    GroupFileDocument document;
    FileStamp stamp; // before the read, to tell a file changed since
    // The file's records, built where it was read, and the log lines their making wrote; taken
    // by the load that uses them.
    mutable std::unique_ptr<cGroup> built;
    mutable std::vector<LoadLogLine> builtLog;
};

namespace {

// Start/Finish lines around a unit of work, on every way out.
class WorkLog {
public:
    explicit WorkLog(const QString& name)
        : m_name(name) {
        DebugPrint(QStringLiteral("Start ") + m_name, dbmNormal, qnIndent);
    }
    ~WorkLog() { DebugPrint(QStringLiteral("Finish ") + m_name, dbmNormal, qnOutdent); }
    WorkLog(const WorkLog&) = delete;
    WorkLog& operator=(const WorkLog&) = delete;

private:
    QString m_name;
};

} // namespace

cGroup::~cGroup() {
    release(m_destinationGroup);
    release(m_sourceGroup);
}

void cGroup::release(std::unique_ptr<cEndpoint>& root) {
    if (!root)
        return;
    root->setParentEndpoint(nullptr);
    root->DestroyChildren();
    root.reset();
}

void cGroup::setSourceGroup(std::unique_ptr<cEndpoint> root) {
    release(m_sourceGroup);
    m_sourceGroup = std::move(root);
}

void cGroup::setDestinationGroup(std::unique_ptr<cEndpoint> root) {
    release(m_destinationGroup);
    m_destinationGroup = std::move(root);
}

bool cGroup::ReadSettings(const QString& ProfileName, const QString& GroupFileName,
                          const PreparedGroupFile* prepared) {
    const WorkLog work(QStringLiteral("ReadSettings"));
    if (ProfileName.isEmpty() || GroupFileName.isEmpty())
        return false;
    m_profileName = ProfileName;
    m_groupFileName = GroupFileName;
    m_GroupFilePath = KonvelPaths::profileFolder(ProfileName) + QLatin1Char('/') + GroupFileName;
    m_XMLFilename = GroupFileName;
    if (!SpecialFolders::instance().EnsureFolder(SpecialFolders::FolderOfPath(m_GroupFilePath)))
        return false;
    if (prepared && prepared->path == m_GroupFilePath)
        return loadPrepared(*prepared);
    return readFile(m_GroupFilePath);
}

bool cGroup::WriteSettings(const QString& ProfileName, const QString& GroupFileName) {
    const QString profile = ProfileName.isEmpty() ? m_profileName : ProfileName;
    const QString file = GroupFileName.isEmpty() ? m_groupFileName : GroupFileName;
    if (profile.isEmpty() || file.isEmpty())
        return false;
    m_GroupFilePath = KonvelPaths::profileFolder(profile) + QLatin1Char('/') + file;
    return SpecialFolders::instance().EnsureFolder(SpecialFolders::FolderOfPath(m_GroupFilePath));
}

bool cGroup::LoadFile(const QString& path) {
    m_groupFileName = QFileInfo(path).fileName();
    m_XMLFilename = m_groupFileName;
    m_GroupFilePath = path;
    return readFile(path);
}

bool cGroup::LoadXml(const QByteArray& xml, const QString& fileName) {
    m_groupFileName = fileName;
    m_XMLFilename = fileName;
    if (xml.size() > kMaxFileBytes) {
        operatorService().messageBox(QStringLiteral("The Group file '") + m_groupFileName +
                                         QStringLiteral("' is larger than 64 MiB and was not loaded"),
                                     MsgIcon::Warning);
        return false;
    }
    return loadBytes(xml);
}

void PreparedGroupFileDeleter::operator()(PreparedGroupFile* prepared) const {
    delete prepared;
}

namespace {

// One stat, in nanoseconds: the load of a 50-file profile looks at every file twice, and
// QFileInfo's dates cost a time-zone conversion each.
FileStamp fileStamp(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    const auto ns = [](const timespec& t) { return qint64(t.tv_sec) * 1000000000 + t.tv_nsec; };
    return {true, qint64(info.st_dev), qint64(info.st_ino), qint64(info.st_size), ns(info.st_mtim), ns(info.st_ctim)};
}

} // namespace

namespace {

void moveRecords(cEndpoint* record, QThread* thread) {
    if (!record)
        return;
    record->moveToThread(thread);
    for (qint16 i = 1; i <= record->NumberChildEndPoints(); ++i)
        moveRecords(record->ChildEndpoints(i), thread);
}

} // namespace

void cGroup::buildQuietly(PreparedGroupFile& prepared, QThread* recordsFor) {
    if (prepared.outcome != PreparedGroupFile::Outcome::Read || prepared.scan != ScanResult::Ok)
        return;
    auto group = std::make_unique<cGroup>();
    {
        QuietLoad quiet;
        if (!group->loadDocument(prepared.scan, prepared.document) || quiet.spoiled())
            return;
        prepared.builtLog = quiet.takeLines();
    }
    moveRecords(group->m_sourceGroup.get(), recordsFor);
    moveRecords(group->m_destinationGroup.get(), recordsFor);
    prepared.built = std::move(group);
}

PreparedGroupFilePtr cGroup::prepareFile(const QString& path, QThread* recordsFor) {
    PreparedGroupFilePtr prepared(new PreparedGroupFile);
    prepared->path = path;
    prepared->stamp = fileStamp(path);
    // Only a regular file is opened: a FIFO would block here for good, a device never ends.
    QFile file;
    if (!RegularFile::openForReading(file, path, &prepared->reason))
        return prepared;
    // Read one byte past the limit, so a file that grows or reports no size is caught too.
    const QByteArray xml = readAtMost(file, kMaxFileBytes);
    if (xml.size() > kMaxFileBytes) {
        prepared->outcome = PreparedGroupFile::Outcome::TooLarge;
        return prepared;
    }
    if (file.error() != QFileDevice::NoError) {
        prepared->outcome = PreparedGroupFile::Outcome::ReadError;
        return prepared;
    }
    prepared->outcome = PreparedGroupFile::Outcome::Read;
    prepared->scan = prepared->document.parse(xml);
    if (recordsFor)
        buildQuietly(*prepared, recordsFor);
    return prepared;
}

bool cGroup::preparedHasRecords(const PreparedGroupFile& prepared) {
    return prepared.built != nullptr;
}

bool cGroup::preparedIsCurrent(const PreparedGroupFile& prepared) {
    return fileStamp(prepared.path) == prepared.stamp;
}

bool cGroup::readFile(const QString& path) {
    const PreparedGroupFilePtr prepared = prepareFile(path);
    return loadPrepared(*prepared);
}

bool cGroup::loadPrepared(const PreparedGroupFile& prepared) {
    switch (prepared.outcome) {
    case PreparedGroupFile::Outcome::Unopened:
        DebugPrint(QStringLiteral("Group file '") + prepared.path + QStringLiteral("' not loaded: ") +
                       prepared.reason,
                   dbmNormal);
        operatorService().messageBox(loadFailedText(), MsgIcon::None);
        return false;
    case PreparedGroupFile::Outcome::TooLarge:
        operatorService().messageBox(QStringLiteral("The Group file '") + m_groupFileName +
                                         QStringLiteral("' is larger than 64 MiB and was not loaded"),
                                     MsgIcon::Warning);
        return false;
    case PreparedGroupFile::Outcome::ReadError:
        operatorService().messageBox(loadFailedText(), MsgIcon::None);
        return false;
    case PreparedGroupFile::Outcome::Read:
        break;
    }
    // Records built ahead stand for the file where loading it shows no box, and only into a group
    // that holds nothing yet, as they were built. The lines their making kept are written now,
    // where loading the file here would have written them.
    if (prepared.built && !m_sourceGroup && !m_destinationGroup && m_GroupName.isNull()) {
        const std::unique_ptr<cGroup> built = std::move(prepared.built);
        const std::vector<LoadLogLine> lines = std::move(prepared.builtLog);
        if (AppServices::instance().DebugLevel() != 0) {
            for (const LoadLogLine& line : lines)
                DebugPrint(line.spelled(), line.level);
        }
        m_GroupName = built->m_GroupName;
        m_sourceGroup = std::move(built->m_sourceGroup);
        m_destinationGroup = std::move(built->m_destinationGroup);
        return true;
    }
    return loadDocument(prepared.scan, prepared.document);
}

bool cGroup::loadBytes(const QByteArray& xml) {
    // The copy of the file lives only until the trees are built.
    GroupFileDocument document;
    const ScanResult scan = document.parse(xml);
    return loadDocument(scan, document);
}

bool cGroup::loadDocument(ScanResult scan, const GroupFileDocument& document) {
    switch (scan) {
    case ScanResult::Ok:
        break;
    case ScanResult::Malformed:
        operatorService().messageBox(loadFailedText(), MsgIcon::None);
        return false;
    case ScanResult::TooDeep:
        operatorService().messageBox(QStringLiteral("The Group file '") + m_groupFileName +
                                         QStringLiteral("' nests its endpoints more than ") +
                                         QString::number(cEndpoint::kMaxTreeDepth) +
                                         QStringLiteral(" levels deep and was not loaded"),
                                     MsgIcon::Warning);
        return false;
    case ScanResult::ExternalReference:
        operatorService().messageBox(QStringLiteral("The Group file '") + m_groupFileName +
                                         QStringLiteral("' refers to an external document or entity and was "
                                                        "not loaded"),
                                     MsgIcon::Warning);
        return false;
    }
    if (!document.hasTopLevelNodes())
        return false;

    // The boxes about this file's endpoints: ten at most, then one that counts the rest.
    const GroupProblemReport problems(m_groupFileName);

    // Declarations, comments and processing instructions at the top are not elements: skipped.
    for (GroupFileNode group = document.firstTopLevelElement(); !group.isNull();
         group = group.nextSiblingElement()) {
        if (group.tagName().toString().toUpper() != u"GROUP")
            continue;
        if (!group.hasAttribute(QLatin1String("name"))) {
            if (QuietLoad::active()) {
                QuietLoad::spoil();
                return false;
            }
            operatorService().messageBox(
                QStringLiteral("The Group file '") + m_groupFileName +
                    QStringLiteral("' is not correctly formed and is missing the Group "
                                   "Name Attribute"),
                MsgIcon::Warning);
            return false;
        }
        m_GroupName = group.attribute(QLatin1String("name")).toString();
        for (GroupFileNode child = group.firstChildElement(); !child.isNull();
             child = child.nextSiblingElement()) {
            const QStringView name = child.tagName();
            if (isSourceContainer(name)) {
                auto root = std::make_unique<cEndpoint>();
                cEndpoint* record = root.get();
                setSourceGroup(std::move(root));
                record->LoadFromXMLNode(child);
            } else if (isDestinationContainer(name)) {
                // The root is the container's first element; a comment or text before it is not
                // an endpoint and is passed over. A container without elements leaves no root.
                const GroupFileNode first = child.firstChildElement();
                if (first.isNull())
                    continue;
                auto root = std::make_unique<cEndpoint>();
                cEndpoint* record = root.get();
                setDestinationGroup(std::move(root));
                record->LoadFromXMLNode(first);
            } else {
                logGroupLoad(QStringLiteral("Node not recognised in <group>: ") + name.toString());
            }
        }
    }
    return true;
}
