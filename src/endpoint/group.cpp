#include "group.h"

cGroup::~cGroup() {
    release(m_destinationGroup);
    release(m_sourceGroup);
}
bool cGroup::ReadSettings(const QString&, const QString&) {
    return false;
}
bool cGroup::WriteSettings(const QString&, const QString&) {
    return false;
}
bool cGroup::LoadFile(const QString&) {
    return false;
}
bool cGroup::LoadXml(const QByteArray&, const QString&) {
    return false;
}
void cGroup::setSourceGroup(std::unique_ptr<cEndpoint> root) {
    m_sourceGroup = std::move(root);
}
void cGroup::setDestinationGroup(std::unique_ptr<cEndpoint> root) {
    m_destinationGroup = std::move(root);
}
bool cGroup::loadBytes(const QByteArray&) {
    return false;
}
bool cGroup::readFile(const QString&) {
    return false;
}
void cGroup::release(std::unique_ptr<cEndpoint>& root) {
    root.reset();
}
