// The menu commands of the main window.
#include "menus/menucommands.h"

#include <QAction>
#include <QMenuBar>
#include <QWidget>

#include "dialogs/about.h"
#include "general/qngeneral.h"
#include "mainwindow/selection.h"
#include "outside/operatorservice.h"
#include "profile/appvalues.h"
#include "profile/settings.h"

// Builds the three menus on the given bar and ties each item to its handler. The host is copied,
// but its window and settings stay with their owner and must outlive this object.
MenuCommands::MenuCommands(QMenuBar* bar, const MenuHost& host, QObject* parent)
    : QObject(parent)
    , m_host(host) {
    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    mnuExit = file->addAction(QStringLiteral("E&xit"));
    mnuExit->setObjectName(QStringLiteral("mnuExit"));

    QMenu* settings = bar->addMenu(QStringLiteral("&Settings"));
    mnuCloseControlAfterTake = settings->addAction(QStringLiteral("Close control after Take"));
    mnuCloseControlAfterTake->setObjectName(QStringLiteral("mnuCloseControlAfterTake"));
    mnuCloseControlAfterTake->setCheckable(true);
    settings->addSeparator();
    mnuEditSettings = settings->addAction(QStringLiteral("&Edit Settings"));
    mnuEditSettings->setObjectName(QStringLiteral("mnuEditSettings"));
    mnuReloadSettings = settings->addAction(QStringLiteral("&Reload Settings"));
    mnuReloadSettings->setObjectName(QStringLiteral("mnuReloadSettings"));
    settings->addSeparator();
    mnuOpenFolder = settings->addAction(QStringLiteral("&Open Settings Folder"));
    mnuOpenFolder->setObjectName(QStringLiteral("mnuOpenFolder"));

    QMenu* help = bar->addMenu(QStringLiteral("&Help"));
    mnuAbout = help->addAction(QStringLiteral("&About"));
    mnuAbout->setObjectName(QStringLiteral("mnuAbout"));

    connect(mnuExit, &QAction::triggered, this, &MenuCommands::mnuExit_Click);
    // triggered, unlike toggled, is not sent by setChecked, so the reload can set the check mark
    // without writing the settings again.
    connect(mnuCloseControlAfterTake, &QAction::triggered, this,
            &MenuCommands::mnuCloseControlAfterTake_Click);
    connect(mnuEditSettings, &QAction::triggered, this, &MenuCommands::mnuEditSettings_Click);
    connect(mnuReloadSettings, &QAction::triggered, this, &MenuCommands::mnuReloadSettings_Click);
    connect(mnuOpenFolder, &QAction::triggered, this, &MenuCommands::mnuOpenFolder_Click);
    connect(mnuAbout, &QAction::triggered, this, &MenuCommands::mnuAbout_Click);
}

void MenuCommands::mnuExit_Click() {
    // Goes through the window's close event, so the window can still tidy up or refuse.
    m_host.window->close();
}

void MenuCommands::mnuCloseControlAfterTake_Click() {
    // The item is checkable, so the click has already inverted its check mark.
    std::unique_ptr<cSettings>& mclsSettings = *m_host.settings;
    // Without settings there is nothing to store the choice in, so only the check mark changes.
    if (!mclsSettings)
        return;
    mclsSettings->setCloseControlAfterTake(mnuCloseControlAfterTake->isChecked());
    QString name;
    bool success = false;
    mclsSettings->WriteSettings(name, success);
}

void MenuCommands::mnuEditSettings_Click() {
    // The desktop's editor takes the place of Notepad; edits count from "Reload Settings".
    OpenForOperator(ProfileFolder() + QStringLiteral("/Settings.ini"));
}

// Replaces the settings object as a whole instead of updating it. The old object is destroyed at
// the move, so a cSettings pointer taken earlier must be fetched again afterwards. The catalogue
// is rebuilt whether or not the file could be read.
void MenuCommands::mnuReloadSettings_Click() {
    std::unique_ptr<cSettings>& mclsSettings = *m_host.settings;
    SelectionController* selection = m_host.selection ? m_host.selection() : nullptr;
    // Copied before the replacement, as the old password is gone with the old object.
    const QString previousPassword = mclsSettings ? mclsSettings->Password() : QString();
    auto settings = std::make_unique<cSettings>();
    bool success = false;
    settings->ReadSettings(CurrentProfileName(), success);
    mclsSettings = std::move(settings);
    mnuCloseControlAfterTake->setChecked(mclsSettings->CloseControlAfterTake());
    // Only settings that were read soundly are written back; in the other case this command leaves
    // the operator's file alone, so it can still be corrected by hand.
    if (mclsSettings->FileSound()) {
        QString name;
        mclsSettings->WriteSettings(name, success);
        // An unlock made with the old password ends with it.
        if (selection && mclsSettings->Password() != previousPassword)
            selection->relock(QStringLiteral("the password was changed"));
    } else {
        operatorService().messageBox(mclsSettings->FileProblemMessage(), MsgIcon::Exclamation);
        // Here the relock does not depend on a comparison of passwords: after a failed read the
        // panel locks in any case.
        if (selection)
            selection->relock(QStringLiteral("the settings file could not be read"));
    }
    // The tiles shown stay until a tab is selected; the catalogue keeps their records alive.
    m_host.rebuildCatalogue();
}

void MenuCommands::mnuOpenFolder_Click() {
    OpenForOperator(ProfileFolder() + QLatin1Char('/'));
}

void MenuCommands::mnuAbout_Click() {
    // The dialog lives on the stack and exec returns only when it is closed, so it is gone before
    // its parent window can be.
    frmAbout about(m_host.window);
    about.exec();
}
