// The group loader reads files into its own flat copy; a DOM element handed to LoadFromXMLNode
// must give the same records and the same messages, in the same order.

#include <QDomDocument>
#include <gtest/gtest.h>

#include "endpoint/group.h"
#include "endpointtesthelpers.h"
#include "scriptedoperator.h"

namespace {

// Every configuration field of a subtree, depth first.
QString describe(const cEndpoint* r) {
    if (!r)
        return QStringLiteral("<none>");
    QString text = QStringLiteral("[%1|%2|%3|%4|v%5|m%6|t%7|o%8")
                       .arg(r->endpointName(), r->IPAddress())
                       .arg(r->IPPort())
                       .arg(r->LogoFilename())
                       .arg(r->VisibleState())
                       .arg(r->EndpointMode())
                       .arg(r->EndpointType())
                       .arg(r->ChildOrientation());
    for (int i = 1; i <= r->NumberChildEndPoints(); ++i) {
        if (r->ChildEndpoints(i)->ParentEndpoint() != r)
            text += QStringLiteral("!parent");
        text += describe(r->ChildEndpoints(i));
    }
    return text + QLatin1Char(']');
}

struct Outcome {
    QString sources;
    QString destinations;
    QStringList messages;
};

Outcome throughGroup(const QByteArray& xml) {
    ScriptedOperator op;
    cGroup group;
    EXPECT_TRUE(group.LoadXml(xml, QStringLiteral("case.xml")));
    return {describe(group.mclsSourceGroup()), describe(group.mclsDestinationGroup()), op.messageTexts()};
}

Outcome throughDom(const QByteArray& xml) {
    ScriptedOperator op;
    QDomDocument document;
    EXPECT_TRUE(bool(document.setContent(xml)));
    Outcome outcome{QStringLiteral("<none>"), QStringLiteral("<none>"), {}};
    const QDomElement group = document.documentElement();
    for (QDomElement child = group.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        cEndpoint record;
        if (child.tagName() == u"sources") {
            record.LoadFromXMLNode(child);
            outcome.sources = describe(&record);
        } else if (child.tagName() == u"destinations") {
            record.LoadFromXMLNode(child.firstChildElement());
            outcome.destinations = describe(&record);
        }
    }
    outcome.messages = op.messageTexts();
    return outcome;
}

TEST(GroupLoaderAgreesWithDom, OnMarkupAroundTextsAndNames) {
    const char* const bodies[] = {
        // Text split by comments, processing instructions, CDATA, entities and inner elements.
        "<source name='a'><address> 10.<!--x-->1 <?p?>.<![CDATA[2]]>&#46;3 </address>"
        "<logofile><b>lo</b>go<i> .gif</i></logofile><port> 7<!--c-->0.5 </port></source>",
        // Texts of white space only between other nodes, including a no-break space.
        "<source name='b'><address>x<!--c-->  "
        "<!--d-->y</address><logofile>&#160;<!--c-->z</logofile></source>",
        "<source name='c'><address><![CDATA[  ]]>q</address><port><![CDATA[ ]]>9</port></source>"
        "<source name='c2'><port>&#160;<!--c-->8</port></source>",
        // Names and values whose case mapping is not ASCII.
        "<source name='d' childorientation='vert&#305;cal' mode='SPL&#304;TCONTROL'/>"
        "<source name='e' childorientation='Horizontal' mode='&#383;plitcontrol'/>"
        "<dest\xC4\xB0nation name='f'/><LOGOF\xC4\xB0LE>x</LOGOF\xC4\xB0LE><dest\xC4\xB1nation/><SOURCE "
        "name='g' mode='RcsSplitSlave'/><ADD>h</ADD>",
        // Prefixed names are compared as written, with their prefix.
        "<n:source xmlns:n='urn:n' name='i'/><source n:name='j' xmlns:n='urn:n'><n:port>5</n:port></source>",
        // Port rules: stop after a bad port, attributes still apply.
        "<source name='k' visible='1'><port>0</port><address>lost</address></source>"
        "<source name='l' visible='2 '><port>65535.5</port></source><Destination name='m'/>",
        // Comments and texts between endpoint elements; empty and repeated properties.
        "<!--c--><source name='n'><address/><address>last</address><logofile></logofile></source>text",
    };
    for (const char* body : bodies) {
        const QByteArray xml = QByteArray("<group name='g'><sources name='all' visible='1'>") + body +
                               "</sources><destinations><!--first--><destination name='root' "
                               "mode='splitcontrol'>" +
                               body + "</destination><destination name='later'/></destinations></group>";
        const Outcome group = throughGroup(xml);
        const Outcome dom = throughDom(xml);
        EXPECT_EQ(group.sources, dom.sources) << body;
        EXPECT_EQ(group.destinations, dom.destinations) << body;
        EXPECT_EQ(group.messages, dom.messages) << body;
    }
    // Both ways share the case mapping, so it is checked on its own: Qt's full mapping, where a
    // dotless i upper-cases to I and a dotted capital I does not lower-case to i.
    const Outcome mapped =
        throughGroup(QByteArray("<group name='g'><sources>") + bodies[3] + "</sources></group>");
    EXPECT_TRUE(mapped.sources.contains(u"[d||0||v0|m0|t0|o1]")) << mapped.sources.toStdString();
    EXPECT_EQ(mapped.messages, (QStringList{QStringLiteral("Unknown node type: dest\u0130nation"),
                                            QStringLiteral("Unknown node type: LOGOF\u0130LE"),
                                            QStringLiteral("Unknown node type: dest\u0131nation")}));
}

TEST(GroupLoaderAgreesWithDom, OnAttributeDefaultsAndEntitiesFromTheInternalSubset) {
    const QByteArray xml = "<?xml version='1.0'?><!DOCTYPE group [<!ATTLIST source visible CDATA '1'>"
                           "<!ENTITY net 'onderanet35'><!ENTITY addr '<address>10.0.0.&#49;</address>'>]>"
                           "<group name='g'><sources><source name='a' mode='&net;'>&addr;</source>"
                           "<source name='b' visible='0'/></sources></group>";
    const Outcome group = throughGroup(xml);
    EXPECT_EQ(group.sources, throughDom(xml).sources);
    EXPECT_EQ(group.sources, u"[||0||v0|m0|t0|o0[a|10.0.0.1|0||v1|m2|t0|o0][b||0||v0|m0|t0|o0]]");
}

} // namespace
