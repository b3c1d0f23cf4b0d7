#pragma once
// "Take History": the takes of the history files, newest first, one row per take with the
// outcome of each destination, filterable by text. The files are indexed in slices so the window
// shows and answers at once; only the rows on show are read and kept (with a small cache), so a
// history of gigabytes takes an index of 16 bytes a take. Damaged lines are skipped and counted.

#include <QAbstractTableModel>
#include <QCache>
#include <QDialog>
#include <QTimer>
#include <memory>
#include <vector>

#include "general/takehistory.h"

class QLabel;
class QLineEdit;
class QTableView;

class TakeHistoryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Time, Kind, Operator, Host, Profile, Group, Source, Destinations, ColumnCount };
    static constexpr int kSearchRole = Qt::UserRole + 1;
    static constexpr int kCachedRows = 1000;

    explicit TakeHistoryModel(TakeHistory::Index* index, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Shows the takes the index has gathered since the last call (those that pass the filter
    // once it has looked at them).
    void indexGrew();
    // Only takes whose text holds this (letter case ignored); "" shows all.
    void setFilterText(const QString& text);
    bool filtering() const { return !m_text.isEmpty(); }
    // Looks at up to `budget` more takes for the filter; false once every take indexed is seen.
    bool filterStep(int budget);
    bool filterDone() const { return !filtering() || m_scanned >= m_index->size(); }
    // Takes indexed, whatever the filter.
    qsizetype total() const { return m_index->size(); }
    // The take shown at a row (read from its file).
    TakeHistory::Take takeAt(int row) const;

    // "North FM: confirmed (before: Studio A)" for each destination.
    static QString destinationsText(const TakeHistory::Take& take);

private:
    struct Row {
        TakeHistory::Take take;
        QString destinations;
        QString search; // every column, folded to lower case
    };
    static Row rowOf(TakeHistory::Take take);
    qsizetype indexRow(int row) const;
    const Row* rowAt(int row) const;

    TakeHistory::Index* m_index;
    qsizetype m_shown = 0;          // unfiltered: index rows shown
    QString m_text;                 // the filter, folded
    std::vector<quint32> m_matches; // filtered: index rows that pass
    qsizetype m_scanned = 0;        // filtered: index rows looked at
    mutable QCache<qsizetype, Row> m_cache{kCachedRows};
};

class TakeHistoryViewer : public QDialog {
    Q_OBJECT
public:
    // Reads the files given, oldest first (by default the current and the previous month).
    explicit TakeHistoryViewer(const QStringList& files, QWidget* parent = nullptr);
    ~TakeHistoryViewer() override;

    static constexpr int kLinesPerSlice = 200;
    static constexpr int kSliceMs = 15;

    // Every file indexed (the filter may still be looking).
    bool loaded() const { return m_index->done(); }
    // Indexed and filtered.
    bool settled() const { return m_index->done() && m_model->filterDone(); }
    int damagedLines() const { return m_index->damagedLines(); }
    TakeHistoryModel* model() const { return m_model; }
    QTableView* table() const { return m_table; }
    QLineEdit* filterEdit() const { return m_filterEdit; }
    QLabel* note() const { return m_note; }

private:
    void readSlice();
    void updateNote();

    std::unique_ptr<TakeHistory::Index> m_index;
    TakeHistoryModel* m_model = nullptr;
    QTableView* m_table = nullptr;
    QLineEdit* m_filterEdit = nullptr;
    QLabel* m_note = nullptr;
    QTimer m_slices;
    int m_files = 0;
};
