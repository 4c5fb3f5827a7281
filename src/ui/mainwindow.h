#pragma once

#include <QMainWindow>
#include <QVariant>

class QAction;
class QFileDialog;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSplitter;
class QVBoxLayout;
class QWidget;

namespace lantira {

class AddEventWindow;
class BinWindow;
class ChangeWatcher;
class DataGrid;
class DataModule;
class EditEventWindow;
class ListRefresher;
class LookupListBox;
class NoticeCenter;
class Notifier;
class ProjectCardWindow;
class ProjectTasksWindow;
class SectionsWindow;
class TaskOverviewWindow;
struct Session;
class YourTasksWindow;

namespace events {
struct Dependents;
}

// The windows the main window opens; it is the only opener.
struct SecondaryWindows
{
    AddEventWindow *addEventWindow = nullptr;
    SectionsWindow *sectionsWindow = nullptr;
    ProjectCardWindow *projectCardWindow = nullptr;
    YourTasksWindow *yourTasksWindow = nullptr;
    ProjectTasksWindow *projectTasksWindow = nullptr;
    EditEventWindow *editEventWindow = nullptr;
    BinWindow *binWindow = nullptr;
    TaskOverviewWindow *taskOverviewWindow = nullptr;
};

// The described object names of Form1's controls: the window sets them, tests find the controls by them.
namespace objectNames::mainWindow {
inline constexpr QLatin1String Window{"Form1"};
inline constexpr QLatin1String Toolbar{"sPanel2"};
inline constexpr QLatin1String WorkArea{"sPanel1"};
inline constexpr QLatin1String AddEventButton{"sBitBtn1"};
inline constexpr QLatin1String EditEventButton{"sBitBtn3"};
inline constexpr QLatin1String DeleteEventButton{"sBitBtn2"};
inline constexpr QLatin1String YourTasksButton{"sBitBtn8"};
inline constexpr QLatin1String Splitter{"sSplitter1"};
inline constexpr QLatin1String SectionsList{"sDBLookupListBox1"};
inline constexpr QLatin1String EventsGrid{"sDBGrid1"};
inline constexpr QLatin1String EventSearch{"EventSearch"};
inline constexpr QLatin1String EventsFound{"EventsFound"};
inline constexpr QLatin1String FindEventsItem{"FindEvents"};
inline constexpr QLatin1String EventsMenu{"PopupMenu1"};
inline constexpr QLatin1String EditEventItem{"EditEvent"};
inline constexpr QLatin1String OpenCardItem{"N10"};
inline constexpr QLatin1String OpenTasksItem{"N11"};
inline constexpr QLatin1String EventsMenuSeparator{"N12"};
inline constexpr QLatin1String AddTasksItem{"N9"};
inline constexpr QLatin1String MainMenu{"MainMenu1"};
inline constexpr QLatin1String FileMenu{"N7"};
inline constexpr QLatin1String ExitItem{"N8"};
inline constexpr QLatin1String EventMenu{"EventMenu"};
inline constexpr QLatin1String BinItem{"BinItem"};
inline constexpr QLatin1String BinButton{"BinButton"};
inline constexpr QLatin1String OverviewItem{"OverviewItem"};
inline constexpr QLatin1String OverviewButton{"OverviewButton"};
inline constexpr QLatin1String DirectoriesMenu{"N1"};
inline constexpr QLatin1String SectionsItem{"N4"};
inline constexpr QLatin1String FileTypesItem{"N5"};
inline constexpr QLatin1String StaffItem{"N6"};
inline constexpr QLatin1String HelpMenu{"N2"};
inline constexpr QLatin1String AboutItem{"N3"};
} // namespace objectNames::mainWindow

// Form1: sections on the left, events on the right, and the commands on them.
class MainWindow final : public QMainWindow
{
    Q_OBJECT

public:
    // The commands act for the person in `session`, read when they run.
    MainWindow(DataModule &dm, const Session &session, QWidget *parent = nullptr);

    void setWindows(const SecondaryWindows &windows) { m_windows = windows; }
    // Decided once at start-up from the person's role.
    void applyLayout(bool supervisor);
    bool isSupervisorLayout() const { return m_supervisor; }

    DataGrid *eventsGrid() const { return m_grid; }
    QLineEdit *eventSearch() const { return m_search; }
    LookupListBox *sectionsList() const { return m_sections; }
    QSplitter *splitter() const { return m_splitter; }
    QMenu *eventsMenu() const { return m_popup; }
    QMenu *sectionsMenu() const { return m_sectionsMenu; }
    QLabel *hintPanel() const { return m_hint; }
    // Why the person may not change the current event (it is another supervisor's); empty when they may.
    QString readOnlyReason() const { return m_readOnlyReason; }

    // The width rules of the first events column, in pixels (negative results give 0).
    static int firstColumnOnResize(int gridWidth, int col1, int col2, int col3);
    static int firstColumnOnSplitter(int gridWidth, int col1, int col2);

    // The delete button's hint on an event the person may delete.
    static inline const QString DeleteEventHint = QStringLiteral("Удалить мероприятие (Delete)");
    // The edit command's caption, and its button's hint on an event the person may change.
    static inline const QString EditEventCaption = QStringLiteral("Изменить мероприятие");
    static inline const QString EditEventHint = QStringLiteral("Изменить мероприятие (Ctrl+E)");
    // Why the person may not edit the current event (another supervisor's, or done); empty when they may.
    QString editRefusal() const;
    // Asked before an event is deleted with its tasks and reports.
    static inline const QString DeleteEventQuestion = QStringLiteral("Вы уверены, что хотите удалить мероприятие?");
    // Under it: events::BinDetails.
    // The sections list's command that shows every event again.
    static inline const QString AllSections = QStringLiteral("Все разделы");
    // Beside the search box while it holds a text: how many events it finds.
    static inline const QString EventsFoundNote = QStringLiteral("Найдено: %1");

    // After login: tells the summary of what happened while the person was away, then each new
    // notice through `notifier` (taken over) whenever `watcher` notices other copies' changes.
    void startNotices(ChangeWatcher &watcher, Notifier *notifier);
    NoticeCenter *noticeCenter() const { return m_notices; }
    // The "Исполнитель" button's caption without a count of notices, and its description with one.
    static inline const QString YourTasksCaption = QStringLiteral("Исполнитель");
    static inline const QString UnseenNoticesDescription = QStringLiteral("Новых уведомлений: %1");

    void addEvent();
    // The edit-event window on the current event, refused with editRefusal() before it opens.
    void editEvent();
    void deleteEvent();
    // The person's bin of deleted events (the supervisor's layout only).
    void showBin();
    // Every task of every event, with each executor's workload (the supervisor's layout only).
    void showTaskOverview();
    void openProjectCard();
    // The tasks window of the current event, with `task` current when given.
    void openProjectTasks(const QVariant &task = {});
    void openYourTasks();
    // The tasks window with `task` current; the card of `event`, shown in the list first.
    void openYourTasksOn(const QVariant &task);
    void openProjectCardOf(const QVariant &event);
    // The tasks window of `event`, shown in the list first, with `task` current.
    void openProjectTasksOf(const QVariant &event, const QVariant &task = {});
    void showSections();
    void showAbout();
    // "Файл" → "Напоминать о сроках…": the days before a deadline its executor is reminded.
    void chooseReminderDays();
    static inline const QString ReminderDaysCaption = QStringLiteral("Напоминать о сроках…");
    static inline const QString ReminderDaysLabel = QStringLiteral("За сколько дней до срока напоминать о задаче:");
    void filterBySection(const QVariant &sectionKey);
    // The events list as shown (section filter and sort): to a CSV file, or to print.
    void exportEvents();
    void printEvents();
    void showAllSections();

    // The About box's texts.
    static QString aboutTitle();
    static QString aboutCredit();

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildToolbar(QWidget *toolbar);
    void buildWorkArea();
    // The search box and its count of events found, the first row of `events`.
    void buildSearch(QWidget *events, QVBoxLayout *column);
    void showFound();
    void buildStatusBar();
    void buildMenus();
    void updateCommands();
    void applyResizeRule();
    void applySplitterRule();
    QString currentUrlText() const;
    // Refused when another copy deleted the current event; the list is re-read first.
    bool currentEventExists();
    // Makes `event` current in the events list, showing every section when it is not listed;
    // false when it is not there (refused when another copy deleted it).
    bool showInEventsList(const QVariant &event);
    void showUnseenTasks(int count);

    DataModule &m_dm;
    const Session &m_session;
    SecondaryWindows m_windows;
    bool m_supervisor = false;
    bool m_centred = false;
    // The grid's width before the splitter's latest step (-1: the step did not resize it).
    int m_gridWidthBeforeStep = -1;
    QWidget *m_workArea = nullptr;
    LookupListBox *m_sections = nullptr;
    QSplitter *m_splitter = nullptr;
    DataGrid *m_grid = nullptr;
    QLineEdit *m_search = nullptr;
    QLabel *m_found = nullptr;
    QPushButton *m_addButton = nullptr;
    QPushButton *m_editButton = nullptr;
    QPushButton *m_deleteButton = nullptr;
    QPushButton *m_tasksButton = nullptr;
    QMenu *m_popup = nullptr;
    QMenu *m_sectionsMenu = nullptr;
    QAction *m_allSections = nullptr;
    QAction *m_openCard = nullptr;
    QAction *m_openTasks = nullptr;
    QAction *m_deleteAction = nullptr;
    QAction *m_binAction = nullptr;
    QPushButton *m_binButton = nullptr;
    QAction *m_overviewAction = nullptr;
    QPushButton *m_overviewButton = nullptr;
    QAction *m_editAction = nullptr;
    ListRefresher *m_refresher = nullptr;
    QLabel *m_hint = nullptr;
    QString m_readOnlyReason;
    QAction *m_exportAction = nullptr;
    QAction *m_printAction = nullptr;
    QFileDialog *m_csvDialog = nullptr;
    NoticeCenter *m_notices = nullptr;
};

} // namespace lantira
