/*
 * Shows the journal of one event in a sortable grid and lets it be exported or printed. The
 * constructor joins the journal list, the grid and the popup menu once; openForEvent then fills
 * them and can be called again for another event. Export and printing both read the grid rather
 * than the journal, and the printed caption takes the event's name from the heading label, so
 * openForEvent has to come first.
 */
#include "historywindow.h"

#include "controlsfont.h"
#include "datagrid.h"
#include "guard.h"
#include "listoutput.h"
#include "liverefresh.h"
#include "windowparts.h"

#include "data/dates.h"
#include "data/lists.h"

#include <QDateTime>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

namespace lantira {

namespace {

// The stored moment (yyyy-MM-dd HH:mm:ss) as people read it; sorting keeps to the stored text.
QString momentText(const QString &stored)
{
    const QDateTime moment = QDateTime::fromString(stored, dates::StorageFormat);
    // 2024-03-05 14:07:09 is shown as 05.03.2024 14:07:09; text that does not parse is shown as
    // stored rather than left blank.
    return moment.isValid() ? moment.toString(HistoryWindow::MomentFormat) : stored;
}

} // namespace

HistoryWindow::HistoryWindow(Database &db, QWidget *parent)
    : QDialog(parent, ToolWindowFlags)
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

    m_popup = new QMenu(this);
    m_popup->setObjectName(objectNames::history::Menu);
    QAction *exportCsv = m_popup->addAction(ExportCsvCaption);
    exportCsv->setObjectName(QStringLiteral("ExportCsv"));
    QAction *print = m_popup->addAction(PrintCaption);
    print->setObjectName(QStringLiteral("PrintList"));
    // Through connectCommand an exception from the export or the printing ends in a message box
    // instead of passing into Qt's event loop.
    connectCommand(exportCsv, &QAction::triggered, this, [this] { exportJournal(); });
    connectCommand(print, &QAction::triggered, this, [this] { printJournal(); });
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    // A scroll area reports this position in the coordinates of its viewport, so mapping it from
    // the grid itself would shift the menu by the size of the headers.
    connect(m_grid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { m_popup->popup(m_grid->viewport()->mapToGlobal(pos)); });

    // The window's general size is set first, so the sizes for the heading and the column titles
    // have the last word.
    setControlsFont(this, 11);
    setControlsFont(m_eventName, 16);
    setControlsFont(m_grid->horizontalHeader(), 13);
    // No unsaved-input check is passed, so this window never holds back a re-reading on that
    // ground; F5 is on by default.
    ListRefresher::install(this, {m_journal});
    clearDefaultButtons(this);
    resize(1150 + 10, 460 + 10);
}

void HistoryWindow::openForEvent(const QVariant &event, const QString &eventName)
{
    m_eventName->setText(eventName);
    m_eventName->setAccessibleName(eventName);
    // The list is closed while its event changes, and opening it reads the rows of the new one.
    m_journal->close();
    m_journal->setEvent(event);
    m_journal->open();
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
    printGrid(this, *m_grid, QStringLiteral("%1 «%2»").arg(Caption, m_eventName->text()));
}

} // namespace lantira
