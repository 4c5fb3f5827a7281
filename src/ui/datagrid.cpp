/*
 * Shows a DataSet as a read-only table in which the selected row and the data set's current row
 * follow each other. GridModel relays the data set's changes to the view and answers its questions
 * from the grid's columns and callbacks, and RowColorDelegate paints the coloured rows. A row
 * chosen by the user goes back to the data set through currentChanged, while followDataSet brings
 * the data set's row to the view; m_syncing keeps the two from calling each other in a circle. Row
 * and title heights are fitted later from the event loop, and sort orders are prepared there in
 * small steps.
 */
#include "datagrid.h"

#include "colours.h"
#include "data/dataset.h"
#include "gridbehaviour.h"
#include "guard.h"
#include "skins.h"

#include <QEvent>
#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QPainter>
#include <QStyledItemDelegate>

namespace lantira {

// Shows the grid's columns of a DataSet, with titles, alignment and row colours.
class GridModel final : public QAbstractTableModel
{
public:
    explicit GridModel(DataGrid *grid)
        : QAbstractTableModel(grid)
        , m_grid(grid)
    {}

    // Swaps the data set inside one model reset, so views let go of their indexes before the row
    // count changes. The old connections are cut first; otherwise the former data set would go on
    // starting resets and row changes in this model. A null data set leaves the grid with its
    // columns and no rows.
    void setDataSet(DataSet *ds)
    {
        beginResetModel();
        for (const auto &c : std::as_const(m_connections))
            disconnect(c);
        m_connections.clear();
        m_ds = ds;
        if (ds) {
            // Each begin call needs its matching end call, and the begin call must come before the
            // data set changes, so both signals of a pair are relayed.
            m_connections << connect(ds, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
            m_connections << connect(ds, &QAbstractItemModel::modelReset, this, [this] { endResetModel(); });
            // Rows re-read by key come and go one by one: the view keeps its place and selection.
            m_connections << connect(ds, &QAbstractItemModel::rowsAboutToBeInserted, this,
                                     [this](const QModelIndex &, int first, int last) { beginInsertRows({}, first, last); });
            m_connections << connect(ds, &QAbstractItemModel::rowsInserted, this, [this] { endInsertRows(); });
            m_connections << connect(ds, &QAbstractItemModel::rowsAboutToBeRemoved, this,
                                     [this](const QModelIndex &, int first, int last) { beginRemoveRows({}, first, last); });
            m_connections << connect(ds, &QAbstractItemModel::rowsRemoved, this, [this] { endRemoveRows(); });
            // An empty range is not a change: views reject it.
            m_connections << connect(ds, &QAbstractItemModel::dataChanged, this,
                                     [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                                         // The change is widened to the full width of the row,
                                         // because the data set's column numbers are not the
                                         // grid's.
                                         if (rowCount() > 0 && columnCount() > 0)
                                             emit dataChanged(index(topLeft.row(), 0),
                                                              index(bottomRight.row(), columnCount() - 1));
                                     });
            // The signal names the new current row but not the one that lost the mark, so the
            // whole indicator column is refreshed.
            m_connections << connect(ds, &DataSet::currentRowChanged, this, [this](int) {
                if (rowCount() > 0)
                    emit headerDataChanged(Qt::Vertical, 0, rowCount() - 1);
            });
        }
        endResetModel();
    }

    // The grid has already replaced its columns when it calls this. The empty reset makes the view
    // ask again for the column count, titles and cells, and it also runs the grid's own reset
    // handlers, which restore the scroll position and restart the sort preparation.
    void columnsChanged()
    {
        beginResetModel();
        endResetModel();
    }

    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() || !m_ds ? 0 : m_ds->recordCount();
    }
    int columnCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_grid->columns().size());
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!m_ds || !index.isValid())
            return {};
        // index.column() counts the grid's columns, while c.column is the list's number for the
        // same column. The note callback and the data set take the list's number.
        const GridColumn &c = m_grid->columns().at(index.column());
        switch (role) {
        case Qt::DisplayRole:
            return shownText(c, index.row());
        case Qt::ToolTipRole: {
            QStringList lines;
            lines << shownText(c, index.row());
            lines << m_grid->cellNote(index.row(), c.column) << m_grid->rowState(index.row());
            // Empty parts are dropped, so a cell with the text "A", no note and the state
            // "Accepted" gives two lines, with no blank one between them.
            lines.removeAll(QString());
            return lines.isEmpty() ? QVariant() : QVariant(lines.join(QLatin1Char('\n')));
        }
        case Qt::AccessibleDescriptionRole: {
            QStringList notes{m_grid->cellNote(index.row(), c.column), m_grid->rowState(index.row())};
            notes.removeAll(QString());
            return notes.isEmpty() ? QVariant() : QVariant(notes.join(QStringLiteral(", ")));
        }
        case Qt::FontRole: {
            if (m_grid->cellNote(index.row(), c.column).isEmpty())
                return {};
            // Starting from the grid's font keeps the size the window has set; only the weight
            // differs in a noted cell.
            QFont bold = m_grid->font();
            bold.setBold(true);
            return bold;
        }
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(c.alignment);
        case Qt::BackgroundRole: {
            const QColor color = m_grid->rowColor(index.row());
            return color.isValid() ? QVariant(color) : QVariant();
        }
        case Qt::ForegroundRole: {
            // Darker where the row's colour leaves too little contrast (dark red on red).
            const QColor row = m_grid->rowColor(index.row());
            const QColor ground = row.isValid() ? row : m_grid->palette().color(QPalette::Base);
            // On a Red row dark red has a contrast of only about 2.5. Black stands out from red
            // more than white does, so the text is darkened to (55, 0, 0), which has about 4.52.
            if (!m_grid->cellNote(index.row(), c.column).isEmpty())
                return Colours::standingOut(Colours::DarkRed, ground, Colours::TextContrast);
            // Without a row colour nothing is returned, and the view's own palette colours the
            // text.
            return row.isValid() ? QVariant(Colours::standingOut(Qt::black, row, Colours::TextContrast)) : QVariant();
        }
        default:
            return {};
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal) {
            if (section < 0 || section >= m_grid->columns().size())
                return {};
            if (role == Qt::DisplayRole)
                return m_grid->columns().at(section).title;
            // Titles wider than their column wrap; the grid makes the title row tall enough.
            if (role == Qt::TextAlignmentRole)
                return int(Qt::AlignCenter) | int(Qt::TextWordWrap);
            return {};
        }
        // The indicator column marks the current row.
        if (role == Qt::DisplayRole)
            return m_ds && m_ds->currentRow() == section ? QStringLiteral("▶") : QString();
        return {};
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }

private:
    // The data set first turns the value into text, then the column's own function, if it has one,
    // reshapes it. Cells, tooltips and shownRows all get their text here, so an export matches the
    // screen. The caller must have checked that m_ds is set.
    QString shownText(const GridColumn &c, int row) const
    {
        const QString text = m_ds->displayText(c.column, m_ds->value(row, c.column));
        return c.shown ? c.shown(text) : text;
    }

    DataGrid *m_grid;
    DataSet *m_ds = nullptr;
    QList<QMetaObject::Connection> m_connections;
};

namespace {

// Paints a row's colour also when it is selected; the selection shows as lines above and below
// it, and while the grid has the focus as a frame of the focus colour round the whole row (the
// highlight colour hardly shows on red). The text of a coloured row stays dark, selected too: the
// highlight text colour is unreadable on lime.
class RowColorDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QVariant background = index.data(Qt::BackgroundRole);
        if (!background.isValid()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem opt(option);
        const bool selected = opt.state & QStyle::State_Selected;
        // Both flags are cleared in the copy, so the base class draws neither the highlight over
        // the row's colour nor a focus mark on a single cell. The selection was read before this
        // and is drawn afterwards, on top of the cell.
        opt.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
        painter->fillRect(opt.rect, background.value<QColor>());
        QStyledItemDelegate::paint(painter, opt, index);
        const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
        if (selected && view && view->hasFocus()) {
            paintFocusFrame(painter, opt.rect, index);
        } else if (selected) {
            painter->save();
            QPen pen(option.palette.color(QPalette::Highlight));
            pen.setWidth(2);
            painter->setPen(pen);
            // A pen 2 pixels wide also covers the pixel row above its line. The upper line is
            // moved down by one to stay inside the cell; the lower one already does.
            painter->drawLine(opt.rect.topLeft() + QPoint(0, 1), opt.rect.topRight() + QPoint(0, 1));
            painter->drawLine(opt.rect.bottomLeft(), opt.rect.bottomRight());
            painter->restore();
        }
    }

private:
    // The row's share of the frame: 2 pixels at its top and bottom, and at the sides of its
    // first and last shown cells.
    static void paintFocusFrame(QPainter *painter, const QRect &cell, const QModelIndex &index)
    {
        constexpr int Width = 2;
        const QColor focus = Skins::focusColour();
        painter->fillRect(QRect(cell.left(), cell.top(), cell.width(), Width), focus);
        // QRect::bottom() is the last pixel row inside the cell, hence the + 1: a cell with its
        // top at 100 and a height of 20 has its bottom at 119, and the strip fills 118 and 119.
        painter->fillRect(QRect(cell.left(), cell.bottom() - Width + 1, cell.width(), Width), focus);
        if (index.column() == 0)
            painter->fillRect(QRect(cell.left(), cell.top(), Width, cell.height()), focus);
        if (index.column() == index.model()->columnCount() - 1)
            painter->fillRect(QRect(cell.right() - Width + 1, cell.top(), Width, cell.height()), focus);
    }
};

} // namespace

DataGrid::DataGrid(QWidget *parent)
    : QTableView(parent)
    , m_model(new GridModel(this))
{
    // The model is set before the connections below are made. Qt calls slots in the order they
    // were connected, so the view has done its own part of a reset when the handlers here restore
    // the scroll position and the current row.
    setModel(m_model);
    setItemDelegate(new RowColorDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(true);
    setWordWrap(false);
    setTabKeyNavigation(false);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsMovable(false);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->setFixedWidth(14);
    verticalHeader()->setSectionsClickable(false);
    connect(this, &QAbstractItemView::clicked, this,
            [this](const QModelIndex &i) { emit cellClicked(i.row(), i.column()); });
    connect(this, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex &i) { emit rowDoubleClicked(i.row()); });
    // The header sends this signal only while its sections are clickable, so titleClicked stays
    // silent until setTitleSort turns clicking on.
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int section) { emit titleClicked(section, listColumnAt(section)); });
    // A re-reading keeps the rows where they were on screen; the current row is then brought
    // into view only when it is out of sight.
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        m_scrollBeforeReset = {horizontalScrollBar()->value(), verticalScrollBar()->value()};
    });
    m_sortPreparation = new QTimer(this);
    // A timer with interval 0 fires once the waiting events have been handled, so input gets its
    // turn between two steps.
    m_sortPreparation->setInterval(0);
    connect(m_sortPreparation, &QTimer::timeout, this, &DataGrid::prepareSortStep);
    // Rows read, added or removed start the making of orders over (the list's kept orders follow
    // on their own).
    connect(m_model, &QAbstractItemModel::modelReset, this, &DataGrid::startSortPreparation);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &DataGrid::startSortPreparation);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &DataGrid::startSortPreparation);
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        // The scroll bars must learn their new ranges first, or the saved positions would be cut
        // to the old ones.
        updateGeometries();
        horizontalScrollBar()->setValue(m_scrollBeforeReset.x());
        verticalScrollBar()->setValue(m_scrollBeforeReset.y());
        fitRows();
        showSortIndicator();
        if (m_dataSet)
            followDataSet(m_dataSet->currentRow());
    });
    // A wrapped text needs another height once its column is wider or narrower, and a row re-read
    // by key (added or changed elsewhere) its own.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this] { scheduleFit(); });
    connect(m_model, &QAbstractItemModel::rowsInserted, this, [this] { scheduleFit(); });
    connect(m_model, &QAbstractItemModel::dataChanged, this, [this] { scheduleFit(); });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { scheduleFit(); });
    // A font set on the header alone reaches the header and not the grid's changeEvent, so it is
    // watched here; the title height depends on it.
    horizontalHeader()->installEventFilter(this);
}

DataGrid::~DataGrid() = default;

QStringList DataGrid::shownTitles() const
{
    QStringList titles;
    for (int c = 0; c < m_model->columnCount(); ++c)
        if (!isColumnHidden(c))
            titles << m_model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    return titles;
}

// Reads the texts through the model and skips the same hidden columns as shownTitles, so the n-th
// text of a row belongs to the n-th title.
QList<QStringList> DataGrid::shownRows() const
{
    QList<QStringList> rows;
    for (int r = 0; r < m_model->rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < m_model->columnCount(); ++c)
            if (!isColumnHidden(c))
                row << m_model->data(m_model->index(r, c), Qt::DisplayRole).toString();
        rows << row;
    }
    return rows;
}

void DataGrid::setDataSet(DataSet *ds)
{
    if (m_dataSet)
        disconnect(m_dataSet, nullptr, this, nullptr);
    // m_dataSet is set before the model is switched, because the model's reset runs handlers that
    // read it. The model in turn must have the new rows before followDataSet is called, which
    // checks the row against the model's row count.
    m_dataSet = ds;
    m_model->setDataSet(ds);
    if (ds) {
        connect(ds, &DataSet::currentRowChanged, this, &DataGrid::followDataSet);
        followDataSet(ds->currentRow());
    }
    showSortIndicator();
    startSortPreparation();
}

// Keeps the visible columns only, so a column's place in the grid can differ from its place in the
// given list: of A, hidden B and C, the last becomes grid column 1. listColumnAt leads from the
// grid's column back to the list's.
void DataGrid::setColumns(const QVector<GridColumn> &columns)
{
    m_columns.clear();
    for (const GridColumn &c : columns)
        if (c.visible)
            m_columns << c;
    m_model->columnsChanged();
    // Widths can be set only after the reset, when the header has a section for each new column.
    for (int i = 0; i < m_columns.size(); ++i)
        setColumnWidth(i, m_columns[i].width);
    showSortIndicator();
    scheduleFit();
}

void DataGrid::setRowState(RowState rowState)
{
    // The answers are not stored: cells ask the callback each time they are drawn or described, so
    // a repaint is enough after a change.
    m_rowState = std::move(rowState);
    viewport()->update();
}

QString DataGrid::rowState(int row) const
{
    // The callback is asked only about rows the data set has; for others, or with no data set, the
    // state is empty.
    return m_rowState && m_dataSet && row >= 0 && row < m_dataSet->recordCount() ? m_rowState(row) : QString();
}

void DataGrid::setCellNote(CellNote cellNote)
{
    m_cellNote = std::move(cellNote);
    viewport()->update();
}

QString DataGrid::cellNote(int row, int listColumn) const
{
    return m_cellNote && m_dataSet && row >= 0 && row < m_dataSet->recordCount() ? m_cellNote(row, listColumn) : QString();
}

void DataGrid::showSortIndicator()
{
    QHeaderView *header = horizontalHeader();
    // The data set names its sort column by the list's number, which the loop turns into the
    // grid's. The result stays -1, and the arrow is hidden, when titles cannot be clicked, nothing
    // is sorted or the sorted column is not among the grid's.
    const int sorted = m_dataSet && header->sectionsClickable() ? m_dataSet->sortColumn() : -1;
    int column = -1;
    for (int i = 0; sorted >= 0 && i < m_columns.size(); ++i)
        if (m_columns[i].column == sorted)
            column = i;
    header->setSortIndicatorShown(column >= 0);
    header->setSortIndicator(column, m_dataSet ? m_dataSet->sortOrder() : Qt::AscendingOrder);
}

int DataGrid::listColumnAt(int column) const
{
    return column >= 0 && column < m_columns.size() ? m_columns[column].column : -1;
}

void DataGrid::setRowColor(RowColor rowColor)
{
    m_rowColor = std::move(rowColor);
    viewport()->update();
}

QColor DataGrid::rowColor(int row) const
{
    // Only an empty or missing data set is caught here; the caller gives a row that exists.
    if (!m_rowColor || !m_dataSet || m_dataSet->recordCount() <= 0)
        return {};
    return m_rowColor(row);
}

void DataGrid::setTitleSort(bool on)
{
    horizontalHeader()->setSectionsClickable(on);
    // The old connection is cut even when sorting is turned on again; with two of them one click
    // would toggle the order twice. Once cut, the handle tests false, which startSortPreparation
    // uses to tell whether titles sort.
    disconnect(m_titleSort);
    if (on)
        m_titleSort = connectCommand(this, &DataGrid::titleClicked, this, [this](int, int listColumn) {
            if (m_dataSet && listColumn >= 0)
                toggleTitleSort(*m_dataSet, listColumn);
        });
    showSortIndicator();
    startSortPreparation();
}

// Starts again from the first column, whatever was done before. The timer runs only while titles
// sort and the data set is open.
void DataGrid::startSortPreparation()
{
    m_preparedColumns = 0;
    if (m_titleSort && m_dataSet && m_dataSet->isOpen())
        m_sortPreparation->start();
    else
        m_sortPreparation->stop();
}

void DataGrid::prepareSortStep()
{
    // About five milliseconds of work between two looks at the user's input.
    constexpr int RowsPerStep = 4000;
    while (m_dataSet && m_preparedColumns < m_columns.size()) {
        // A false result leaves m_preparedColumns as it is, so the next tick goes on with the same
        // column. A true one moves on to the next column within this same step, and the timer
        // stops after the last.
        if (!m_dataSet->prepareSort(m_columns[m_preparedColumns].column, RowsPerStep))
            return;
        ++m_preparedColumns;
    }
    m_sortPreparation->stop();
}

void DataGrid::setWrapRows(bool on)
{
    m_wrapRows = on;
    setWordWrap(on);
    fitRows();
}

void DataGrid::fitRows()
{
    if (!m_wrapRows || !model())
        return;
    // Only the rows on screen and a screenful below are measured: measuring every row of a
    // long list would make each sort and resize take seconds. Others are measured as they scroll in.
    const int count = model()->rowCount();
    // With a viewport 600 pixels high the reach is 1200, or 30 rows of 40 pixels. The least height
    // of 1 lets a grid not laid out yet measure at least its first row.
    const int reach = 2 * std::max(viewport()->height(), 1);
    int y = 0;
    // rowAt gives -1 when no row lies at the top edge; the count then starts from row 0.
    for (int row = std::max(0, rowAt(0)); row < count && y < reach; ++row) {
        resizeRowToContents(row);
        y += rowHeight(row);
    }
}

void DataGrid::fitTitles()
{
    QHeaderView *header = horizontalHeader();
    const QFontMetrics metrics(header->font());
    const int line = metrics.height();
    int tallest = line;
    for (int i = 0; i < m_columns.size(); ++i) {
        const int width = header->sectionSize(i) - 8;
        // A hidden or squeezed column keeps its title on one line.
        if (header->isSectionHidden(i) || width < 4 * metrics.averageCharWidth())
            continue;
        const QRect needed =
            metrics.boundingRect(QRect(0, 0, width, 10 * line), Qt::AlignCenter | Qt::TextWordWrap, m_columns[i].title);
        // A title counts for three lines at most: with lines of 16 pixels, one that needs five
        // (80) counts as 48, and the header gets a least height of 56.
        tallest = std::max(tallest, std::min(needed.height(), 3 * line));
    }
    header->setMinimumHeight(tallest + 8);
}

void DataGrid::fitNow()
{
    // Cleared before the measuring, so that a size change caused by the fit itself can ask for
    // another one.
    m_fitPending = false;
    fitTitles();
    fitRows();
}

// On a row, the base class emits doubleClicked, which the constructor passes on as
// rowDoubleClicked. This adds the signal for empty space only, so one double click does not report
// twice. Without a data set the row is -1.
void DataGrid::mouseDoubleClickEvent(QMouseEvent *event)
{
    QTableView::mouseDoubleClickEvent(event);
    // Below the last row a double click still means the current row, as on a row.
    if (event->button() == Qt::LeftButton && !indexAt(event->position().toPoint()).isValid())
        emit rowDoubleClicked(m_dataSet ? m_dataSet->currentRow() : -1);
}

void DataGrid::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    // A taller grid shows rows not measured yet.
    scheduleFit();
}

void DataGrid::scheduleFit()
{
    // A splitter drag resizes columns many times in a row; measure once afterwards.
    if (m_fitPending)
        return;
    m_fitPending = true;
    // The queued call runs when control is back in the event loop, and Qt drops it if the grid is
    // destroyed before that.
    QMetaObject::invokeMethod(this, &DataGrid::fitNow, Qt::QueuedConnection);
}

bool DataGrid::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == horizontalHeader() && event->type() == QEvent::FontChange)
        scheduleFit();
    // The event is only noticed here; the base class decides as usual, so the header still gets
    // its font change.
    return QTableView::eventFilter(watched, event);
}

// Passes a row chosen in the view on to the data set. A move within the same row changes nothing
// there, and an invalid index is not passed on, so clearing the view's current cell leaves the
// data set's row alone. While m_syncing is set, a currentRowChanged that comes back makes
// followDataSet return at once.
void DataGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    if (!m_syncing && m_dataSet && current.isValid() && current.row() != m_dataSet->currentRow()) {
        m_syncing = true;
        m_dataSet->setCurrentRow(current.row());
        m_syncing = false;
    }
}

void DataGrid::changeEvent(QEvent *event)
{
    QTableView::changeEvent(event);
    // Rows take the height of the grid's text, also when the window sets its font late.
    if (event->type() == QEvent::FontChange) {
        // The same sum as in the constructor; the two must stay alike, or rows would change their
        // spacing with the first font change.
        verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
        scheduleFit();
    }
}

// Brings the data set's current row to the view, the opposite way to currentChanged. m_syncing is
// held throughout, since setCurrentIndex calls currentChanged, which would otherwise write the row
// back. A row outside the model, such as -1 for none, clears the selection.
void DataGrid::followDataSet(int row)
{
    if (m_syncing)
        return;
    m_syncing = true;
    if (row >= 0 && row < m_model->rowCount()) {
        // The user's column is kept when the row moves; with no current cell the column is -1 and
        // becomes 0.
        const int column = std::max(0, currentIndex().column());
        setCurrentIndex(m_model->index(row, column));
        selectRow(row);
    } else {
        clearSelection();
        setCurrentIndex({});
    }
    m_syncing = false;
    viewport()->update();
}

} // namespace lantira
