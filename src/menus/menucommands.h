#pragma once
// The menu bar and its commands: Exit, "Close control after Take", Edit Settings, Reload
// Settings, Open Settings Folder and About.

#include <QObject>
#include <functional>
#include <memory>

class QAction;
class QMenuBar;
class QWidget;
class SelectionController;
class cSettings;

// What the commands need from the main window. Nothing is owned.
struct MenuHost {
    QWidget* window = nullptr;                       // closed by Exit; owns the About box
    std::unique_ptr<cSettings>* settings = nullptr;  // the profile's settings; Reload replaces them
    std::function<SelectionController*()> selection; // relocked when the password changes
    std::function<bool()> rebuildCatalogue;
};

class MenuCommands : public QObject {
    Q_OBJECT
public:
    // Fills the menu bar and connects every item to its command.
    MenuCommands(QMenuBar* bar, const MenuHost& host, QObject* parent = nullptr);

    void mnuExit_Click();
    void mnuCloseControlAfterTake_Click();
    void mnuEditSettings_Click();
    void mnuReloadSettings_Click();
    void mnuOpenFolder_Click();
    void mnuAbout_Click();

    QAction* mnuExit = nullptr;
    QAction* mnuCloseControlAfterTake = nullptr;
    QAction* mnuEditSettings = nullptr;
    QAction* mnuReloadSettings = nullptr;
    QAction* mnuOpenFolder = nullptr;
    QAction* mnuAbout = nullptr;

private:
    MenuHost m_host;
};
