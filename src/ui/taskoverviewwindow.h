#pragma once

#include <QDialog>
#include <QVariant>

#include <functional>

class QCheckBox;
class QComboBox;
class QFileDialog;
class QLineEdit;
class QMenu;
class QSpinBox;
class QTabWidget;
class QTableWidget;

namespace lantira {

class DataGrid;
class DataModule;
class NameList;
class TaskOverviewList;
struct Session;

// The names tests find the window's controls by.
namespace objectNames::taskOverview {
inline constexpr QLatin1String Window{"TaskOverviewWindow"};
inline constexpr QLatin1String Tabs{"OverviewTabs"};
inline constexpr QLatin1String Grid{"OverviewGrid"};
inline constexpr QLatin1String WorkloadGrid{"WorkloadGrid"};
inline constexpr QLatin1String Search{"OverviewSearch"};
inline constexpr QLatin1String Section{"OverviewSection"};
inline constexpr QLatin1String Supervisor{"OverviewSupervisor"};
inline constexpr QLatin1String Executor{"OverviewExecutor"};
inline constexpr QLatin1String State{"OverviewState"};
inline constexpr QLatin1String OverdueOnly{"OverviewOverdue"};
inline constexpr QLatin1String DueWithin{"OverviewDueWithin"};
inline constexpr QLatin1String DueDays{"OverviewDueDays"};
inline constexpr QLatin1String ShowDone{"OverviewShowDone"};
inline constexpr QLatin1String Menu{"OverviewMenu"};
inline constexpr QLatin1String OpenEventItem{"OpenEventTasks"};
inline constexpr QLatin1String ExportButton{"OverviewExportButton"};
inline constexpr QLatin1String PrintButton{"OverviewPrintButton"};
} // namespace objectNames::taskOverview

// The supervisor's overview of every task of every event, filtered, with each executor's workload
// on a second tab. Enter or a double click on a task opens its event's tasks window.
class TaskOverviewWindow final : public QDialog
{
    Q_OBJECT

public:
    static inline const QString Caption = QStringLiteral("Сводка по задачам");
    // The choice of a filter box that lets every row through.
    static inline const QString AllChoice = QStringLiteral("все");
    static inline const QString TasksTab = QStringLiteral("Задачи");
    static inline const QString WorkloadTab = QStringLiteral("Загрузка");
    static inline const QString SectionLabel = QStringLiteral("Направление:");
    static inline const QString SupervisorLabel = QStringLiteral("Руководитель:");
    static inline const QString ExecutorLabel = QStringLiteral("Исполнитель:");
    static inline const QString StateLabel = QStringLiteral("Состояние:");
    static inline const QString OverdueCaption = QStringLiteral("просрочено");
    static inline const QString DueWithinCaption = QStringLiteral("срок в ближайшие");
    static inline const QString DaysSuffix = QStringLiteral(" дн.");
    static inline const QString ShowDoneCaption = QStringLiteral("показывать выполненные мероприятия");
    static inline const QString SearchPlaceholder = QStringLiteral("Поиск по мероприятиям и задачам (Ctrl+F)");
    static inline const QString OpenEventCaption = QStringLiteral("Открыть задачи мероприятия");
    // The days a "срок в ближайшие" filter starts with, and its bounds.
    static constexpr int DefaultDueDays = 7;
    static constexpr int MaxDueDays = 365;
    // The workload tab's titles.
    static inline const QStringList WorkloadTitles{QStringLiteral("Исполнитель"), QStringLiteral("Открытых задач"),
                                                   QStringLiteral("Просрочено"), QStringLiteral("Ждут проверки"),
                                                   QStringLiteral("Отклонено, ждут новую версию")};

    // The filters start from the person in `session`, read when the window opens.
    TaskOverviewWindow(DataModule &dm, const Session &session, QWidget *parent = nullptr);

    // Who opens an event's window for a chosen task: the main window, the only opener.
    void setEventOpener(std::function<void(const QVariant &event, const QVariant &task)> opener) { m_opener = std::move(opener); }

    // Reads every task with the filters set as a supervisor starts: their own events, open ones only.
    void openOverview();

    TaskOverviewList *overview() const { return m_overview; }
    DataGrid *grid() const { return m_grid; }
    QTableWidget *workloadGrid() const { return m_workload; }

    // The current task's event in its tasks window (Enter, a double click).
    void openCurrentEvent();
    // The tasks of one executor: their filter set, the tasks tab shown.
    void showTasksOf(const QVariant &executor);
    void exportTasks();
    void printTasks();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void buildFilters(QWidget *area);
    void buildCommands();
    // The filter boxes' choices from the directories, each keeping its chosen key.
    void fillChoices();
    void applyFilters();
    void showWorkload();

    DataModule &m_dm;
    const Session &m_session;
    std::function<void(const QVariant &event, const QVariant &task)> m_opener;
    TaskOverviewList *m_overview = nullptr;
    QTabWidget *m_tabs = nullptr;
    DataGrid *m_grid = nullptr;
    QTableWidget *m_workload = nullptr;
    QLineEdit *m_search = nullptr;
    QComboBox *m_section = nullptr;
    QComboBox *m_supervisor = nullptr;
    QComboBox *m_executor = nullptr;
    QComboBox *m_state = nullptr;
    QCheckBox *m_overdue = nullptr;
    QCheckBox *m_dueWithin = nullptr;
    QSpinBox *m_dueDays = nullptr;
    QCheckBox *m_showDone = nullptr;
    QMenu *m_popup = nullptr;
    QFileDialog *m_csvDialog = nullptr;
    bool m_filling = false;
};

} // namespace lantira
