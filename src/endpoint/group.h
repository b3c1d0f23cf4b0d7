#pragma once
// One group file: its name and its two endpoint trees.

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <memory>

#include "endpoint/endpoint.h"

class QThread;

class GroupFileDocument;
class PreparedGroupFile;
struct PreparedGroupFileDeleter {
    void operator()(PreparedGroupFile* prepared) const;
};
// A group file read and parsed ahead of time (cGroup::prepareFile), waiting to be loaded.
using PreparedGroupFilePtr = std::unique_ptr<PreparedGroupFile, PreparedGroupFileDeleter>;

// How the reading of a group file's text ended.
enum class ScanResult { Ok, Malformed, TooDeep, ExternalReference };

// What reading a group file's text builds, written out, for tests and fuzzers that hold the two
// ways of reading to each other: the quick reading of plain documents (empty when it declines the
// text) and the full XML reader (its result first).
enum class GroupFileReading { Quick, Reader };
QString describeGroupFileReading(const QByteArray& xml, GroupFileReading reading);

// What an element of a group file is to the loader: its name lower-cased, as the loader compares it.
enum class GroupFileElementKind {
    Sources,
    Destinations,
    Source,
    Destination,
    LogoFile,
    Address,
    Port,
    Other
};
GroupFileElementKind groupFileElementKind(QStringView tagName);

// One element of a group file as cGroup reads it: the DOM operations the loader uses, over a flat
// copy of the file that lives only while the trees are built. Valid while its document lives.
class GroupFileNode {
public:
    GroupFileNode() = default;
    bool isNull() const { return m_doc == nullptr; }
    QStringView tagName() const;
    GroupFileElementKind kind() const;
    bool hasAttribute(QLatin1String name) const;
    QStringView attribute(QLatin1String name) const; // empty when absent
    bool hasChildNodes() const;
    GroupFileNode firstChildElement() const;
    GroupFileNode nextSiblingElement() const;
    // The text of the element and of every element inside it, in document order.
    QString text() const;
    // Child elements that are "source" or "destination".
    int endpointChildCount() const;

private:
    friend class GroupFileDocument;
class PreparedGroupFile;
struct PreparedGroupFileDeleter {
    void operator()(PreparedGroupFile* prepared) const;
};
// A group file read and parsed ahead of time (cGroup::prepareFile), waiting to be loaded.
using PreparedGroupFilePtr = std::unique_ptr<PreparedGroupFile, PreparedGroupFileDeleter>;

// How the reading of a group file's text ended.
enum class ScanResult { Ok, Malformed, TooDeep, ExternalReference };
    GroupFileNode(const GroupFileDocument* doc, int index)
        : m_doc(doc)
        , m_index(index) {}
    void appendText(QString& out) const;

    const GroupFileDocument* m_doc = nullptr;
    int m_index = -1;
};

class cGroup {
public:
    // Group files larger than this are refused.
    static constexpr qint64 kMaxFileBytes = 64LL * 1024 * 1024;
    // Files whose endpoint elements nest deeper than cEndpoint::kMaxTreeDepth, or whose elements
    // nest deeper than this at all, are refused.
    static constexpr int kMaxElementDepth = cEndpoint::kMaxTreeDepth + 16;

    cGroup() = default;
    ~cGroup();
    cGroup(const cGroup&) = delete;
    cGroup& operator=(const cGroup&) = delete;

    // Loads ProfileFolder/GroupFileName. False on empty names, a folder that cannot be made, or a
    // file that cannot be read (the operator is told, except for the first two).
    // prepared: the same file read ahead (on any thread) by prepareFile; a preparation of
    // another path is not used. Messages and log lines come here, in the same order either way.
    bool ReadSettings(const QString& ProfileName, const QString& GroupFileName,
                      const PreparedGroupFile* prepared = nullptr);
    // Opens, reads and parses the file at path, reporting nothing. Safe on any thread. With
    // recordsFor, also builds its records and hands them to that thread, when loading shows no box.
    static PreparedGroupFilePtr prepareFile(const QString& path, QThread* recordsFor = nullptr);
    // Whether prepareFile built the file's records (the load then takes them, and writes the log
    // lines their making kept).
    static bool preparedHasRecords(const PreparedGroupFile& prepared);
    // Whether the file is still as it was when prepareFile began to read it (same size and times).
    static bool preparedIsCurrent(const PreparedGroupFile& prepared);
    // Recomputes the path (stored names for empty arguments) and makes sure the folder exists.
    bool WriteSettings(const QString& ProfileName = QString(), const QString& GroupFileName = QString());
    // The same loader on a file at any path, or on bytes (fileName names it in messages).
    bool LoadFile(const QString& path);
    bool LoadXml(const QByteArray& xml, const QString& fileName);

    QString GroupName() const { return m_GroupName; }
    QString ProfileName() const { return m_profileName; }
    QString XMLFilename() const { return m_XMLFilename; }
    QString GroupFilePath() const { return m_GroupFilePath; }

    cEndpoint* mclsSourceGroup() const { return m_sourceGroup.get(); }
    cEndpoint* mclsDestinationGroup() const { return m_destinationGroup.get(); }
    void setSourceGroup(std::unique_ptr<cEndpoint> root);
    void setDestinationGroup(std::unique_ptr<cEndpoint> root);

private:
    bool loadBytes(const QByteArray& xml);
    bool loadPrepared(const PreparedGroupFile& prepared);
    bool loadDocument(ScanResult scan, const GroupFileDocument& document);
    static void buildQuietly(PreparedGroupFile& prepared, QThread* recordsFor);
    bool readFile(const QString& path);
    static void release(std::unique_ptr<cEndpoint>& root);

    std::unique_ptr<cEndpoint> m_sourceGroup;
    std::unique_ptr<cEndpoint> m_destinationGroup;
    QString m_GroupName;
    QString m_profileName;
    QString m_groupFileName;
    QString m_GroupFilePath;
    QString m_XMLFilename;
};
