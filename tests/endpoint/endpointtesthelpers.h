#pragma once
// Small helpers shared by the endpoint tests.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <ostream>

#include "endpoint/endpoint.h"
#include "outside/appservices.h"
#include "support/debuglog.h"

// Renders a tree by names: "root(a,b(c))".
inline QString shape(const cEndpoint* record) {
    if (!record)
        return QStringLiteral("<none>");
    QString text = record->endpointName();
    if (record->NumberChildEndPoints() > 0) {
        QStringList parts;
        for (int i = 1; i <= record->NumberChildEndPoints(); ++i)
            parts << shape(record->ChildEndpoints(i));
        text += QLatin1Char('(') + parts.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    return text;
}

// First record of a subtree with that name, depth first.
inline cEndpoint* findByName(cEndpoint* record, const QString& name) {
    if (!record)
        return nullptr;
    if (record->endpointName() == name)
        return record;
    for (int i = 1; i <= record->NumberChildEndPoints(); ++i) {
        if (cEndpoint* found = findByName(record->ChildEndpoints(i), name))
            return found;
    }
    return nullptr;
}

// Sends the debug log to a temporary folder at the given level for the lifetime of the object.
class LogCapture {
public:
    explicit LogCapture(int level = 5) {
        resetDebugLogForTests();
        m_oldLevel = AppServices::instance().DebugLevel();
        m_oldPath = AppServices::instance().DebugPath();
        AppServices::instance().setDebugLevel(level);
        AppServices::instance().setDebugPath(m_dir.path() + QLatin1Char('/'));
    }
    ~LogCapture() {
        AppServices::instance().setDebugLevel(m_oldLevel);
        AppServices::instance().setDebugPath(m_oldPath);
        resetDebugLogForTests();
    }
    QString text() const {
        QString all;
        const auto files = QDir(m_dir.path()).entryList(QDir::Files);
        for (const QString& name : files) {
            QFile file(m_dir.filePath(name));
            if (file.open(QIODevice::ReadOnly))
                all += QString::fromLocal8Bit(file.readAll());
        }
        return all;
    }
    // Log lines without the time stamp and indentation.
    QStringList lines() const {
        QStringList out;
        const auto raw = text().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        for (const QString& line : raw)
            out << line.mid(8).trimmed();
        return out;
    }

private:
    QTemporaryDir m_dir;
    int m_oldLevel = 0;
    QString m_oldPath;
};

// Readable failures for texts.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
