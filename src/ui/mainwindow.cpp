/*
 * Builds the program's main window and carries out its commands on the events list: filtering,
 * searching, adding, editing, deleting, printing and opening the windows that work on one event.
 * The constructor creates the controls, and applyLayout then decides between the supervisor's
 * layout with the events list and the one without it. Most commands act on the current row of
 * m_dm.events, whose changes run updateCommands to switch buttons and menu items. Commands that
 * open another window go through m_windows, so its pointers have to be set before such a command
 * runs. Refusals leave a command as a thrown Refused, while startNotices adds the path from a
 * notice to the task or event it tells of.
 */
#include "mainwindow.h"

#include "addeventwindow.h"
#include "binwindow.h"
#include "colours.h"
#include "controlsfont.h"
#include "data/datamodule.h"
#include "data/events.h"
#include "data/files.h"
#include "data/session.h"
#include "data/version.h"
#include "datagrid.h"
#include "documenttransfer.h"
#include "editeventwindow.h"
#include "filedialogs.h"
#include "guard.h"
#include "imagelist.h"
#include "listoutput.h"
#include "liverefresh.h"
#include "lookuplistbox.h"
#include "messages.h"
#include "noticecenter.h"
#include "notifier.h"
#include "projectcardwindow.h"
#include "projecttaskswindow.h"
#include "sectionswindow.h"
#include "skins.h"
#include "taskoverviewwindow.h"
#include "windowparts.h"
#include "yourtaskswindow.h"

#include <QAction>
#include <QApplication>
#include <QInputDialog>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStyleOptionFocusRect>
#include <QStylePainter>
#include <QVBoxLayout>

namespace lantira {

namespace {

// A toolbar button whose caption wraps onto two lines beside its picture, as narrow buttons need.
class CaptionButton final : public QPushButton
{
public:
    using QPushButton::QPushButton;

protected:
    // The style draws only the empty button frame here, because a style's own push button label
    // stays on one line. The picture and the wrapped caption are then painted over that frame by
    // hand.
    void paintEvent(QPaintEvent *) override
    {
        QStylePainter painter(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        option.text.clear();
        option.icon = QIcon();
        painter.drawControl(QStyle::CE_PushButtonBevel, option);
        // For a button 153 x 51 with a 32-pixel picture, the area runs from x 6 to 146 and y 3 to
        // 47. The picture takes x 6 to 37 and y 10 to 41, and the caption starts at x 42, which
        // leaves it 105 pixels. Without a picture the caption is centred in the whole area.
        QRect area = rect().adjusted(6, 3, -6, -3);
        if (!icon().isNull()) {
            const QIcon::Mode mode = isEnabled() ? QIcon::Normal : QIcon::Disabled;
            const QRect picture(area.left(), area.center().y() - iconSize().height() / 2 + 1, iconSize().width(),
                                iconSize().height());
            icon().paint(&painter, picture, Qt::AlignCenter, mode);
            area.setLeft(picture.right() + 5);
        }
        painter.drawItemText(area, Qt::AlignCenter | Qt::TextWordWrap, palette(), isEnabled(), text(),
                             QPalette::ButtonText);
        // The caption is drawn here, so the style's focus frame is too: Tab must show where it is.
        if (hasFocus()) {
            QStyleOptionFocusRect focus;
            focus.initFrom(this);
            focus.rect = rect().adjusted(4, 4, -4, -4);
            painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
        }
    }
};

// A negative picture number makes a button with a caption alone. The height of 51 is what the
// 65-pixel toolbar leaves between its two margins of 7, so these three numbers change together.
QPushButton *toolButton(QWidget *parent, const QString &name, const QString &caption, int picture, int width)
{
    auto *b = new CaptionButton(caption, parent);
    b->setObjectName(name);
    if (picture >= 0) {
        b->setIcon(ImageList::icon(picture));
        b->setIconSize(QSize(32, 32));
    }
    b->setFixedSize(width, 51);
    b->setAccessibleName(caption);
    return b;
}

// A panel of the status bar: `width` pixels wide while the window has room for it, narrower in a
// window the screen makes narrower than its panels.
class StatusPanel final : public QLabel
{
public:
    StatusPanel(QStatusBar *bar, int width)
        : QLabel(bar)
    {
        // The wanted width is kept as the maximum width, and sizeHint reads it back from there, so
        // no field of its own can get out of step with it.
        setMaximumWidth(width);
    }
    QSize sizeHint() const override { return {maximumWidth(), QLabel::sizeHint().height()}; }
    // A label's own minimum would be the width of its text. Zero lets the bar squeeze the panel,
    // so a long hint cannot force the window wider.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }
};

QLabel *statusPanel(QStatusBar *bar, int width)
{
    auto *panel = new StatusPanel(bar, width);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    bar->addWidget(panel);
    return panel;
}

} // namespace

// The order of the build steps matters. buildMenus reuses the edit action that buildWorkArea makes
// and adds shortcuts to the central widget, so both must exist by then. The menu commands for
// refreshing reach m_refresher only when they are triggered.
MainWindow::MainWindow(DataModule &dm, const Session &session, QWidget *parent)
    : QMainWindow(parent)
    , m_dm(dm)
    , m_session(session)
{
    setObjectName(objectNames::mainWindow::Window);
    setWindowTitle(QStringLiteral("Модуль \"Лантира\""));
    setAccessibleName(QStringLiteral("Модуль \"Лантира\""));
    setMinimumSize(1014, 730);

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(5, 5, 5, 5);
    layout->setSpacing(4);
    auto *toolbar = new QWidget(central);
    toolbar->setObjectName(objectNames::mainWindow::Toolbar);
    toolbar->setAccessibleName(QStringLiteral("Панель команд"));
    toolbar->setFixedHeight(65);
    buildToolbar(toolbar);
    layout->addWidget(toolbar);
    m_workArea = new QWidget(central);
    m_workArea->setObjectName(objectNames::mainWindow::WorkArea);
    m_workArea->setAccessibleName(QStringLiteral("Разделы и мероприятия"));
    buildWorkArea();
    layout->addWidget(m_workArea, 1);
    // Keeps the toolbar at the top when the work area is hidden (executor layout).
    layout->addStretch(0);
    setCentralWidget(central);

    buildStatusBar();
    m_refresher = ListRefresher::install(this, {m_dm.events, m_dm.sections}, {}, false);
    buildMenus();
    // Set once the controls exist: under a skin's style sheet only then does it reach them.
    QFont f = font();
    f.setPixelSize(scaledPixels(16));
    setFont(f);
    // Menus keep the desktop's menu font, as menus do in every program.
    menuBar()->setFont(QApplication::font(menuBar()));
    // The client area (below the menu, status bar included) starts at 1254 x 720.
    fitToScreen(this, QSize(1254, 720 + menuBar()->sizeHint().height()));
    // Comes last because it writes to the hint panel and to the export and print items, which
    // buildStatusBar and buildMenus create.
    updateCommands();
}

// The six button widths add up to 831 pixels, or 859 with the gaps and side margins, so they fit
// the window's minimum width of 1014 even when the bin and overview buttons are shown. Check that
// sum before widening a button or adding one.
void MainWindow::buildToolbar(QWidget *toolbar)
{
    auto *row = new QHBoxLayout(toolbar);
    row->setContentsMargins(4, 7, 4, 7);
    row->setSpacing(4);
    m_addButton = toolButton(toolbar, objectNames::mainWindow::AddEventButton, QStringLiteral("Добавить мероприятие"),
                             ImageList::Add, 153);
    m_editButton =
        toolButton(toolbar, objectNames::mainWindow::EditEventButton, EditEventCaption, ImageList::Edit, 162);
    m_deleteButton = toolButton(toolbar, objectNames::mainWindow::DeleteEventButton,
                                QStringLiteral("Удалить мероприятие"), ImageList::Delete, 151);
    // Beside the deletion whose events it keeps; its own picture would be the deletion's too.
    m_binButton = toolButton(toolbar, objectNames::mainWindow::BinButton, BinWindow::Caption, -1, 110);
    // Stays hidden until applyLayout shows it for a supervisor, as does the overview button below.
    m_binButton->hide();
    m_overviewButton = toolButton(toolbar, objectNames::mainWindow::OverviewButton, TaskOverviewWindow::Caption, -1, 110);
    m_overviewButton->hide();
    m_tasksButton = toolButton(toolbar, objectNames::mainWindow::YourTasksButton, YourTasksCaption, -1, 145);
    for (QPushButton *b : {m_addButton, m_editButton, m_deleteButton, m_binButton, m_overviewButton, m_tasksButton}) {
        // Each word of a caption fits beside a 32-pixel picture in the given widths at 14 pixels.
        QFont small = b->font();
        small.setPixelSize(scaledPixels(14));
        b->setFont(small);
        row->addWidget(b);
    }
    row->addStretch();
    connectCommand(m_addButton, &QPushButton::clicked, this, [this] { addEvent(); });
    connectCommand(m_editButton, &QPushButton::clicked, this, [this] { editEvent(); });
    // Only the starting hint: updateCommands replaces it with the reason while the current event
    // may not be edited, and puts it back afterwards. The delete button's hint works the same way.
    m_editButton->setToolTip(EditEventHint);
    connectCommand(m_deleteButton, &QPushButton::clicked, this, [this] { deleteEvent(); });
    m_deleteButton->setToolTip(DeleteEventHint);
    connectCommand(m_binButton, &QPushButton::clicked, this, [this] { showBin(); });
    connectCommand(m_overviewButton, &QPushButton::clicked, this, [this] { showTaskOverview(); });
    connectCommand(m_tasksButton, &QPushButton::clicked, this, [this] { openYourTasks(); });
}

// Creates the sections list and the events grid on the two sides of a splitter, then the grid's
// popup menu. The actions made here are shared: buildMenus puts the edit action into the main menu
// as well, and updateCommands switches them through the member pointers.
void MainWindow::buildWorkArea()
{
    auto *layout = new QHBoxLayout(m_workArea);
    layout->setContentsMargins(0, 0, 0, 0);
    m_splitter = new QSplitter(Qt::Horizontal, m_workArea);
    m_splitter->setObjectName(objectNames::mainWindow::Splitter);
    m_splitter->setAccessibleName(QStringLiteral("Граница между разделами и мероприятиями"));
    // A drag stops at a side's minimum width instead of folding it away, so the sections list
    // stays between 280 and 600 pixels wide.
    m_splitter->setChildrenCollapsible(false);
    m_splitter->setHandleWidth(4);

    m_sections = new LookupListBox(m_splitter);
    m_sections->setObjectName(objectNames::mainWindow::SectionsList);
    m_sections->setAccessibleName(QStringLiteral("Разделы"));
    m_sections->bind(m_dm.sections);
    m_sections->setEmptyText(NoSectionsNotice);
    m_sections->setMinimumWidth(280);
    m_sections->setMaximumWidth(600);
    // The text colour is fixed together with the background, so that the pair stays readable
    // whatever palette the list inherits.
    QPalette white = m_sections->palette();
    white.setColor(QPalette::Base, Qt::white);
    white.setColor(QPalette::Text, Qt::black);
    m_sections->setPalette(white);
    connectCommand(m_sections, &LookupListBox::keyClicked, this, [this](const QVariant &key) { filterBySection(key); });
    // The way back from a section to every event.
    m_allSections = new QAction(AllSections, m_sections);
    m_allSections->setObjectName(QStringLiteral("AllSections"));
    m_allSections->setShortcut(QKeySequence(Qt::Key_Escape));
    // Escape goes back to all events only while the sections list itself has the focus. Elsewhere,
    // as in the search box, the key keeps its other meaning.
    m_allSections->setShortcutContext(Qt::WidgetShortcut);
    m_sections->addAction(m_allSections);
    m_sections->setContextMenuPolicy(Qt::CustomContextMenu);
    connectCommand(m_allSections, &QAction::triggered, this, [this] { showAllSections(); });
    m_sectionsMenu = new QMenu(this);
    m_sectionsMenu->setObjectName(QStringLiteral("SectionsMenu"));
    m_sectionsMenu->setAccessibleName(QStringLiteral("Команды разделов"));
    m_sectionsMenu->addAction(m_allSections);
    // A scroll area reports this position in the coordinates of its viewport, so the viewport has
    // to do the mapping to the screen.
    connect(m_sections, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { m_sectionsMenu->popup(m_sections->viewport()->mapToGlobal(pos)); });

    // The events, with their search box above them.
    auto *events = new QWidget(m_splitter);
    auto *column = new QVBoxLayout(events);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    buildSearch(events, column);
    m_grid = new DataGrid(events);
    column->addWidget(m_grid, 1);
    m_grid->setObjectName(objectNames::mainWindow::EventsGrid);
    m_grid->setAccessibleName(QStringLiteral("Мероприятия"));
    m_grid->setProperty("tag", 1006);
    m_grid->setDataSet(m_dm.events);
    // The order of the columns counts: both width rules read columns 1 to 3 by position and give
    // what is left to column 0. The 277 pixels of the name column therefore last only until the
    // first rule runs, while the other widths hold until something else changes them.
    m_grid->setColumns({
        {EventList::Name, QStringLiteral("Наименование"), 277, Qt::AlignLeft | Qt::AlignVCenter},
        {EventList::PlannedDate, QStringLiteral("Дата исполнения по плану"), 190, Qt::AlignCenter},
        {EventList::DoneDate, QStringLiteral("Дата исполнения по факту"), 194, Qt::AlignCenter},
        {EventList::SupervisorName, QStringLiteral("Курирующий проректор"), 247, Qt::AlignLeft | Qt::AlignVCenter},
    });
    setBoldTitles(m_grid);
    setControlsFont(m_grid->horizontalHeader(), 13);
    m_grid->setTitleSort(true);
    m_grid->setWrapRows(true);
    // A done event (its actual completion date is set) is lime in every column, selected or not.
    m_grid->setRowColor(
        [this](int row) { return m_dm.events->isDone(row) ? Colours::Lime : Colours::White; });
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    // The filter notes the grid's old width at each resize, which applySplitterRule needs because
    // its signal comes after the grid has already been resized.
    m_grid->installEventFilter(this);
    connectCommand(m_grid, &DataGrid::rowDoubleClicked, this, [this] { openProjectCard(); });
    // Whether an event may be changed depends on the event, so the commands are judged anew for
    // each row that becomes current.
    connect(m_dm.events, &DataSet::currentRowChanged, this, &MainWindow::updateCommands);

    m_splitter->addWidget(m_sections);
    m_splitter->addWidget(events);
    // When the window grows, the extra width goes to the events, and the sections list keeps the
    // width the person gave it.
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({280, 1254 - 280});
    connect(m_splitter, &QSplitter::splitterMoved, this, &MainWindow::applySplitterRule);
    layout->addWidget(m_splitter);

    m_popup = new QMenu(this);
    m_popup->setObjectName(objectNames::mainWindow::EventsMenu);
    m_popup->setAccessibleName(QStringLiteral("Команды мероприятия"));
    // An item that is off says why (only items given a hint show one).
    m_popup->setToolTipsVisible(true);
    QAction *n10 = m_popup->addAction(QStringLiteral("Посмотреть выполненные задачи по проекту"));
    n10->setObjectName(objectNames::mainWindow::OpenCardItem);
    QAction *n11 = m_popup->addAction(QStringLiteral("Посмотреть/добавить задачи по проекту"));
    n11->setObjectName(objectNames::mainWindow::OpenTasksItem);
    m_popup->addSeparator()->setObjectName(objectNames::mainWindow::EventsMenuSeparator);
    // Present but hidden, with no command of its own.
    QAction *n9 = m_popup->addAction(QStringLiteral("Добавить задачи по проекту"));
    n9->setObjectName(objectNames::mainWindow::AddTasksItem);
    n9->setVisible(false);
    n9->setEnabled(false);
    // The same command as in the main menu.
    m_editAction = m_popup->addAction(EditEventCaption);
    m_editAction->setObjectName(objectNames::mainWindow::EditEventItem);
    connectCommand(m_editAction, &QAction::triggered, this, [this] { editEvent(); });
    // The popup's commands work from the keyboard too, their keys shown beside them.
    n10->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    n10->setShortcutContext(Qt::WidgetShortcut);
    // A shortcut with this context works only while a widget the action was added to has the
    // focus. In the popup menu alone, Return and Enter would do nothing in the grid, so the action
    // is added to the grid too. The delete action below needs the same step.
    m_grid->addAction(n10);
    n11->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    // Anywhere in this window, toolbar included, not in the windows it opens over it.
    n11->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(n11);
    m_deleteAction = m_popup->addAction(QStringLiteral("Удалить мероприятие"));
    m_deleteAction->setObjectName(QStringLiteral("DeleteEvent"));
    m_deleteAction->setShortcut(QKeySequence(Qt::Key_Delete));
    m_deleteAction->setShortcutContext(Qt::WidgetShortcut);
    m_grid->addAction(m_deleteAction);
    // Kept for updateCommands, which turns both off while no event is current.
    m_openCard = n10;
    m_openTasks = n11;
    connectCommand(n10, &QAction::triggered, this, [this] { openProjectCard(); });
    connectCommand(n11, &QAction::triggered, this, [this] { openProjectTasks(); });
    connectCommand(m_deleteAction, &QAction::triggered, this, [this] { deleteEvent(); });
    // The position is relative to the viewport, below the column titles. Mapping it through the
    // grid itself would open the menu too high by the height of the header.
    connect(m_grid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { m_popup->popup(m_grid->viewport()->mapToGlobal(pos)); });
}

// Typing passes each new text straight to the events list, which does the searching. The box holds
// no result of its own, and the count beside it is read back from the list by showFound.
void MainWindow::buildSearch(QWidget *events, QVBoxLayout *column)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    m_search = new QLineEdit(events);
    m_search->setObjectName(objectNames::mainWindow::EventSearch);
    m_search->setPlaceholderText(QStringLiteral("Поиск по наименованию"));
    m_search->setAccessibleName(QStringLiteral("Поиск мероприятий по наименованию"));
    m_search->setToolTip(QStringLiteral("Поиск по наименованию (Ctrl+F)"));
    m_search->setClearButtonEnabled(true);
    // As wide whether or not the count shows beside it; narrower only in a narrow grid.
    m_search->setMaximumWidth(480);
    // Escape, Down and Enter have their own meaning here.
    m_search->installEventFilter(this);
    m_found = new QLabel(events);
    m_found->setObjectName(objectNames::mainWindow::EventsFound);
    m_found->hide();
    row->addWidget(m_search, 4);
    row->addWidget(m_found);
    row->addStretch(1);
    column->addLayout(row);
    // showFound is called here directly as well, so the count appears and disappears with the text
    // even if the list sends none of the signals connected below.
    connectCommand(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_dm.events->setSearch(text);
        showFound();
    });
    // The count follows every re-reading and section click.
    connect(m_dm.events, &QAbstractItemModel::modelReset, this, &MainWindow::showFound);
    connect(m_dm.events, &QAbstractItemModel::rowsInserted, this, &MainWindow::showFound);
    connect(m_dm.events, &QAbstractItemModel::rowsRemoved, this, &MainWindow::showFound);

    // From anywhere in this window, not in the windows it opens over it.
    auto *find = new QAction(this);
    find->setObjectName(objectNames::mainWindow::FindEventsItem);
    find->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    find->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(find);
    connect(find, &QAction::triggered, this, [this] {
        // In the other layout the work area is hidden, and with it the search box, so there is
        // nothing to put the focus in.
        if (!m_supervisor)
            return;
        m_search->setFocus(Qt::ShortcutFocusReason);
        m_search->selectAll();
    });
}

// Connected to the list's resets, insertions and removals, so it may run when no search is on. The
// label is then only hidden and its old text left, since the next search writes a new one before
// anyone reads it.
void MainWindow::showFound()
{
    const bool searched = m_dm.events->isSearched();
    m_found->setVisible(searched);
    if (searched)
        m_found->setText(EventsFoundNote.arg(m_dm.events->recordCount()));
}

void MainWindow::buildStatusBar()
{
    QStatusBar *status = createStatusBar(this);
    // Only this panel is kept in a member. The tips of menu items and the reason an event is
    // read-only share it, as event() and updateCommands describe; the other two panels get no text
    // here.
    m_hint = statusPanel(status, 800);
    m_hint->setObjectName(QStringLiteral("HintPanel"));
    m_hint->setAccessibleName(QStringLiteral("Подсказка"));
    statusPanel(status, 100);
    statusPanel(status, 50);
    QFont small = status->font();
    small.setPixelSize(scaledPixels(12));
    status->setFont(small);
    setStatusBar(status);
}

// Must run after buildWorkArea and after the central widget is set, since it uses m_editAction and
// centralWidget().
void MainWindow::buildMenus()
{
    QMenuBar *bar = menuBar();
    bar->setObjectName(objectNames::mainWindow::MainMenu);
    bar->setAccessibleName(QStringLiteral("Главное меню"));
    QMenu *file = bar->addMenu(QStringLiteral("Файл"));
    file->setObjectName(objectNames::mainWindow::FileMenu);
    QAction *refresh = file->addAction(QStringLiteral("Обновить"));
    refresh->setObjectName(QStringLiteral("Refresh"));
    refresh->setShortcut(QKeySequence(Qt::Key_F5));
    // Only in this window: the windows it opens have their own F5.
    refresh->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // Being in the menu is not enough for this shortcut context: the focus must be within a widget
    // that holds the action. The central widget contains the toolbar and both lists, and it stays
    // visible in either layout.
    centralWidget()->addAction(refresh);
    connectCommand(refresh, &QAction::triggered, this, [this] { m_refresher->refreshNow(); });
    file->addSeparator();
    m_exportAction = file->addAction(ExportCsvCaption);
    m_exportAction->setObjectName(QStringLiteral("ExportCsv"));
    m_printAction = file->addAction(PrintCaption);
    m_printAction->setObjectName(QStringLiteral("PrintList"));
    file->addSeparator();
    connectCommand(m_exportAction, &QAction::triggered, this, [this] { exportEvents(); });
    connectCommand(m_printAction, &QAction::triggered, this, [this] { printEvents(); });
    QAction *reminders = file->addAction(ReminderDaysCaption);
    reminders->setObjectName(QStringLiteral("ReminderDays"));
    connectCommand(reminders, &QAction::triggered, this, [this] { chooseReminderDays(); });
    // The skins of the login window's ☰ menu, from the keyboard too.
    file->addMenu(Skins::createMenu(file));
    file->addSeparator();
    QAction *exit = file->addAction(QStringLiteral("&Выход"));
    exit->setObjectName(objectNames::mainWindow::ExitItem);
    connectCommand(exit, &QAction::triggered, this, [this] { close(); });

    QMenu *event = bar->addMenu(QStringLiteral("Мероприятие"));
    event->setObjectName(objectNames::mainWindow::EventMenu);
    event->setToolTipsVisible(true);
    // The popup and this menu hold one and the same action, so a single setEnabled or setToolTip
    // in updateCommands reaches both, and the shortcut set next shows in both.
    event->addAction(m_editAction);
    m_editAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    // Anywhere in this window, not in the windows it opens over it.
    m_editAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    centralWidget()->addAction(m_editAction);
    event->addSeparator();
    m_binAction = event->addAction(BinWindow::Caption);
    m_binAction->setObjectName(objectNames::mainWindow::BinItem);
    // Shown by applyLayout together with its toolbar button, so that menu and toolbar offer the
    // same commands. The overview item below is handled alike.
    m_binAction->setVisible(false);
    connectCommand(m_binAction, &QAction::triggered, this, [this] { showBin(); });
    m_overviewAction = event->addAction(TaskOverviewWindow::Caption);
    m_overviewAction->setObjectName(objectNames::mainWindow::OverviewItem);
    m_overviewAction->setVisible(false);
    connectCommand(m_overviewAction, &QAction::triggered, this, [this] { showTaskOverview(); });

    QMenu *refs = bar->addMenu(QStringLiteral("&Справочники"));
    refs->setObjectName(objectNames::mainWindow::DirectoriesMenu);
    QAction *sections = refs->addAction(QStringLiteral("Разделы"));
    sections->setObjectName(objectNames::mainWindow::SectionsItem);
    connectCommand(sections, &QAction::triggered, this, [this] { showSections(); });
    // Directories that are listed but not offered: present, hidden, without a command.
    for (const auto &[name, caption] : {std::pair{objectNames::mainWindow::FileTypesItem, "Тип файлов"},
                                        std::pair{objectNames::mainWindow::StaffItem, "Сотрудники"}}) {
        QAction *hidden = refs->addAction(QString::fromUtf8(caption));
        hidden->setObjectName(name);
        hidden->setVisible(false);
        hidden->setEnabled(false);
    }

    QMenu *help = bar->addMenu(QStringLiteral("Помощь"));
    help->setObjectName(objectNames::mainWindow::HelpMenu);
    QAction *about = help->addAction(QStringLiteral("О программе"));
    about->setObjectName(objectNames::mainWindow::AboutItem);
    connectCommand(about, &QAction::triggered, this, [this] { showAbout(); });
}

// Switches the window between its two layouts. For a supervisor the events are opened before the
// work area appears. Row changes during that opening still see the old m_supervisor, so
// updateCommands has to run once more at the end. The add button stays visible in both layouts and
// is only disabled, while the bin and overview commands disappear.
void MainWindow::applyLayout(bool supervisor)
{
    // Only the supervisor's layout shows the events list.
    if (supervisor)
        m_dm.openEvents();
    m_supervisor = supervisor;
    m_workArea->setVisible(supervisor);
    m_addButton->setEnabled(supervisor);
    // Only a supervisor deletes events, so only a supervisor has a bin.
    m_binAction->setVisible(supervisor);
    m_binButton->setVisible(supervisor);
    // The overview is of events, which only a supervisor's layout lists.
    m_overviewAction->setVisible(supervisor);
    m_overviewButton->setVisible(supervisor);
    updateCommands();
}

// Works out afresh what the current event allows, and is safe to repeat because it depends only on
// the layout, the current row and the user. An empty reason means allowed. Each command also
// checks for itself when it runs, so this governs only what is offered.
void MainWindow::updateCommands()
{
    // The layout is tested first, so without the supervisor's layout the events list, which
    // applyLayout has then not opened, is not asked for its row.
    const bool current = m_supervisor && m_dm.events->currentRow() >= 0;
    // Another supervisor's event is read, never changed, here.
    const QString reason = current ? events::changeRefusal(*m_dm.events, m_session.userId) : QString();
    m_deleteButton->setEnabled(current && reason.isEmpty());
    m_deleteAction->setEnabled(current && reason.isEmpty());
    m_deleteButton->setToolTip(reason.isEmpty() ? DeleteEventHint : reason);
    m_deleteAction->setToolTip(reason);
    // Stricter than the reason for deletion: a done event that changeRefusal lets pass can still
    // be deleted but not edited, so its delete button is on and its edit button off.
    const QString editReason = current ? editRefusal() : QString();
    m_editButton->setEnabled(current && editReason.isEmpty());
    m_editAction->setEnabled(current && editReason.isEmpty());
    m_editButton->setToolTip(editReason.isEmpty() ? EditEventHint : editReason);
    m_editAction->setToolTip(editReason);
    // Rewriting the panel only when the reason differs leaves a menu tip on display while the
    // person moves between rows with the same answer. The stored copy is what event() puts back
    // once a tip ends.
    if (reason != m_readOnlyReason) {
        m_readOnlyReason = reason;
        m_hint->setText(reason);
    }
    m_openCard->setEnabled(current);
    m_openTasks->setEnabled(current);
    // Only the supervisor's layout shows the events list.
    m_exportAction->setEnabled(m_supervisor);
    m_printAction->setEnabled(m_supervisor);
}

// Gives the first column what the other three leave, less 35 pixels. With a grid of 970 and
// columns of 190, 194 and 247 the result is 304. A grid of 600 would give -66, and since a column
// cannot have a negative width, the result is held at 0.
int MainWindow::firstColumnOnResize(int gridWidth, int col1, int col2, int col3)
{
    return std::max(0, gridWidth - col1 - col2 - col3 - 35);
}

// The rule for a splitter drag takes off only the two date columns and 50 pixels, so a grid of 970
// gives 970 - 190 - 194 - 50 = 536. The next resize of the window brings the other rule back,
// which gives 304 for the same widths.
int MainWindow::firstColumnOnSplitter(int gridWidth, int col1, int col2)
{
    return std::max(0, gridWidth - col1 - col2 - 50);
}

void MainWindow::applyResizeRule()
{
    m_grid->setColumnWidth(0, firstColumnOnResize(m_grid->width(), m_grid->columnWidth(1), m_grid->columnWidth(2),
                                                  m_grid->columnWidth(3)));
    // Resizing the window also resized the grid, and eventFilter noted an old width for it.
    // Dropping that note keeps a later drag step from taking it for its own.
    m_gridWidthBeforeStep = -1;
}

void MainWindow::applySplitterRule()
{
    // The rule reads the grid's width from before this step of the drag.
    const int gridWidth = m_gridWidthBeforeStep >= 0 ? m_gridWidthBeforeStep : m_grid->width();
    // Each noted width serves one step. If the next step does not resize the grid, nothing new is
    // noted and the present width is used instead. In a step from 970 to 960, the rule still
    // reckons with 970.
    m_gridWidthBeforeStep = -1;
    m_grid->setColumnWidth(0, firstColumnOnSplitter(gridWidth, m_grid->columnWidth(1), m_grid->columnWidth(2)));
}

bool MainWindow::event(QEvent *event)
{
    // Hints go to the first status panel, which keeps the other two panels in view; without one,
    // it says why the current event cannot be changed.
    if (event->type() == QEvent::StatusTip) {
        // An empty tip arrives when the pointer leaves an item. The panel then returns to the
        // read-only reason, or to nothing if the event may be changed.
        const QString tip = static_cast<QStatusTipEvent *>(event)->tip();
        m_hint->setText(tip.isEmpty() ? m_readOnlyReason : tip);
        // Returning here keeps the base class from showing the tip as a temporary status bar
        // message, which would cover the panels.
        return true;
    }
    return QMainWindow::event(event);
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    // The layouts have already given the grid its new width.
    QMainWindow::resizeEvent(event);
    applyResizeRule();
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // The first showing lays out the children only now.
    applyResizeRule();
    // Centring happens at the first showing only, so a window that was moved, hidden and shown
    // again stays where the person put it. The frame is centred rather than the client area,
    // because move() places the frame's corner.
    if (!m_centred) {
        m_centred = true;
        if (const QScreen *s = screen()) {
            QRect frame = frameGeometry();
            frame.moveCenter(s->availableGeometry().center());
            move(frame.topLeft());
        }
    }
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Only notes the width and lets the event go on, so the grid still handles its own resize.
    if (watched == m_grid && event->type() == QEvent::Resize)
        m_gridWidthBeforeStep = static_cast<QResizeEvent *>(event)->oldSize().width();
    if (watched == m_search && (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Escape clears the text; in an empty box it does what it does elsewhere.
        if (key == Qt::Key_Escape && !m_search->text().isEmpty()) {
            if (event->type() == QEvent::KeyPress)
                m_search->clear();
            // Escape arrives twice, first as a shortcut override and then as a key press.
            // Accepting the override makes Qt deliver the key to the box instead of looking for a
            // shortcut, and the text is cleared only at the press.
            event->accept();
            return true;
        }
        // On to the events found; Enter opens nothing by itself.
        if (event->type() == QEvent::KeyPress && (key == Qt::Key_Down || key == Qt::Key_Return || key == Qt::Key_Enter)) {
            m_grid->setFocus(Qt::OtherFocusReason);
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

QString MainWindow::currentUrlText() const
{
    // An event without a link opens like one with an empty link.
    return m_dm.events->link();
}

// Resets both halves of the filter, the highlighted section and the list's own condition.
// clearChoice sends no signal, so filterBySection does not run in between. The search text is left
// alone.
void MainWindow::showAllSections()
{
    m_sections->clearChoice();
    m_dm.events->showAllSections();
}

// Called before a command acts on the current event, and needs a current row. It either returns
// true or throws, so its callers ignore the result and rely on the exception to stop them. Without
// the check, a window could open on an event that is no longer stored.
bool MainWindow::currentEventExists()
{
    try {
        events::ensureExists(m_dm.db(), m_dm.events->key());
    } catch (const Refused &) {
        // Another copy deleted it: the list shows what is stored now.
        m_dm.events->refresh();
        // Passes on the same Refused after the refresh, so the command stops with its reason
        // intact.
        throw;
    }
    return true;
}

void MainWindow::filterBySection(const QVariant &sectionKey)
{
    m_dm.events->showSection(sectionKey);
}

void MainWindow::exportEvents()
{
    if (!m_supervisor)
        return;
    // Created at the first export and used again by later ones.
    if (!m_csvDialog)
        m_csvDialog = createCsvSaveDialog(this);
    exportGridToCsv(this, *m_grid, *m_csvDialog, QStringLiteral("Мероприятия.csv"));
}

void MainWindow::printEvents()
{
    if (m_supervisor)
        printGrid(this, *m_grid, windowTitle());
}

// prepare hands over the section chosen in the list and the user's id, and has to come before
// exec(), which does not return until the window closes.
void MainWindow::addEvent()
{
    m_windows.addEventWindow->prepare(m_sections->selectedKey(), m_session.userId);
    m_windows.addEventWindow->exec();
}

// An empty answer means that nothing forbids editing, but it is also the answer when no row is
// current. Callers therefore have to check for a row themselves, as editEvent and updateCommands
// do. The refusal that applies to any change comes before the one for done events.
QString MainWindow::editRefusal() const
{
    if (m_dm.events->currentRow() < 0)
        return {};
    if (QString reason = events::changeRefusal(*m_dm.events, m_session.userId); !reason.isEmpty())
        return reason;
    return m_dm.events->isDone() ? events::DoneRefusal : QString();
}

void MainWindow::editEvent()
{
    if (!m_supervisor || m_dm.events->currentRow() < 0)
        return;
    // The menu item and button are normally off in this case. Asking again at the moment of the
    // command covers a state that changed after they were last updated.
    if (const QString reason = editRefusal(); !reason.isEmpty())
        throw Refused(reason);
    currentEventExists();
    m_windows.editEventWindow->openForEvent(m_dm.events->key());
    m_windows.editEventWindow->exec();
}

// Goes from the cheap checks to the lasting step: a current row, the right to change it, its
// presence in the database, then the question. Nothing is stored before the person agrees, and a
// refusal or a "no" leaves both list and database as they were.
void MainWindow::deleteEvent()
{
    if (m_dm.events->currentRow() < 0)
        return;
    if (const QString reason = events::changeRefusal(*m_dm.events, m_session.userId); !reason.isEmpty())
        throw Refused(reason);
    currentEventExists();
    // Kept in a variable because the current row changes once the event is gone, while the removal
    // and the refresh must both name the same event.
    const QVariant id = m_dm.events->key();
    // Counted before the question, so that the person sees what else hangs on the event before
    // answering.
    const events::Dependents d = events::dependents(m_dm.db(), id);
    if (!Messages::question(this, DeleteEventQuestion, events::dependentsText(events::BinDetails, d)))
        return;
    events::remove(m_dm.db(), id, m_session.userId);
    // Only that row goes: the list keeps its sort, its filter and its place; its neighbour is current.
    m_dm.events->refreshRows({id});
}


void MainWindow::showBin()
{
    if (!m_supervisor)
        return;
    m_windows.binWindow->openBin();
    m_windows.binWindow->exec();
}

void MainWindow::showTaskOverview()
{
    if (!m_supervisor)
        return;
    // The overview hands back an event and a task by key. openProjectTasksOf first makes that
    // event the current row here, because the tasks window is opened from the current row.
    m_windows.taskOverviewWindow->setEventOpener(
        [this](const QVariant &event, const QVariant &task) { openProjectTasksOf(event, task); });
    m_windows.taskOverviewWindow->openOverview();
    m_windows.taskOverviewWindow->exec();
}

void MainWindow::openProjectCard()
{
    if (m_dm.events->currentRow() < 0)
        return;
    currentEventExists();
    m_windows.projectCardWindow->openForEvent(m_dm.events->key(), currentUrlText());
    m_windows.projectCardWindow->exec();
}

// The tasks window is first given the event and only then the task to show, since the task is
// looked for among that event's tasks. Both calls precede exec(), which blocks until the window
// closes.
void MainWindow::openProjectTasks(const QVariant &task)
{
    if (m_dm.events->currentRow() < 0)
        return;
    currentEventExists();
    m_windows.projectTasksWindow->openForEvent(m_dm.events->key(), currentUrlText());
    m_windows.projectTasksWindow->showTask(task);
    m_windows.projectTasksWindow->exec();
}

void MainWindow::openYourTasks()
{
    openYourTasksOn(QVariant());
}

void MainWindow::openYourTasksOn(const QVariant &task)
{
    // What the notices told of is in front of the person now.
    if (m_notices)
        m_notices->clearUnseenTasks();
    MyTaskList *tasks = m_dm.myTasks;
    // The person is set while the list is closed, so that opening it reads the tasks for the user
    // of this session. Reopening at each call also brings in tasks stored since the last time.
    tasks->close();
    tasks->setPerson(m_session.userId);
    tasks->open();
    // The window follows the current task; a task deleted meanwhile leaves the one listed before.
    if (!task.isNull())
        tasks->locateTask(task);
    m_windows.yourTasksWindow->exec();
}

// Makes the given event the current row, with three outcomes: true when it is current, false when
// it exists but cannot be listed here, and a thrown Refused when it is no longer stored. The
// list's filter is given up only if needed: for an event of another section the first search
// fails, the section and search text are cleared, the list is read again, and the second search
// finds it.
bool MainWindow::showInEventsList(const QVariant &event)
{
    // Only the supervisor's layout lists the events the card and the tasks window are opened from.
    if (!m_supervisor)
        return false;
    if (!m_dm.events->locateEvent(event)) {
        // Not in the section shown, not among the events searched, or new since the list was read.
        showAllSections();
        // Clearing the box also ends the search in the list, because textChanged passes the empty
        // text to setSearch.
        m_search->clear();
        m_dm.events->refresh();
        if (!m_dm.events->locateEvent(event)) {
            // Tells a deleted event from one that is merely not listed: the first is reported by
            // the exception, the second by the quiet false.
            events::ensureExists(m_dm.db(), event);
            return false;
        }
    }
    return true;
}

// openProjectCard works on the current row, so the event is made current first. If that fails, no
// card opens, rather than the card of whichever event was current before.
void MainWindow::openProjectCardOf(const QVariant &event)
{
    if (showInEventsList(event))
        openProjectCard();
}

void MainWindow::openProjectTasksOf(const QVariant &event, const QVariant &task)
{
    if (showInEventsList(event))
        openProjectTasks(task);
}

void MainWindow::chooseReminderDays()
{
    bool ok = false;
    const int days = QInputDialog::getInt(this, ReminderDaysCaption.chopped(1), ReminderDaysLabel, NoticeCenter::reminderDays(), 0,
                                          NoticeCenter::MaxReminderDays, 1, &ok);
    // A cancelled dialog still returns a number, the one it started with, so ok and not the value
    // tells whether to store anything.
    if (ok)
        NoticeCenter::setReminderDays(days);
}

// Connects changes made by others to the notices, and the notices to the tasks button and the
// windows. Each call makes a new NoticeCenter with its own connections, so it should run once per
// window. The notifier passes into this window's ownership, while the watcher is only connected to
// and stays with the caller.
void MainWindow::startNotices(ChangeWatcher &watcher, Notifier *notifier)
{
    notifier->setParent(this);
    m_notices = new NoticeCenter(m_dm.db(), m_session.userId, *notifier, this);
    // The connections are made before start(), so that a count it reports already reaches the
    // tasks button.
    connect(m_notices, &NoticeCenter::unseenTasksChanged, this, &MainWindow::showUnseenTasks);
    connect(&watcher, &ChangeWatcher::changedByOthers, m_notices, &NoticeCenter::check);
    connectCommand(m_notices, &NoticeCenter::opened, this, [this](const notices::Notice &notice) {
        // A window of the program already open is the person's business now: it is shown, not replaced.
        if (QWidget *modal = QApplication::activeModalWidget()) {
            modal->raise();
            modal->activateWindow();
            return;
        }
        raise();
        activateWindow();
        // A notice about the person's own task leads to their task list, which either layout has.
        // Any other leads to the event's card, which showInEventsList allows only in the
        // supervisor's layout.
        if (NoticeCenter::aboutOwnTask(notice))
            openYourTasksOn(notice.task);
        else
            openProjectCardOf(notice.event);
    });
    // An empty summary means there is nothing to tell at the start, and no message box appears.
    if (const QString summary = m_notices->start(); !summary.isEmpty())
        Messages::info(this, summary);
}

// With a count of 3 the button's caption ends in "(3)"; with 0 the plain caption returns and the
// description and hint are emptied. The accessible name keeps the plain caption from toolButton,
// so screen readers learn the count from the description.
void MainWindow::showUnseenTasks(int count)
{
    m_tasksButton->setText(count > 0 ? QStringLiteral("%1 (%2)").arg(YourTasksCaption).arg(count) : YourTasksCaption);
    const QString description = count > 0 ? UnseenNoticesDescription.arg(count) : QString();
    m_tasksButton->setAccessibleDescription(description);
    m_tasksButton->setToolTip(description);
}

void MainWindow::showSections()
{
    m_windows.sectionsWindow->exec();
}

QString MainWindow::aboutTitle()
{
    // LANTIRA_VERSION has to be defined as a string literal, quotes included, because
    // QStringLiteral builds its text at compile time.
    return QStringLiteral("Модуль \"Лантира\" v.%1").arg(QStringLiteral(LANTIRA_VERSION));
}

QString MainWindow::aboutCredit()
{
    // qVersion() names the Qt library the program is running with, which can differ from the one
    // it was built against.
    return QStringLiteral("© Разработчики программы «Лантира». Построено на Qt %1.\n")
        .arg(QString::fromLatin1(qVersion()));
}

// The box lives on the stack for as long as exec() runs. Its labels, buttons and layouts are its
// children and go with it, so nothing here is deleted by hand and no pointer may be kept after the
// return.
void MainWindow::showAbout()
{
    QDialog box(this, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    box.setObjectName(QStringLiteral("AboutBox"));
    box.setWindowTitle(QStringLiteral("О программе"));
    box.setAccessibleName(QStringLiteral("О программе"));
    QIcon icon = QApplication::windowIcon();
    // Without an icon set for the application, the picture comes from the program's resources, so
    // the window icon and the label below share one source.
    if (icon.isNull())
        icon = QIcon(QStringLiteral(":/lantira.png"));
    box.setWindowIcon(icon);

    auto *picture = new QLabel(&box);
    picture->setObjectName(QStringLiteral("AboutIcon"));
    picture->setAccessibleName(QStringLiteral("Значок программы"));
    picture->setPixmap(icon.pixmap(64, 64));
    auto *title = new QLabel(aboutTitle(), &box);
    title->setObjectName(QStringLiteral("AboutTitle"));
    // Both fonts start from the main window's font rather than the box's, and their pixel sizes go
    // through scaledPixels like the others in this window.
    QFont bold = font();
    bold.setPixelSize(scaledPixels(18));
    bold.setBold(true);
    title->setFont(bold);
    auto *credit = new QLabel(aboutCredit(), &box);
    credit->setObjectName(QStringLiteral("AboutCredit"));
    credit->setWordWrap(true);
    QFont plain = font();
    plain.setPixelSize(scaledPixels(14));
    credit->setFont(plain);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &box);
    connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);

    auto *texts = new QVBoxLayout;
    texts->addWidget(title);
    texts->addWidget(credit);
    texts->addStretch();
    auto *top = new QHBoxLayout;
    top->setSpacing(16);
    top->addWidget(picture, 0, Qt::AlignTop);
    top->addLayout(texts, 1);
    auto *layout = new QVBoxLayout(&box);
    layout->setContentsMargins(16, 16, 16, 12);
    layout->addLayout(top);
    layout->addWidget(buttons);
    box.setMinimumWidth(460);
    box.exec();
}

} // namespace lantira
