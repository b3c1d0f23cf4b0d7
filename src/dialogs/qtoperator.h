#pragma once
// The real operator: Qt dialogs, program starts and desktop opens.

#include <QDialog>
#include <QList>
#include <QUrl>
#include <functional>

#include "outside/operatorservice.h"

class QLineEdit;
class QListWidget;
class QTreeWidget;
class QDialogButtonBox;

class QtOperatorService : public OperatorService {
public:
    void messageBox(const QString& text, MsgIcon icon, const QString& title = QString()) override;
    bool askYesNo(const QString& text, const QString& title, QObject* owner) override;
    bool inputBox(const InputRequest& request, QString& result) override;
    QString chooseProfile(const QStringList& existing, const QString& suggested) override;
    QString chooseFromList(const QString& title, const QList<ChooserEntry>& entries, const QString& preselect,
                           QObject* owner) override;
    bool startProgram(const QString& program, const QStringList& arguments) override;
    // Hands the target to the desktop's opener (xdg-open where there is one). False when it
    // cannot be started; an opener that ends with a failure later calls the failure handler.
    bool openUrl(const QString& url) override;
    void setOpenFailureHandler(std::function<void(const QString&)> handler) {
        m_openFailed = std::move(handler);
    }

    // What openUrl hands to the desktop: an existing or absolute path becomes a file URL.
    static QUrl urlFor(const QString& text);

private:
    std::function<void(const QString&)> m_openFailed;
};

// The profile chooser dialog: existing profiles (the suggestion first and preselected) and an
// editable name.
class ProfileChooserDialog : public QDialog {
    Q_OBJECT
public:
    ProfileChooserDialog(const QStringList& existing, const QString& suggested, QWidget* parent = nullptr);
    QString chosenName() const;
    QListWidget* list() const { return m_list; }
    QLineEdit* nameEdit() const { return m_name; }

private:
    QListWidget* m_list;
    QLineEdit* m_name;
};

// The list chooser dialog: entries with title and location, one preselected.
class ListChooserDialog : public QDialog {
    Q_OBJECT
public:
    ListChooserDialog(const QString& title, const QList<ChooserEntry>& entries, const QString& preselect,
                      QWidget* parent = nullptr);
    QString chosenName() const;
    QTreeWidget* list() const { return m_list; }

private:
    QTreeWidget* m_list;
    QList<ChooserEntry> m_entries;
};
