#include "outside/databasechooser.h"

QList<ChooserEntry> DatabaseChooser::collectEntries(iDBCallback* callback, const QString& DBLocation,
                                                    const QString& DBConnect) {
    QList<ChooserEntry> entries;
    if (!callback)
        return entries;
    QStringList names; // allocated and empty: the callback appends behind it
    bool handled = false;
    // The Boolean result only says whether the callback wants the default handling too; the
    // names it appended are what it lists.
    callback->GetAllDatabaseNames(DBLocation, DBConnect, &names, handled);
    for (const QString& name : names) {
        bool infoHandled = false;
        const std::unique_ptr<DatabaseInfo> info =
            callback->GetDatabaseInformation(DBLocation, DBConnect, name, true, infoHandled);
        ChooserEntry entry;
        entry.name = name;
        entry.title = info ? info->Title : name;
        entry.location = info ? info->Location : QString();
        entries.append(entry);
    }
    return entries;
}

QString DatabaseChooser::ChooseDatabase(int, const QString& DBLocation, const QString& DBConnect, int,
                                        QObject* owner, iDBCallback* callback, const QString& preselect) {
    const QList<ChooserEntry> entries = collectEntries(callback, DBLocation, DBConnect);
    if (entries.isEmpty())
        return QString();
    return operatorService().chooseFromList(QStringLiteral("Choose"), entries, preselect, owner);
}
