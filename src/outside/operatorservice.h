#pragma once
// The one seam for everything modal or external: message boxes, yes/no questions, the input
// dialog, both choosers, program starts and shell opens. The program installs the Qt implementation at
// start-up; tests install a scripted double. Nothing else calls QMessageBox or QProcess.

#include <QList>
#include <QString>
#include <QStringList>

class QObject;

enum class MsgIcon { None, Information, Exclamation, Warning, Critical, Question };

struct InputRequest {
    QString prompt;
    QString title;
    QString defaultText;
    int maxLength = 0;          // 0: no limit
    QString passwordChar;       // non-empty: masked with its first character
    bool modal = true;
    QObject* owner = nullptr;   // a QWidget, or none
};

struct ChooserEntry {
    QString name;     // returned when chosen
    QString title;    // shown
    QString location; // shown as detail
};

class OperatorService {
public:
    virtual ~OperatorService() = default;

    // A message box with an OK button and the application's title unless one is given.
    virtual void messageBox(const QString& text, MsgIcon icon, const QString& title = QString()) = 0;
    // A question with Yes and No, No the default: a stray Enter or Escape never says yes. The text
    // is shown plain; the application's title unless one is given. True only for Yes.
    virtual bool askYesNo(const QString& text, const QString& title, QObject* owner) = 0;
    // The one-line input dialog. Returns true when the operator cancelled; result is the text.
    virtual bool inputBox(const InputRequest& request, QString& result) = 0;
    // The profile chooser: existing profile names, the suggestion offered first. "" on cancel.
    virtual QString chooseProfile(const QStringList& existing, const QString& suggested) = 0;
    // The list chooser: returns the chosen entry's name, or "" when nothing was chosen.
    virtual QString chooseFromList(const QString& title, const QList<ChooserEntry>& entries,
                                   const QString& preselect, QObject* owner) = 0;
    // Starts a program with an argument list (never through a shell). False when it failed.
    virtual bool startProgram(const QString& program, const QStringList& arguments) = 0;
    // Opens a file, folder or URL with the desktop's handler. False when it failed.
    virtual bool openUrl(const QString& url) = 0;
};

// The installed service. Until one is installed, a headless one that writes each message to
// standard error and answers every question with a cancel (a yes/no question with No).
OperatorService& operatorService();
// Installs a service (not owned) and returns the previous one; nullptr restores the headless one.
OperatorService* setOperatorService(OperatorService* service);

// Application title used for message boxes.
QString applicationTitle();
