/*
 * Declares what a data source must offer so that its entries can be listed, described and changed
 * without the caller knowing how they are stored. DatabaseChooser::collectEntries first calls
 * GetAllDatabaseNames and then GetDatabaseInformation once per returned name. Requests that change
 * entries return a bool and also report through Handled, while the past-tense methods return
 * nothing.
 */
#pragma once
// The callback interface of the database chooser: the chooser lists, describes and (if the
// callback allows it) changes entries only through these operations. Slot order is fixed.
// String parameters are inputs; Handled is set by the callback where it takes the request.

#include <QString>
#include <QStringList>
#include <memory>

// Description of one entry. The chooser copies Title and Location but not Name: it keeps the name
// from the list, so that is what a choice returns.
class DatabaseInfo {
public:
    QString Location;
    QString Name;
    QString Title;
};

// Every operation is pure virtual, so an implementation has to define them all, if only with an
// empty body.
class iDBCallback {
public:
    // Virtual, so that deleting through an iDBCallback pointer also runs the implementation's
    // destructor.
    virtual ~iDBCallback() = default;

    virtual bool CreateDatabase(int DBType, const QString& DBLocation, const QString& DBConnect,
                                const QString& DBName, const QString& DBTitle, bool& Handled) = 0;
    virtual bool CopyDatabase(int DBType, const QString& DBLocation, const QString& DBConnect,
                              const QString& SourceName, const QString& DestinationName, bool& Handled) = 0;
    virtual bool DeleteDatabase(int DBType, const QString& DBLocation, const QString& DBConnect,
                                const QString& DBName, bool& Handled) = 0;
    // Renaming and retitling are separate requests: in the chooser the name is what a choice
    // returns, the title is what the operator sees.
    virtual bool RenameDatabase(int DBType, const QString& DBLocation, const QString& DBConnect,
                                const QString& OriginalName, const QString& NewName, bool& Handled) = 0;
    virtual bool ReTitleDatabase(int DBType, const QString& DBLocation, const QString& DBConnect,
                                 const QString& DBName, const QString& NewTitle, bool& Handled) = 0;
    // Appends the entry names to aryDatabases. nullptr stands for a list that was never allocated.
    virtual bool GetAllDatabaseNames(const QString& DBLocation, const QString& DBConnect,
                                     QStringList* aryDatabases, bool& Handled) = 0;
    // The caller owns the returned record. It may be null: the chooser then shows the bare name
    // with an empty location. The chooser passes SilentMode as true and a fresh Handled, set to
    // false, for each name.
    virtual std::unique_ptr<DatabaseInfo> GetDatabaseInformation(const QString& DBLocation,
                                                                 const QString& DBConnect,
                                                                 const QString& DBName, bool SilentMode,
                                                                 bool& Handled) = 0;
    // There is no Handled here or in ValidateDatabase, so the return value is the whole answer.
    virtual qint32 GetNumberDatabases(int DBType, const QString& DBLocation, const QString& DBConnect,
                                      int FirstFound, int MaxNumberToFind) = 0;
    virtual bool ValidateDatabase(int DBType, const QString& DBLocation, const QString& DBConnect,
                                  const QString& DBName, const QString& DBTitle, bool SilentMode) = 0;
    virtual bool CompactRepairDatabase(const QString& DBLocation, const QString& DBConnect,
                                       const QString& DBName, bool& Handled) = 0;
    // This and the four methods below have neither a result nor a Handled flag, so an
    // implementation cannot answer the caller through them.
    virtual void DatabaseCopied(int DBType, const QString& DBLocation, const QString& DBConnect,
                                const QString& SourceName, const QString& DestinationName) = 0;
    virtual void DatabaseCreated(int DBType, const QString& DBLocation, const QString& DBConnect,
                                 const QString& DBName, const QString& DBTitle) = 0;
    virtual void DatabaseDeleted(int DBType, const QString& DBLocation, const QString& DBConnect,
                                 const QString& DBName) = 0;
    virtual void DatabaseRenamed(int DBType, const QString& DBLocation, const QString& DBConnect,
                                 const QString& OriginalName, const QString& NewName) = 0;
    virtual void DatabaseReTitled(int DBType, const QString& DBLocation, const QString& DBConnect,
                                  const QString& DBName, const QString& NewTitle) = 0;
};
