#include "outside/profilelibrary.h"

#include <QDir>

#include "outside/konvelpaths.h"
#include "outside/operatorservice.h"

QStringList ProfileLibrary::existingProfiles() {
    const QDir root(KonvelPaths::profilesRoot());
    if (!root.exists())
        return {};
    return root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
}

bool ProfileLibrary::isValidProfileName(const QString& name) {
    if (name != name.trimmed() || !KonvelPaths::isSafeProfileName(name))
        return false;
    // One folder name: no separators, no characters that no platform allows in a folder name.
    static const QString forbidden = QStringLiteral("/\\:*?\"<>|");
    for (const QChar c : name)
        if (forbidden.contains(c) || c.unicode() < 0x20)
            return false;
    return true;
}

QString ProfileLibrary::ChooseProfile(const QString&, iDBCallback*) {
    const QStringList existing = existingProfiles();
    QString suggestion = m_suggested;
    for (;;) {
        const QString chosen = operatorService().chooseProfile(existing, suggestion).trimmed();
        if (chosen.isEmpty() || isValidProfileName(chosen))
            return chosen;
        // The name becomes a folder under the profiles root: it must not reach outside it.
        operatorService().messageBox(
            QStringLiteral("\"%1\" cannot be used as a profile name.\n\nA profile name "
                           "may not contain any of / \\ : * ? \" < > |")
                .arg(chosen),
            MsgIcon::Exclamation);
        suggestion = m_suggested;
    }
}
