#include "group.h"

#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>
#include <vector>

#include "outside/konvelpaths.h"
#include "outside/operatorservice.h"
#include "outside/specialfolders.h"
#include "support/debuglog.h"

namespace {

const QString& loadFailedText() {
    static const QString text = QStringLiteral("Loading XML document failed check filename");
    return text;
}

bool isSourceContainer(const QString& name) {
    return name == u"sources" || name == u"Sources" || name == u"SOURCES";
}

bool isDestinationContainer(const QString& name) {
    return name == u"destinations" || name == u"Destinations" || name == u"DESTINATIONS";
}

enum class ScanResult { Ok, Malformed, TooDeep, ExternalReference };

bool isEndpointElement(QStringView name) {
    return name.compare(u"source", Qt::CaseInsensitive) == 0 ||
           name.compare(u"destination", Qt::CaseInsensitive) == 0 ||
           name.compare(u"sources", Qt::CaseInsensitive) == 0 ||
           name.compare(u"destinations", Qt::CaseInsensitive) == 0;
}

// A pass over the text before the DOM is built. The DOM builds and releases its nodes
// recursively, and so do the tree routines of the records: a file nested thousands deep must
// never reach either. Nothing in a group file may point the reader at another document.
ScanResult scanStructure(const QByteArray& xml) {
    QXmlStreamReader reader(xml);
    std::vector<bool> open; // per open element: is it an endpoint level
    int endpointDepth = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            const bool endpoint = isEndpointElement(reader.name());
            open.push_back(endpoint);
            if (endpoint)
                ++endpointDepth;
            if (endpointDepth > cEndpoint::kMaxTreeDepth || int(open.size()) > cGroup::kMaxElementDepth)
                return ScanResult::TooDeep;
            break;
        }
        case QXmlStreamReader::EndElement:
            if (!open.empty()) {
                if (open.back())
                    --endpointDepth;
                open.pop_back();
            }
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

bool cGroup::ReadSettings(const QString& ProfileName, const QString& GroupFileName) {
    const WorkLog work(QStringLiteral("ReadSettings"));
    if (ProfileName.isEmpty() || GroupFileName.isEmpty())
        return false;
    m_profileName = ProfileName;
    m_groupFileName = GroupFileName;
    m_GroupFilePath = KonvelPaths::profileFolder(ProfileName) + QLatin1Char('/') + GroupFileName;
    m_XMLFilename = GroupFileName;
    if (!SpecialFolders::instance().EnsureFolder(SpecialFolders::FolderOfPath(m_GroupFilePath)))
        return false;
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

bool cGroup::readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        operatorService().messageBox(loadFailedText(), MsgIcon::None);
        return false;
    }
    // Read one byte past the limit, so a file that grows or reports no size is caught too.
    const QByteArray xml = file.read(kMaxFileBytes + 1);
    if (xml.size() > kMaxFileBytes) {
        operatorService().messageBox(QStringLiteral("The Group file '") + m_groupFileName +
                                         QStringLiteral("' is larger than 64 MiB and was not loaded"),
                                     MsgIcon::Warning);
        return false;
    }
    if (file.error() != QFileDevice::NoError) {
        operatorService().messageBox(loadFailedText(), MsgIcon::None);
        return false;
    }
    return loadBytes(xml);
}

bool cGroup::loadBytes(const QByteArray& xml) {
    switch (scanStructure(xml)) {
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

    QDomDocument document;
    if (!document.setContent(xml)) {
        operatorService().messageBox(loadFailedText(), MsgIcon::None);
        return false;
    }
    if (!document.hasChildNodes())
        return false;

    // Declarations, comments and processing instructions at the top are not elements: skipped.
    for (QDomElement group = document.firstChildElement(); !group.isNull();
         group = group.nextSiblingElement()) {
        if (group.tagName().toUpper() != u"GROUP")
            continue;
        if (!group.hasAttribute(QStringLiteral("name"))) {
            operatorService().messageBox(
                QStringLiteral("The Group file '") + m_groupFileName +
                    QStringLiteral("' is not correctly formed and is missing the Group "
                                   "Name Attribute"),
                MsgIcon::Warning);
            return false;
        }
        m_GroupName = group.attribute(QStringLiteral("name"));
        for (QDomElement child = group.firstChildElement(); !child.isNull();
             child = child.nextSiblingElement()) {
            const QString name = child.tagName();
            if (isSourceContainer(name)) {
                auto root = std::make_unique<cEndpoint>();
                cEndpoint* record = root.get();
                setSourceGroup(std::move(root));
                record->LoadFromXMLNode(child);
            } else if (isDestinationContainer(name)) {
                // The root is the container's first element; a comment or text before it is not
                // an endpoint and is passed over. A container without elements leaves no root.
                const QDomElement first = child.firstChildElement();
                if (first.isNull())
                    continue;
                auto root = std::make_unique<cEndpoint>();
                cEndpoint* record = root.get();
                setDestinationGroup(std::move(root));
                record->LoadFromXMLNode(first);
            } else {
                DebugPrint(QStringLiteral("Node not recognised in <group>: ") + name, dbmNormal);
            }
        }
    }
    return true;
}
