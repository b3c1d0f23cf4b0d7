#pragma once
// Salvos: "Take > Save Salvo…" keeps the routes that the marked destinations (or the whole group)
// report now under a name; "Take > Salvos…" lists them with a preview against what the stations
// report now, and recalls one in one take, renames or deletes it. The salvos are the profile's
// Salvos.json, read again before every change so that operators of one profile keep each
// other's salvos.
//
// A route is stored only from a report the station sent since its link came up; the salvo
// holds names (destination, source, group), never addresses or ports.

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>
#include <vector>

#include "mainwindow/selection.h"
#include "mainwindow/takereport.h"
#include "profile/salvofile.h"

class QAction;
class QLabel;
class QMainWindow;
class QMenu;
class QPushButton;
class QTableWidget;
class GroupView;
class TakeDesk;
class cEndpoint;
class uEndPoint;

struct SalvoDeskParts {
    QMainWindow* window = nullptr;
    GroupView* view = nullptr;
    SelectionController* selection = nullptr;
    TakeDesk* desk = nullptr; // its "Take" menu gains the two items
    std::function<TakeContext()> context;
    std::function<QString()> file; // Salvos.json of the profile
};

class SalvoWindow;

class SalvoDesk : public QObject {
    Q_OBJECT
public:
    explicit SalvoDesk(const SalvoDeskParts& parts, QObject* parent = nullptr);
    ~SalvoDesk() override;

    QAction* mnuSaveSalvo() const { return m_save; }
    QAction* mnuSalvos() const { return m_list; }
    // The list once it has been shown (it is hidden, not deleted, when closed), else null.
    SalvoWindow* salvoWindow() const { return m_window; }

    void saveSalvo();
    void showSalvos();

    // What a destination's station reports now, from reports since its link came up.
    struct Report {
        enum class Kind { Source, NoSource, Elsewhere, Unknown } kind = Kind::Unknown;
        const cEndpoint* source = nullptr; // the group's source it names
        QString text;
    };
    Report reportOf(const uEndPoint* tile) const;

    // A route of a salvo against the group shown.
    struct Row {
        enum class Action { Change, Unknown, Already, Skipped } action = Action::Skipped;
        QString destination;
        QString now;
        QString then;
        QString note; // "changes", "already there", "skipped: …"
        QPointer<uEndPoint> tile;
        int number = 0;
        const cEndpoint* source = nullptr;
    };
    std::vector<Row> preview(const Salvos::Salvo& salvo) const;
    // Recalls the salvo in one take; the note when nothing went out.
    void recall(const Salvos::Salvo& salvo);

    // The salvos as the file holds them now; a refused file: none, with the problem.
    Salvos::ReadResult load() const;
    // Each re-reads the file and applies the change to it. False (and said) when it failed.
    bool rename(const QString& group, const QString& name, const QString& newName);
    bool remove(const QString& group, const QString& name);

    QString currentGroup() const;
    bool canRecall(const Salvos::Salvo& salvo, QString* why) const;

signals:
    void salvosChanged();

private:
    void onTileCreated(uEndPoint* tile, bool isSource, int index);
    // The file as it is now, or false (and said) when it cannot be changed safely.
    bool loadForChange(Salvos::ReadResult& current, const QString& doing) const;
    bool store(const std::vector<Salvos::Salvo>& salvos, const QString& doing) const;
    QString validName(const QString& group, const QString& entered, const std::vector<Salvos::Salvo>& salvos,
                      QString* why) const;

    SalvoDeskParts m_p;
    QAction* m_save = nullptr;
    QAction* m_list = nullptr;
    QPointer<SalvoWindow> m_window;
};

// The list of salvos, the preview of the one chosen, and its buttons. Not modal: "Select Items"
// can be unlocked while it is open.
class SalvoWindow : public QDialog {
    Q_OBJECT
public:
    SalvoWindow(SalvoDesk* desk, QWidget* parent);

    QTableWidget* list() const { return m_salvos; }
    QTableWidget* previewTable() const { return m_preview; }
    QLabel* note() const { return m_note; }
    QPushButton* recallButton() const { return m_recall; }
    QPushButton* renameButton() const { return m_rename; }
    QPushButton* deleteButton() const { return m_delete; }

    // Reads the file again and lists it, keeping the chosen salvo where it still is.
    void reload();
    // Fills the preview and the buttons' state from what the stations report now.
    void refreshPreview();
    // The salvo chosen, or null.
    const Salvos::Salvo* chosen() const;
    void choose(int row);

    void recallChosen();
    void renameChosen();
    void deleteChosen();

private:
    SalvoDesk* m_desk;
    std::vector<Salvos::Salvo> m_entries;
    QString m_problem;
    QLabel* m_note = nullptr;
    QTableWidget* m_salvos = nullptr;
    QTableWidget* m_preview = nullptr;
    QPushButton* m_recall = nullptr;
    QPushButton* m_rename = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_close = nullptr;
    QTimer m_refresh;
};
