/*
 * Shows one person's deleted events and lets them be restored or erased for good. openBin() loads
 * the list for the person in the session; from then on the list's own signals keep the commands
 * and the size note in step with its rows. Both commands take the same path: currentBinnedEvent()
 * checks that the event is still in the bin, the events functions change the database, and
 * rereadEvent() brings this list and the main events list up to date. That last step also runs
 * when a change is refused, so the lists show what is stored.
 */
#include "binwindow.h"

#include "controlsfont.h"
#include "datagrid.h"
#include "guard.h"
#include "listoutput.h"
#include "liverefresh.h"
#include "messages.h"
#include "windowparts.h"

#include "data/datamodule.h"
#include "data/dates.h"
#include "data/error.h"
#include "data/events.h"
#include "data/files.h"
#include "data/lists.h"
#include "data/session.h"

#include <QAction>
#include <QDateTime>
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
    // For example, "2024-03-05 14:07:09" is shown as "05.03.2024 14:07".
    const QDateTime moment = QDateTime::fromString(stored, dates::StorageFormat);
    // A text that does not parse, an empty one included, is shown as it is stored instead of as a
    // blank or a wrong date.
    return moment.isValid() ? moment.toString(BinWindow::MomentFormat) : stored;
}

// Shapes the byte count of one row for its column, with the same files::sizeText() as the total
// under the grid. A text that is no number converts to 0.
QString sizeOf(const QString &bytes)
{
    return files::sizeText(bytes.toLongLong());
}

} // namespace

// Builds the window without reading the bin; openBin() does that. The data module and the session
// are kept by reference, so both must outlive the window.
BinWindow::BinWindow(DataModule &dm, const Session &session, QWidget *parent)
    : QDialog(parent, ToolWindowFlags)
    , m_dm(dm)
    , m_session(session)
{
    setObjectName(objectNames::bin::Window);
    setWindowTitle(Caption);
    setAccessibleName(QStringLiteral("Корзина удалённых мероприятий"));

    m_bin = new BinList(dm.db(), this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 5, 5, 5);

    m_grid = new DataGrid(this);
    m_grid->setObjectName(objectNames::bin::Grid);
    m_grid->setAccessibleName(QStringLiteral("Удалённые мероприятия"));
    m_grid->setDataSet(m_bin);
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
    m_grid->setColumns({
        {BinList::Name, QStringLiteral("Мероприятие"), 280, left},
        {BinList::Section, QStringLiteral("Направление"), 160, left},
        {BinList::PlannedDate, QStringLiteral("Срок исполнения по плану"), 130, Qt::AlignCenter},
        {BinList::DeletedAt, QStringLiteral("Удалено"), 130, Qt::AlignCenter, true, momentText},
        {BinList::DeletedBy, QStringLiteral("Кто удалил"), 160, left},
        {BinList::Tasks, QStringLiteral("Задач"), 60, Qt::AlignCenter},
        {BinList::Reports, QStringLiteral("Отчетов"), 70, Qt::AlignCenter},
        {BinList::DocumentBytes, QStringLiteral("Документы"), 100, Qt::AlignRight | Qt::AlignVCenter, true, sizeOf},
    });
    setBoldTitles(m_grid);
    m_grid->setTitleSort(true);
    m_grid->setWrapRows(true);

    // Has to stand between the grid and the button row: it attaches the Delete action to the grid
    // and creates the buttons that the row takes next.
    buildCommands();
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 4);
    buttons->addWidget(m_restoreButton);
    buttons->addWidget(m_eraseButton);
    buttons->addStretch();
    layout->addLayout(buttons);
    layout->addWidget(m_grid, 1);
    // Tab follows the window: the buttons stand above the grid.
    setTabOrder(m_eraseButton, m_grid);

    m_documents = new QLabel(this);
    m_documents->setObjectName(objectNames::bin::DocumentsNote);
    m_keptFor = new QLabel(this);
    m_keptFor->setObjectName(objectNames::bin::KeptForNote);
    m_keptFor->setWordWrap(true);
    layout->addWidget(m_documents);
    layout->addWidget(m_keptFor);

    setControlsFont(this, 11);
    setControlsFont(m_grid->horizontalHeader(), 13);
    for (QWidget *w : {static_cast<QWidget *>(m_restoreButton), static_cast<QWidget *>(m_eraseButton),
                       static_cast<QWidget *>(m_documents), static_cast<QWidget *>(m_keptFor)})
        setControlsFont(w, 13);

    ListRefresher::install(this, {m_bin});
    // Moving to another row changes what the commands apply to but not the total size, so this
    // signal updates the commands alone.
    connect(m_bin, &DataSet::currentRowChanged, this, &BinWindow::updateCommands);
    // The commands and the documents' size follow every re-reading, whole or row by row.
    const auto follow = [this] {
        updateCommands();
        showDocumentsSize();
    };
    // A whole re-reading arrives as a reset, a row-by-row one as the three signals after it.
    // Because of these connections restoreEvent() and eraseEvent() need not update the buttons or
    // the size note themselves.
    connect(m_bin, &QAbstractItemModel::modelReset, this, follow);
    connect(m_bin, &QAbstractItemModel::rowsInserted, this, follow);
    connect(m_bin, &QAbstractItemModel::rowsRemoved, this, follow);
    connect(m_bin, &QAbstractItemModel::dataChanged, this, follow);
    // Enter on a row restores nothing: every command is a button, a menu item or its own key.
    clearDefaultButtons(this);
    fitToScreen(this, QSize(1090 + 40, 460));
    // The list has not been opened yet, so the commands start out disabled.
    updateCommands();
}

// Makes a button and a menu action for each of the two commands and leads both to the same method,
// so a click, a menu choice and a shortcut behave alike. m_grid must exist already.
void BinWindow::buildCommands()
{
    m_restoreButton = new QPushButton(RestoreCaption, this);
    m_restoreButton->setObjectName(objectNames::bin::RestoreButton);
    m_restoreButton->setAccessibleName(QStringLiteral("Восстановить мероприятие"));
    m_restoreButton->setToolTip(RestoreHint);
    m_eraseButton = new QPushButton(EraseCaption, this);
    m_eraseButton->setObjectName(objectNames::bin::EraseButton);
    m_eraseButton->setAccessibleName(QStringLiteral("Удалить мероприятие навсегда"));
    m_eraseButton->setToolTip(EraseHint);

    m_popup = new QMenu(this);
    m_popup->setObjectName(objectNames::bin::Menu);
    m_popup->setAccessibleName(QStringLiteral("Команды корзины"));
    m_restoreAction = m_popup->addAction(RestoreCaption);
    m_restoreAction->setObjectName(objectNames::bin::RestoreItem);
    // Anywhere in the window, the focus on a button included.
    m_restoreAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    m_restoreAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // A shortcut works through the widgets its action is added to. In the menu alone Ctrl+R would
    // not be heard while the focus is in the window.
    addAction(m_restoreAction);
    m_eraseAction = m_popup->addAction(EraseCaption);
    m_eraseAction->setObjectName(objectNames::bin::EraseItem);
    // On the list only, as the main window's Delete.
    m_eraseAction->setShortcut(QKeySequence(Qt::Key_Delete));
    m_eraseAction->setShortcutContext(Qt::WidgetShortcut);
    // With WidgetShortcut the grid itself must have the focus, so pressing Delete while a button
    // is focused erases nothing.
    m_grid->addAction(m_eraseAction);
    m_popup->addSeparator();
    addListOutputItems(*m_popup, this, [this] { exportBin(); }, [this] { printBin(); });

    connectCommand(m_restoreButton, &QPushButton::clicked, this, [this] { restoreEvent(); });
    connectCommand(m_eraseButton, &QPushButton::clicked, this, [this] { eraseEvent(); });
    connectCommand(m_restoreAction, &QAction::triggered, this, [this] { restoreEvent(); });
    connectCommand(m_eraseAction, &QAction::triggered, this, [this] { eraseEvent(); });
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    // A scroll area reports the position in its viewport's coordinates, not the grid's own;
    // mapping from the grid would shift the menu by the height of the header.
    connect(m_grid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { m_popup->popup(m_grid->viewport()->mapToGlobal(pos)); });
}

// May be called again for a later showing: the list is closed first, so that it is read anew for
// the person now in the session. The person is set before open(), which does the reading.
void BinWindow::openBin()
{
    m_bin->close();
    m_bin->setPerson(m_session.userId);
    m_bin->open();
    m_keptFor->setText(KeptForNote.arg(events::binDays(m_dm.db())));
    showDocumentsSize();
    updateCommands();
}

// A current row below 0 means that no row is chosen. The actions are switched along with the
// buttons because a disabled action ignores its shortcut too, so Ctrl+R and Delete stop working
// with no event to act on.
void BinWindow::updateCommands()
{
    const bool current = m_bin->isOpen() && m_bin->currentRow() >= 0;
    m_restoreButton->setEnabled(current);
    m_eraseButton->setEnabled(current);
    m_restoreAction->setEnabled(current);
    m_eraseAction->setEnabled(current);
}

void BinWindow::showDocumentsSize()
{
    if (!m_bin->isOpen() || m_bin->isEmpty()) {
        m_documents->setText(EmptyNote);
        return;
    }
    // Added up in 64 bits, since documents together can pass the 2 GiB that an int holds. Rows of
    // 1500000 and 500000 bytes give 2000000, which is formatted once at the end.
    qint64 bytes = 0;
    for (int row = 0; row < m_bin->recordCount(); ++row)
        bytes += m_bin->documentBytes(row);
    m_documents->setText(DocumentsNote.arg(files::sizeText(bytes)));
}

// Takes the key, not a row number, because the same event stands at different places in the two
// lists, or in just one of them. The events list is left alone while it is closed.
void BinWindow::rereadEvent(const QVariant &event)
{
    m_bin->refreshRows({event});
    if (m_dm.events->isOpen())
        m_dm.events->refreshRows({event});
}

// Has three outcomes: a null value when no row is current, which the callers take as nothing to
// do; the key when the event is still in the bin; otherwise a Refused exception.
QVariant BinWindow::currentBinnedEvent()
{
    if (m_bin->currentRow() < 0)
        return {};
    // Copied before any re-reading, which can remove the row and make another one current.
    const QVariant event = m_bin->key();
    if (!events::isInBin(m_dm.db(), event)) {
        rereadEvent(event);
        throw Refused(events::NotInBin);
    }
    return event;
}

// The check in currentBinnedEvent() and the write are separate steps, so another copy of the
// program can still act between them; the catch below covers that gap.
void BinWindow::restoreEvent()
{
    const QVariant event = currentBinnedEvent();
    if (event.isNull())
        return;
    try {
        events::restore(m_dm.db(), event, m_session.userId);
    } catch (const Refused &) {
        // Another copy restored or erased it meanwhile: both lists show what is stored now.
        rereadEvent(event);
        // Passes the same refusal on once the lists are right, so the caller still learns that
        // nothing was restored. Other exceptions leave without a re-reading.
        throw;
    }
    rereadEvent(event);
}

// Checks first that the event is still in the bin, so nobody is asked to confirm erasing one that
// is already gone.
void BinWindow::eraseEvent()
{
    const QVariant event = currentBinnedEvent();
    if (event.isNull())
        return;
    // Counted before the question so that its details can tell what would be erased with the
    // event.
    const events::Dependents d = events::dependents(m_dm.db(), event);
    if (!Messages::question(this, events::EraseQuestion, events::dependentsText(events::EraseDetails, d)))
        return;
    try {
        events::erase(m_dm.db(), event, m_session.userId);
    } catch (const Refused &) {
        // The question may stay open for long, and another copy can restore or erase the event in
        // that time; the refusal then ends in fresh lists, as in restoreEvent().
        rereadEvent(event);
        throw;
    }
    rereadEvent(event);
}

void BinWindow::exportBin()
{
    // The dialog is made at the first export and kept for later ones; this window is its parent.
    if (!m_csvDialog)
        m_csvDialog = createCsvSaveDialog(this);
    exportGridToCsv(this, *m_grid, *m_csvDialog, QStringLiteral("Корзина.csv"));
}

void BinWindow::printBin()
{
    printGrid(this, *m_grid, Caption);
}

} // namespace lantira
