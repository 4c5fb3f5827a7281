/*
 * Shows the journal of one event in a grid and lets the person take out the list, or the order
 * that the current row replaced. The constructor builds the controls around a journal that is
 * still closed; openForEvent() then fills it and can be called again for another event. The
 * journal's signals lead to updateCommands(), which switches the order commands by the current
 * row. Export and printing read the grid, while saving and opening an order go through the
 * journal.
 */
#include "historywindow.h"

#include "controlsfont.h"
#include "datagrid.h"
#include "documenttransfer.h"
#include "filedialogs.h"
#include "guard.h"
#include "listoutput.h"
#include "liverefresh.h"
#include "windowparts.h"

#include "data/dates.h"
#include "data/lists.h"

#include <QAction>
#include <QDateTime>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace lantira {

namespace {

// The stored moment (yyyy-MM-dd HH:mm:ss) as people read it; sorting keeps to the stored text.
QString momentText(const QString &stored)
{
    // Text that does not parse in the storage format is shown as stored, so an odd value stays
    // visible in the grid instead of turning blank.
    const QDateTime moment = QDateTime::fromString(stored, dates::StorageFormat);
    return moment.isValid() ? moment.toString(HistoryWindow::MomentFormat) : stored;
}

} // namespace

HistoryWindow::HistoryWindow(Database &db, QWidget *parent)
    : QDialog(parent, ToolWindowFlags)
    , m_db(db)
{
    setObjectName(objectNames::history::Window);
    setWindowTitle(Caption);

    m_journal = new JournalList(db, this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 5, 5, 5);
    m_eventName = new QLabel(this);
    m_eventName->setObjectName(objectNames::history::EventName);
    m_eventName->setWordWrap(true);
    layout->addWidget(m_eventName);

    m_grid = new DataGrid(this);
    m_grid->setObjectName(objectNames::history::Grid);
    m_grid->setAccessibleName(QStringLiteral("История проверки отчетов"));
    m_grid->setDataSet(m_journal);
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
    m_grid->setColumns({
        {JournalList::When, QStringLiteral("Дата и время"), 150, Qt::AlignCenter, true, momentText},
        {JournalList::Person, QStringLiteral("Кто"), 170, left},
        {JournalList::TaskText, QStringLiteral("Задача"), 230, left},
        {JournalList::Version, QStringLiteral("№ отчета"), 70, Qt::AlignCenter},
        {JournalList::Change, QStringLiteral("Изменение"), 190, left},
        {JournalList::Note, QStringLiteral("Причина или комментарий"), 320, left},
    });
    setBoldTitles(m_grid);
    m_grid->setTitleSort(true);
    m_grid->setWrapRows(true);
    layout->addWidget(m_grid, 1);

    m_saveButton = new QPushButton(SaveOrderCaption, this);
    m_saveButton->setObjectName(objectNames::history::SaveOrderButton);
    m_saveButton->setAccessibleName(QStringLiteral("Сохранить замененный приказ"));
    m_openButton = new QPushButton(OpenOrderCaption, this);
    m_openButton->setObjectName(objectNames::history::OpenOrderButton);
    m_openButton->setAccessibleName(QStringLiteral("Открыть замененный приказ"));
    auto *orderRow = new QHBoxLayout;
    orderRow->setContentsMargins(0, 4, 0, 0);
    for (QPushButton *b : {m_saveButton, m_openButton}) {
        b->setToolTip(ReplacedOrderHint);
        orderRow->addWidget(b);
    }
    orderRow->addStretch();
    layout->addLayout(orderRow);
    connectCommand(m_saveButton, &QPushButton::clicked, this, [this] { saveReplacedOrder(); });
    connectCommand(m_openButton, &QPushButton::clicked, this, [this] { openReplacedOrder(); });

    m_popup = new QMenu(this);
    m_popup->setObjectName(objectNames::history::Menu);
    m_saveAction = m_popup->addAction(SaveOrderCaption);
    m_saveAction->setObjectName(objectNames::history::SaveOrderItem);
    m_saveAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    m_saveAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // A shortcut is matched through the widgets its action was added to. In the popup menu alone
    // Ctrl+S would not work while the menu is closed, so the window gets the action too.
    addAction(m_saveAction);
    m_openAction = m_popup->addAction(OpenOrderCaption);
    m_openAction->setObjectName(objectNames::history::OpenOrderItem);
    connectCommand(m_saveAction, &QAction::triggered, this, [this] { saveReplacedOrder(); });
    connectCommand(m_openAction, &QAction::triggered, this, [this] { openReplacedOrder(); });
    m_popup->addSeparator();
    addListOutputItems(*m_popup, this, [this] { exportJournal(); }, [this] { printJournal(); });
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    // The grid is a scroll area, so the position arrives in viewport coordinates; mapping it from
    // the grid itself would shift the menu by the headers.
    connect(m_grid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { m_popup->popup(m_grid->viewport()->mapToGlobal(pos)); });

    setControlsFont(this, 11);
    setControlsFont(m_eventName, 16);
    setControlsFont(m_grid->horizontalHeader(), 13);
    setControlsFont(m_saveButton, 13);
    setControlsFont(m_openButton, 13);
    m_saveDialog = FileDialogSlot(this, objectNames::history::SaveDialog, prepareSaveDialog);
    // No test for unsaved input is passed, so this window does not hold back the change watcher.
    // F5 works because the shortcut is on by default.
    ListRefresher::install(this, {m_journal});
    // Only a row that keeps a replaced order offers it.
    connect(m_journal, &DataSet::currentRowChanged, this, &HistoryWindow::updateCommands);
    // The current row can get other contents while its position stays the same, so the commands
    // are also checked after a reset, a data change and a removal.
    connect(m_journal, &QAbstractItemModel::modelReset, this, &HistoryWindow::updateCommands);
    connect(m_journal, &QAbstractItemModel::dataChanged, this, &HistoryWindow::updateCommands);
    connect(m_journal, &QAbstractItemModel::rowsRemoved, this, &HistoryWindow::updateCommands);
    clearDefaultButtons(this);
    fitToScreen(this, QSize(1150 + 10, 460 + 10));
    // The journal is not open yet; this gives the commands their state before the first signal.
    updateCommands();
}

void HistoryWindow::updateCommands()
{
    // One answer serves the buttons and the menu items alike. Disabling m_saveAction also turns
    // off its Ctrl+S.
    const bool document = m_journal->hasDocument();
    for (QWidget *b : {static_cast<QWidget *>(m_saveButton), static_cast<QWidget *>(m_openButton)})
        b->setEnabled(document);
    m_saveAction->setEnabled(document);
    m_openAction->setEnabled(document);
}

void HistoryWindow::saveReplacedOrder()
{
    // This method is public and can be called while the commands are disabled, so the row is
    // tested again.
    if (!m_journal->hasDocument())
        return;
    saveDocumentAs(this, m_db, {m_journal, DocumentSlot::ReplacedOrder, JournalList::Key, JournalList::OldValue},
                   *m_saveDialog);
}

void HistoryWindow::openReplacedOrder()
{
    if (!m_journal->hasDocument())
        return;
    // The document is described by the same values as in saveReplacedOrder(); keep the two in
    // step.
    openDocument(this, m_db, {m_journal, DocumentSlot::ReplacedOrder, JournalList::Key, JournalList::OldValue});
}

void HistoryWindow::openForEvent(const QVariant &event, const QString &eventName)
{
    m_eventName->setText(eventName);
    m_eventName->setAccessibleName(eventName);
    // The event is changed while the journal is closed, and open() then reads the rows of the new
    // one.
    m_journal->close();
    m_journal->setEvent(event);
    m_journal->open();
    updateCommands();
}

void HistoryWindow::exportJournal()
{
    // Created at the first export and kept for the later ones.
    if (!m_csvDialog)
        m_csvDialog = createCsvSaveDialog(this);
    exportGridToCsv(this, *m_grid, *m_csvDialog, QStringLiteral("История мероприятия.csv"));
}

void HistoryWindow::printJournal()
{
    // Both values go into one arg() call, which fills the places in a single pass, so a %1 inside
    // an event's name prints as typed.
    printGrid(this, *m_grid, QStringLiteral("%1 «%2»").arg(Caption, m_eventName->text()));
}

} // namespace lantira
