#pragma once
// Times the panel shows are local: checked in a zone far from UTC, where a time shown in UTC
// would not match the local clock.
#include <QByteArray>
#include <QString>
#include <QTime>
#include <cstdlib>
#include <ctime>

class ZoneAhead {
public:
    ZoneAhead()
        : m_saved(qgetenv("TZ"))
        , m_had(qEnvironmentVariableIsSet("TZ")) {
        qputenv("TZ", "KON-14");
        tzset();
    }
    ~ZoneAhead() {
        if (m_had)
            qputenv("TZ", m_saved);
        else
            qunsetenv("TZ");
        tzset();
    }
    ZoneAhead(const ZoneAhead&) = delete;
    ZoneAhead& operator=(const ZoneAhead&) = delete;

private:
    QByteArray m_saved;
    bool m_had;
};

// "... (HH:mm:ss)" at the end of a text: within two seconds of the local clock.
inline bool endsWithLocalTime(const QString& text) {
    const QTime shown =
        QTime::fromString(text.section(QLatin1Char('('), -1).left(8), QStringLiteral("HH:mm:ss"));
    return shown.isValid() && std::abs(shown.secsTo(QTime::currentTime())) <= 2;
}
