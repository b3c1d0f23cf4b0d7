#pragma once
// Text from stations, group files, settings files or the command line is shown as it stands.
// Labels take Qt::PlainText; a tooltip has no such switch (Qt guesses from the text), so it gets
// the text escaped inside markup of our own, which shows every character literally.

#include <QString>

inline QString plainToolTip(const QString& text) {
    if (text.isEmpty())
        return QString();
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}
