// The part of the record that reads one element of a group file.

#include <QDomElement>

#include "endpoint/endpoint.h"
#include "endpoint/leadingnumber.h"
#include "outside/operatorservice.h"
#include "support/debuglog.h"

namespace {

qint32 visibleFromText(const QString& text) {
    if (text == u"1")
        return 1;
    if (text == u"2")
        return 2;
    return 0;
}

qint32 modeFromText(const QString& text, bool onDestination) {
    const QString mode = text.toLower();
    if (mode == u"ondera35")
        return modeOndera35;
    if (mode == u"onderanet35")
        return modeOnderaNet35;
    if (mode == u"rcssplitmaster")
        return modeRAZSplitMaster;
    if (mode == u"rcssplitslave")
        return modeRAZSplitSlave;
    if (mode == u"splitcontrol")
        return onDestination ? modeRAZSplitSlave : modeRAZSplitMaster;
    return modeDisplay;
}

// Property texts are read as the file's DOM reader gave them to the system: without the white
// space of a pretty-printed file around them.
QString propertyText(const QDomElement& element) {
    return element.text().trimmed();
}

} // namespace

bool cEndpoint::LoadFromXMLNode(const QDomElement& xmlNode) {
    return loadElement(xmlNode, 1);
}

bool cEndpoint::ProcessChildNodes(const QDomElement& xmlNode) {
    return processChildren(xmlNode, 1);
}

bool cEndpoint::loadElement(const QDomElement& xmlNode, int depth) {
    if (xmlNode.isNull())
        return false;
    const QString name = xmlNode.tagName();
    const QString lower = name.toLower();
    // A missing "name" attribute reads as "": the log lines then show an empty name.
    const QString nameValue = xmlNode.attribute(QStringLiteral("name"));
    if (lower == u"sources" || lower == u"destinations") {
        DebugPrint(name + QStringLiteral(" being searched"), 1);
        processChildren(xmlNode, depth);
        DebugPrint(QStringLiteral("End ") + name, 2);
    } else if (lower == u"source") {
        m_EndpointType = endpointSource;
        DebugPrint(name + QStringLiteral(": ") + nameValue, 1);
        processChildren(xmlNode, depth);
        DebugPrint(QStringLiteral("End : ") + name + QStringLiteral(": ") + nameValue, 2);
    } else if (lower == u"destination") {
        m_EndpointType = endpointDestination;
        DebugPrint(name + QStringLiteral(": ") + nameValue, 2);
        processChildren(xmlNode, depth);
        DebugPrint(QStringLiteral("End : ") + name + QStringLiteral(": ") + nameValue, 1);
    }

    // Attributes come after the children: every child is complete before its parent's own values.
    m_endpointName = nameValue;
    m_VisibleState = visibleFromText(xmlNode.attribute(QStringLiteral("visible")));
    m_EndpointMode = modeFromText(xmlNode.attribute(QStringLiteral("mode")), lower == u"destination");
    m_ChildOrientation = 0;
    if (xmlNode.hasAttribute(QStringLiteral("childorientation"))) {
        const QString orientation = xmlNode.attribute(QStringLiteral("childorientation"));
        const QString upper = orientation.toUpper();
        if (upper == u"VERTICAL") {
            m_ChildOrientation = 1;
        } else if (upper != u"HORIZONTAL") {
            operatorService().messageBox(QStringLiteral("Orientation set incorrectly for ") + m_endpointName +
                                             QStringLiteral(" as: ") + orientation,
                                         MsgIcon::None);
        }
    }
    return true;
}

bool cEndpoint::processChildren(const QDomElement& xmlNode, int depth) {
    if (!xmlNode.hasChildNodes())
        return true;
    bool toldFull = false;
    // Only elements count: comments, processing instructions and text between them carry nothing.
    for (QDomElement child = xmlNode.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        const QString lower = child.tagName().toLower();
        if (lower == u"sources" || lower == u"destinations")
            continue;
        if (lower == u"source" || lower == u"destination") {
            if (depth >= kMaxTreeDepth) {
                // Group files deeper than this are refused before loading; a caller handing over
                // its own document gets the tree cut here.
                DebugPrint(QStringLiteral("Endpoint nested too deeply, skipped under ") + m_endpointName,
                           dbmNormal);
                continue;
            }
            cEndpoint* record = addChild();
            if (!record) {
                if (!toldFull) {
                    operatorService().messageBox(
                        QStringLiteral("Too many endpoints under ") +
                            xmlNode.attribute(QStringLiteral("name")) + QStringLiteral(": only the first ") +
                            QString::number(kMaxChildren) + QStringLiteral(" are loaded"),
                        MsgIcon::Warning);
                    toldFull = true;
                }
                continue;
            }
            record->loadElement(child, depth + 1);
            record->setParentEndpoint(this);
        } else if (lower == u"logofile") {
            m_LogoFilename = propertyText(child);
        } else if (lower == u"address" || lower == u"add") {
            m_IPAddress = propertyText(child);
        } else if (lower == u"port") {
            // Stored as read, then checked; a number beyond 32 bits saturates and so fails the check.
            m_IPPort = leadingInt32(child.text());
            if (m_IPPort < 1 || m_IPPort > 65535)
                return false;
        } else {
            operatorService().messageBox(QStringLiteral("Unknown node type: ") + child.tagName(),
                                         MsgIcon::None);
        }
    }
    return true;
}
