#pragma once

#include <QColor>
#include <QPoint>
#include <QTableView>
#include <QTimer>
#include <QVector>

#include <functional>

namespace lantira {

class DataSet;
class GridModel;

struct GridColumn
{
    // The list's column: an enumerator of its typed list's Column.
    int column = -1;
    QString title;
    int width = 100;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    bool visible = true;
    // What the cell shows of the list's text (its first line, another form of a date), in the
    // grid, its tooltip, export and print. None: the text as it is.
    std::function<QString(const QString &text)> shown = {};
};

// A read-only, whole-row data grid over a DataSet: its selection is the data set's current row.
class DataGrid : public QTableView
{
    Q_OBJECT

public:
    explicit DataGrid(QWidget *parent = nullptr);
    ~DataGrid() override;

    void setDataSet(DataSet *dataSet);
    DataSet *dataSet() const { return m_dataSet; }

    // Columns declared not visible are left out: a screen reader would read them as empty columns.
    void setColumns(const QVector<GridColumn> &columns);
    const QVector<GridColumn> &columns() const { return m_columns; }
    // The list's column shown in the grid's column `column`; -1 when none.
    int listColumnAt(int column) const;

    // Background of a whole row (selected or not); an invalid colour keeps the default.
    using RowColor = std::function<QColor(int row)>;
    void setRowColor(RowColor rowColor);
    QColor rowColor(int row) const;

    // A row's state in words (a report's status), for those who cannot tell its colour: it is
    // added to every cell's tooltip and is the row's accessible description. Empty: none.
    using RowState = std::function<QString(int row)>;
    void setRowState(RowState rowState);
    QString rowState(int row) const;

    // A note on one cell ("Срок истёк"): a noted cell is bold and dark red, and the note is in its
    // tooltip and accessible description. Empty: no note.
    using CellNote = std::function<QString(int row, int listColumn)>;
    void setCellNote(CellNote cellNote);
    QString cellNote(int row, int listColumn) const;

    // Title clicks sort the data set through toggleTitleSort; the sorted column's title shows
    // the direction.
    void setTitleSort(bool on);

    // Long texts wrap and rows grow to fit them.
    void setWrapRows(bool on);

    // What the grid shows, for export and printing: the titles of the shown columns, and the
    // texts of every row in the order shown (the data set's current filter and sort).
    QStringList shownTitles() const;
    QList<QStringList> shownRows() const;

signals:
    void titleClicked(int column, int listColumn);
    // Mouse only: keyboard movement changes the current row but does not click.
    void cellClicked(int row, int column);
    // A double click on a row, or on the empty space below the rows (then for the current row).
    void rowDoubleClicked(int row);

protected:
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void followDataSet(int row);
    void fitRows();
    void fitTitles();
    void fitNow();
    void scheduleFit();
    void showSortIndicator();
    // While titles sort, the orders of the shown columns are made in idle time, a few thousand
    // rows a step, so that the first click on a title sorts nothing.
    void startSortPreparation();
    void prepareSortStep();

    DataSet *m_dataSet = nullptr;
    GridModel *m_model = nullptr;
    QVector<GridColumn> m_columns;
    RowColor m_rowColor;
    RowState m_rowState;
    CellNote m_cellNote;
    bool m_syncing = false;
    bool m_wrapRows = false;
    bool m_fitPending = false;
    QPoint m_scrollBeforeReset;
    QMetaObject::Connection m_titleSort;
    QTimer *m_sortPreparation = nullptr;
    int m_preparedColumns = 0;
};

} // namespace lantira
