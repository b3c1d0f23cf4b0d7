// The menu commands of the main window.
#include <QAction>

#include "profile/appvalues.h"
#include "app/frmmain.h"
#include "profile/settings.h"
#include "dialogs/about.h"
#include "mainwindow/selection.h"
#include "outside/operatorservice.h"

void frmMain::connectMenus() {
    connect(mnuExit, &QAction::triggered, this, &frmMain::mnuExit_Click);
    connect(mnuCloseControlAfterTake, &QAction::triggered, this, &frmMain::mnuCloseControlAfterTake_Click);
    connect(mnuEditSettings, &QAction::triggered, this, &frmMain::mnuEditSettings_Click);
    connect(mnuReloadSettings, &QAction::triggered, this, &frmMain::mnuReloadSettings_Click);
    connect(mnuOpenFolder, &QAction::triggered, this, &frmMain::mnuOpenFolder_Click);
    connect(mnuAbout, &QAction::triggered, this, &frmMain::mnuAbout_Click);
}

void frmMain::mnuExit_Click() {
    close();
}

void frmMain::mnuCloseControlAfterTake_Click() {
    // The item is checkable, so the click has already inverted its check mark.
    if (!mclsSettings)
        return;
    mclsSettings->setCloseControlAfterTake(mnuCloseControlAfterTake->isChecked());
    QString name;
    bool success = false;
    mclsSettings->WriteSettings(name, success);
}

void frmMain::mnuEditSettings_Click() {
    // The desktop's editor takes the place of Notepad; edits count from "Reload Settings".
    operatorService().openUrl(ProfileFolder() + QStringLiteral("/Settings.ini"));
}

void frmMain::mnuReloadSettings_Click() {
    const QString previousPassword = mclsSettings ? mclsSettings->Password() : QString();
    auto settings = std::make_unique<cSettings>();
    bool success = false;
    settings->ReadSettings(CurrentProfileName(), success);
    mclsSettings = std::move(settings);
    mnuCloseControlAfterTake->setChecked(mclsSettings->CloseControlAfterTake());
    if (mclsSettings->FileSound()) {
        QString name;
        mclsSettings->WriteSettings(name, success);
        // An unlock made with the old password ends with it.
        if (selection && mclsSettings->Password() != previousPassword)
            selection->relock(QStringLiteral("the password was changed"));
    } else {
        operatorService().messageBox(mclsSettings->FileProblemMessage(), MsgIcon::Exclamation);
        if (selection)
            selection->relock(QStringLiteral("the settings file could not be read"));
    }
    // The tiles shown stay until a tab is selected; the catalogue keeps their records alive.
    BuildGroupCatalogue();
}

void frmMain::mnuOpenFolder_Click() {
    operatorService().openUrl(ProfileFolder() + QLatin1Char('/'));
}

void frmMain::mnuAbout_Click() {
    frmAbout about(this);
    about.exec();
}
