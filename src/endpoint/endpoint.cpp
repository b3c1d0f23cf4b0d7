#include "endpoint.h"

#include <QDomElement>

cEndpoint::cEndpoint() = default;
cEndpoint::~cEndpoint() {
    DestroyChildren();
}
QString cEndpoint::EndpointModeDesc() const {
    return QString();
}
void cEndpoint::setIPPort(qint32 port) {
    if (port >= 1 && port <= 65535)
        m_IPPort = port;
}
void cEndpoint::setEndpointModeDesc(const QString&) {}
QString cEndpoint::labelText() const {
    return QString();
}
bool cEndpoint::SetRespondingState(bool) {
    return false;
}
bool cEndpoint::processReturnConnectionString(const QString&) {
    return false;
}
void cEndpoint::setSelected(bool value) {
    m_Selected = value;
}
void cEndpoint::setHighlit(bool value) {
    m_Highlit = value;
}
cEndpoint* cEndpoint::ChildEndpoints(qint16) const {
    return nullptr;
}
qint16 cEndpoint::TotalNumberChildEndPoints() const {
    return 0;
}
qint16 cEndpoint::NumberChildGenerations() const {
    return 0;
}
qint16 cEndpoint::MaxNumberHorizSiblings() const {
    return 0;
}
void cEndpoint::DestroyChildren() {
    m_children.clear();
}
cEndpoint* cEndpoint::addChild() {
    return nullptr;
}
cEndpoint* cEndpoint::GetEndpointByAddress(const QString&, qint32) {
    return nullptr;
}
bool cEndpoint::IsConnectedToEndpoint(const QString&, qint32) const {
    return false;
}
bool cEndpoint::LoadFromXMLNode(const QDomElement&) {
    return false;
}
bool cEndpoint::ProcessChildNodes(const QDomElement&) {
    return true;
}
void cEndpoint::ApplySelected(bool, bool) {}
void cEndpoint::ApplyHighlit(bool, bool) {}
void cEndpoint::ChildSelectionChanged(cEndpoint*) {}
void cEndpoint::ChildHighlightChanged(cEndpoint*) {}
bool cEndpoint::ParseTextReplies() {
    return false;
}
bool cEndpoint::ParseXmlReplies() {
    return false;
}
void cEndpoint::handleTextLine(QStringView) {}
void cEndpoint::handleXmlMessage(const QString&) {}
void cEndpoint::boundPendingText() {}
bool cEndpoint::loadElement(const QDomElement&, int) {
    return false;
}
bool cEndpoint::processChildren(const QDomElement&, int) {
    return true;
}
