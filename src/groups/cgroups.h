#pragma once
// The group chooser's callback: each group of the catalogue is one entry whose name is the
// group's index (from 1) as decimal text, whose title is the group's name and whose location is
// its file name. Every change or check the chooser may ask for is refused.

#include "outside/dbcallback.h"

class cGroup;

// Read access to the group catalogue, numbered from 1.
class iGroupList {
public:
    virtual ~iGroupList() = default;
    virtual int GroupCount() const = 0;
    // nullptr outside 1..GroupCount().
    virtual cGroup* GroupAt(int index) const = 0;
};

class cGroups : public iDBCallback {
public:
    explicit cGroups(const iGroupList& groups)
        : m_groups(groups) {}

    bool CreateDatabase(int DBType, const QString& DBLocation, const QString& DBConnect,
                        const QString& DBName, const QString& DBTitle, bool& Handled) override;
    bool CopyDatabase(int DBType, const QString& DBLocation, const QString& DBConnect,
                      const QString& SourceName, const QString& DestinationName, bool& Handled) override;
    bool DeleteDatabase(int DBType, const QString& DBLocation, const QString& DBConnect,
                        const QString& DBName, bool& Handled) override;
    bool RenameDatabase(int DBType, const QString& DBLocation, const QString& DBConnect,
                        const QString& OriginalName, const QString& NewName, bool& Handled) override;
    bool ReTitleDatabase(int DBType, const QString& DBLocation, const QString& DBConnect,
                         const QString& DBName, const QString& NewTitle, bool& Handled) override;
    // Appends "1".."n" behind what the list holds; Handled true. Returns false, as the chooser
    // expects. A list that was never allocated (nullptr) is refused: false, Handled unchanged.
    bool GetAllDatabaseNames(const QString& DBLocation, const QString& DBConnect, QStringList* aryDatabases,
                             bool& Handled) override;
    // The record of the entry named DBName; nullptr (Handled unchanged) when DBName is not the index
    // of a group.
    std::unique_ptr<DatabaseInfo> GetDatabaseInformation(const QString& DBLocation, const QString& DBConnect,
                                                         const QString& DBName, bool SilentMode,
                                                         bool& Handled) override;
    qint32 GetNumberDatabases(int DBType, const QString& DBLocation, const QString& DBConnect, int FirstFound,
                              int MaxNumberToFind) override;
    bool ValidateDatabase(int DBType, const QString& DBLocation, const QString& DBConnect,
                          const QString& DBName, const QString& DBTitle, bool SilentMode) override;
    bool CompactRepairDatabase(const QString& DBLocation, const QString& DBConnect, const QString& DBName,
                               bool& Handled) override;
    void DatabaseCopied(int, const QString&, const QString&, const QString&, const QString&) override {}
    void DatabaseCreated(int, const QString&, const QString&, const QString&, const QString&) override {}
    void DatabaseDeleted(int, const QString&, const QString&, const QString&) override {}
    void DatabaseRenamed(int, const QString&, const QString&, const QString&, const QString&) override {}
    void DatabaseReTitled(int, const QString&, const QString&, const QString&, const QString&) override {}

private:
    const iGroupList& m_groups;
};
