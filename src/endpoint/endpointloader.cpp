// The part of the record that reads one element of a group file. The same steps serve a DOM
// element and an element of the flat copy that cGroup reads a file into.

#include <QDomElement>
#include <type_traits>

#include "endpoint/endpoint.h"
#include "endpoint/group.h"
#include "support/numbers.h"
#include "endpoint/loadproblems.h"
#include "outside/appservices.h"
#include "outside/operatorservice.h"
#include "support/debuglog.h"

namespace {

// Log texts are only built when the log may take them, or kept for a load that may write them.
bool logging() {
    return QuietLoad::active() || AppServices::instance().DebugLevel() != 0;
}

template <class Node> void logElement(const Node& element, ElementLine form, int level) {
    if constexpr (std::is_same_v<Node, GroupFileNode>)
        logElementLine(element, form, level);
    else
        logGroupLoad(elementLineText(form, element.tagName(), element.attribute(QLatin1String("name"))), level);
}

// The few words the loader compares with are short ASCII; a text is mapped into this buffer once.
struct MappedWord {
    enum State { Ascii, TooLong, NotAscii };
    State state = Ascii;
    qsizetype size = 0;
    char chars[24] = {};

    MappedWord(QStringView text, bool upper) {
        if (text.size() > qsizetype(sizeof(chars)))
            state = TooLong;
        for (const QChar c : text) {
            if (c.unicode() >= 0x80) {
                state = NotAscii;
                m_text = text;
                m_upper = upper;
                return;
            }
        }
        if (state == TooLong)
            return;
        for (const QChar c : text) {
            char ch = char(c.unicode());
            if (upper && ch >= 'a' && ch <= 'z')
                ch = char(ch - 'a' + 'A');
            else if (!upper && ch >= 'A' && ch <= 'Z')
                ch = char(ch - 'A' + 'a');
            chars[size++] = ch;
        }
    }
    // text.toLower() (or toUpper()) equals the ASCII word. Other text takes Qt's full case mapping.
    bool operator==(QLatin1String word) const {
        switch (state) {
        case Ascii:
            return QLatin1String(chars, size) == word;
        case TooLong:
            return false;
        case NotAscii:
            if (m_mapped.isNull())
                m_mapped = m_upper ? m_text.toString().toUpper() : m_text.toString().toLower();
            return m_mapped == word;
        }
        return false;
    }

private:
    QStringView m_text;
    bool m_upper = false;
    mutable QString m_mapped;
};

qint32 visibleFromText(QStringView text) {
    if (text == u"1")
        return 1;
    if (text == u"2")
        return 2;
    return 0;
}

qint32 modeFromText(QStringView text, bool onDestination) {
    if (text.isEmpty())
        return modeDisplay;
    const MappedWord mode(text, false);
    if (mode == QLatin1String("ondera35"))
        return modeOndera35;
    if (mode == QLatin1String("onderanet35"))
        return modeOnderaNet35;
    if (mode == QLatin1String("rcssplitmaster"))
        return modeRAZSplitMaster;
    if (mode == QLatin1String("rcssplitslave"))
        return modeRAZSplitSlave;
    if (mode == QLatin1String("splitcontrol"))
        return onDestination ? modeRAZSplitSlave : modeRAZSplitMaster;
    return modeDisplay;
}

GroupFileElementKind kindOf(const QDomElement& element) {
    return groupFileElementKind(element.tagName());
}

GroupFileElementKind kindOf(const GroupFileNode& element) {
    return element.kind();
}

QString asString(const QString& text) {
    return text;
}

QString asString(QStringView text) {
    return text.toString();
}

// Property texts are read as the file's DOM reader gave them to the system: without the white
// space of a pretty-printed file around them.
template <class Node> QString propertyText(const Node& element) {
    return element.text().trimmed();
}

} // namespace

GroupFileElementKind groupFileElementKind(QStringView tagName) {
    using Kind = GroupFileElementKind;
    static const struct {
        QLatin1String name;
        Kind kind;
    } names[] = {
        {QLatin1String("source"), Kind::Source},     {QLatin1String("destination"), Kind::Destination},
        {QLatin1String("address"), Kind::Address},   {QLatin1String("port"), Kind::Port},
        {QLatin1String("logofile"), Kind::LogoFile}, {QLatin1String("add"), Kind::Address},
        {QLatin1String("sources"), Kind::Sources},   {QLatin1String("destinations"), Kind::Destinations}};
    const MappedWord lower(tagName, false);
    for (const auto& entry : names) {
        if (lower == entry.name)
            return entry.kind;
    }
    return Kind::Other;
}

bool cEndpoint::LoadFromXMLNode(const QDomElement& xmlNode) {
    return loadElement(xmlNode, 1);
}

bool cEndpoint::ProcessChildNodes(const QDomElement& xmlNode) {
    return processChildren(xmlNode, 1);
}

bool cEndpoint::LoadFromXMLNode(const GroupFileNode& xmlNode) {
    return loadElement(xmlNode, 1);
}

bool cEndpoint::ProcessChildNodes(const GroupFileNode& xmlNode) {
    return processChildren(xmlNode, 1);
}

template <class Node> bool cEndpoint::loadElement(const Node& xmlNode, int depth) {
    using Kind = GroupFileElementKind;
    if (xmlNode.isNull())
        return false;
    const Kind kind = kindOf(xmlNode);
    // A missing "name" attribute reads as "": the log lines then show an empty name.
    const auto nameValue = xmlNode.attribute(QLatin1String("name"));
    if (kind == Kind::Sources || kind == Kind::Destinations) {
        if (logging())
            logElement(xmlNode, ElementLine::BeingSearched, 1);
        processChildren(xmlNode, depth);
        if (logging())
            logElement(xmlNode, ElementLine::End, 2);
    } else if (kind == Kind::Source || kind == Kind::Destination) {
        const bool source = kind == Kind::Source;
        m_EndpointType = source ? endpointSource : endpointDestination;
        if (logging())
            logElement(xmlNode, ElementLine::Named, source ? 1 : 2);
        processChildren(xmlNode, depth);
        if (logging())
            logElement(xmlNode, ElementLine::EndNamed, source ? 2 : 1);
    }

    // Attributes come after the children: every child is complete before its parent's own values.
    m_endpointName = asString(nameValue);
    m_VisibleState = visibleFromText(xmlNode.attribute(QLatin1String("visible")));
    m_EndpointMode = modeFromText(xmlNode.attribute(QLatin1String("mode")), kind == Kind::Destination);
    m_ChildOrientation = 0;
    if (xmlNode.hasAttribute(QLatin1String("childorientation"))) {
        const auto orientation = xmlNode.attribute(QLatin1String("childorientation"));
        const MappedWord upper(orientation, true);
        if (upper == QLatin1String("VERTICAL")) {
            m_ChildOrientation = 1;
        } else if (!(upper == QLatin1String("HORIZONTAL"))) {
            reportGroupProblem(QStringLiteral("Orientation set incorrectly for ") + m_endpointName +
                                             QStringLiteral(" as: ") + asString(orientation),
                                         MsgIcon::None);
        }
    }
    return true;
}

template <class Node> bool cEndpoint::processChildren(const Node& xmlNode, int depth) {
    using Kind = GroupFileElementKind;
    if (!xmlNode.hasChildNodes())
        return true;
    if constexpr (std::is_same_v<Node, GroupFileNode>) {
        if (depth < kMaxTreeDepth)
            m_children.reserve(m_children.size() + size_t(qMin(xmlNode.endpointChildCount(), kMaxChildren)));
    }
    bool toldFull = false;
    // Only elements count: comments, processing instructions and text between them carry nothing.
    for (Node child = xmlNode.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        switch (kindOf(child)) {
        case Kind::Sources:
        case Kind::Destinations:
            break;
        case Kind::Source:
        case Kind::Destination: {
            if (depth >= kMaxTreeDepth) {
                // Group files deeper than this are refused before loading; a caller handing over
                // its own document gets the tree cut here.
                logGroupLoad(QStringLiteral("Endpoint nested too deeply, skipped under ") + m_endpointName);
                break;
            }
            cEndpoint* record = addChild();
            if (!record) {
                if (!toldFull) {
                    reportGroupProblem(QStringLiteral("Too many endpoints under ") +
                                                     asString(xmlNode.attribute(QLatin1String("name"))) +
                                                     QStringLiteral(": only the first ") +
                                                     QString::number(kMaxChildren) +
                                                     QStringLiteral(" are loaded"),
                                                 MsgIcon::Warning);
                    toldFull = true;
                }
                break;
            }
            record->loadElement(child, depth + 1);
            record->setParentEndpoint(this);
            break;
        }
        case Kind::LogoFile:
            m_LogoFilename = propertyText(child);
            break;
        case Kind::Address:
            m_IPAddress = propertyText(child);
            break;
        case Kind::Port:
            // Stored as read, then checked; a number beyond 32 bits saturates and so fails the check.
            m_IPPort = leadingInt32(child.text());
            if (m_IPPort < 1 || m_IPPort > 65535)
                return false;
            break;
        case Kind::Other:
            reportGroupProblem(QStringLiteral("Unknown node type: ") + asString(child.tagName()),
                                         MsgIcon::None);
            break;
        }
    }
    return true;
}
