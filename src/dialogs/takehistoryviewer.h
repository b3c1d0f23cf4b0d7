#pragma once
// "Take History": the takes of the history files, newest first, one row per take with the
// outcome of each destination, filterable by text. Large files are read in slices so the window
// shows and answers at once; damaged lines are skipped and counted.

#include <QAbstractTableModel>
#include <QDialog>
#include <QSortFilterProxyModel>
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

    using QAbstractTableModel::QAbstractTableModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void append(std::vector<TakeHistory::Take>& takes);
    const TakeHistory::Take& takeAt(int row) const { return m_rows[size_t(row)].take; }

    // "North FM: confirmed (before: Studio A)" for each destination.
    static QString destinationsText(const TakeHistory::Take& take);

private:
    struct Row {
        TakeHistory::Take take;
        QString destinations;
        QString search; // every column, folded to lower case
    };
    std::vector<Row> m_rows;
};

class TakeHistoryFilter : public QSortFilterProxyModel {
    Q_OBJECT
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    void setText(const QString& text);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    QString m_text;
};

class TakeHistoryViewer : public QDialog {
    Q_OBJECT
public:
    // Reads the files given, oldest first (by default the current and the previous month).
    explicit TakeHistoryViewer(const QStringList& files, QWidget* parent = nullptr);
    ~TakeHistoryViewer() override;

    static constexpr int kLinesPerSlice = 200;
    static constexpr int kSliceMs = 15;

    bool loaded() const { return !m_reader; }
    int damagedLines() const { return m_damaged; }
    TakeHistoryModel* model() const { return m_model; }
    TakeHistoryFilter* filter() const { return m_filter; }
    QTableView* table() const { return m_table; }
    QLineEdit* filterEdit() const { return m_filterEdit; }
    QLabel* note() const { return m_note; }

private:
    void readSlice();
    void updateNote();

    std::unique_ptr<TakeHistory::Reader> m_reader;
    TakeHistoryModel* m_model = nullptr;
    TakeHistoryFilter* m_filter = nullptr;
    QTableView* m_table = nullptr;
    QLineEdit* m_filterEdit = nullptr;
    QLabel* m_note = nullptr;
    QTimer m_slices;
    int m_damaged = 0;
    int m_files = 0;
};
