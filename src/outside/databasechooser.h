#pragma once
// The general chooser: lists the entries a callback reports and lets the operator pick one.

#include <QList>
#include <QString>

#include "outside/dbcallback.h"
#include "outside/operatorservice.h"

class QObject;

class DatabaseChooser {
public:
    // Returns the chosen entry's name, or "" when nothing was chosen (also when the callback
    // lists no entries: then nothing is shown). Errors raised by the callback pass through.
    QString ChooseDatabase(int DBType, const QString& DBLocation, const QString& DBConnect, int Flags,
                           QObject* owner, iDBCallback* callback, const QString& preselect);

    // The entries the callback lists, in its order (a missing record shows the bare name).
    static QList<ChooserEntry> collectEntries(iDBCallback* callback, const QString& DBLocation,
                                              const QString& DBConnect);
};
