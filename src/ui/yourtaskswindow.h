#pragma once

#include "filedialogs.h"

#include <QDialog>
#include <QSet>
#include <QVariant>

class QFileDialog;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;

namespace lantira {

class DataGrid;
class DataModule;
class TaskReportList;
class LookupComboBox;
struct Session;

// The described object names of Form7's controls: the window sets them, tests find the controls by them.
namespace objectNames::yourTasks {
inline constexpr QLatin1String Window{"Form7"};
inline constexpr QLatin1String Panel{"sPanel3"};
inline constexpr QLatin1String TasksGrid{"sDBGrid2"};
inline constexpr QLatin1String EventBox{"sGroupBox1"};
inline constexpr QLatin1String EventName{"sDBText1"};
inline constexpr QLatin1String EventTask{"sDBText3"};
inline constexpr QLatin1String EventPlanDate{"sDBText2"};
inline constexpr QLatin1String ReportsGrid{"sDBGrid1"};
inline constexpr QLatin1String ReportPanel{"sPanel4"};
inline constexpr QLatin1String DescriptionBox{"sMemo1"};
inline constexpr QLatin1String FileBox{"sEdit1"};
inline constexpr QLatin1String PickFileButton{"sBitBtn7"};
inline constexpr QLatin1String TypeBox{"sDBLookupComboBox1"};
inline constexpr QLatin1String AttachButton{"sBitBtn6"};
inline constexpr QLatin1String OpenDialog{"sOpenDialog1"};
} // namespace objectNames::yourTasks

// Form7: the tasks assigned to the person logged in, the reports handed in for the clicked
// task with their review status, and attaching a first report or a further version.
class YourTasksWindow final : public QDialog
{
    Q_OBJECT

public:
    // Reports are attached in the name of the person in `session`.
    YourTasksWindow(DataModule &dm, const Session &session, QWidget *parent = nullptr);

    void chooseTask();
    void clickReport();
    void pickFile();
    void attachReport();
    void downloadOrder();
    // Open the order of the current task's event, or the document of the current report, with
    // the desktop's viewer.
    void openOrder();
    void openReport();

    TaskReportList *reports() const { return m_reportList; }
    DataGrid *tasksGrid() const { return m_tasks; }
    DataGrid *reportsGrid() const { return m_reports; }
    QStatusBar *statusBar() const { return m_statusBar; }

    // The state of a task whose event is done, in its row's tooltip.
    static inline const QString DoneState = QStringLiteral("Мероприятие выполнено");
    // Said in the report panel while the listed task is gone and no other is chosen.
    static inline const QString TaskGoneNote = QStringLiteral("Задача удалена (возможно, другим пользователем).");
    // Under the reports, while the selected one is rejected: why (%1: the supervisor's reason).
    static inline const QString ReasonText = QStringLiteral("Причина отказа: %1");
    // In the status bar once a report is attached.
    static inline const QString AttachedNotice = QStringLiteral("Отчет прикреплен и передан на проверку.");

    // The reason shown for the selected report; hidden unless it is rejected with one.
    QLabel *reasonLabel() const { return m_reason; }

    // Escape and the close box ask first while a report's description or file is typed or chosen.
    void reject() override;

private:
    bool hasReportInput() const;
    // Input the person gave: a file, or a description other than the one the window put there
    // from a rejected version.
    bool hasTypedReport() const;
    void buildTasksGrid();
    QWidget *buildEventBox();
    void buildReportsGrid();
    QLabel *buildReasonLabel();
    void showReason();
    QWidget *buildReportPanel();
    void readAcceptedTasks();
    QVariant currentTask() const;
    QVariant listedTask() const;
    bool shownEventDone() const;
    // Whether the listed task's latest report is rejected: a further version is due.
    bool newestRejected() const;
    // Whether the listed task takes a report now: it has none yet, or its latest is rejected.
    bool attachable() const;
    // Whether the tasks, re-read, no longer hold the listed task: another copy deleted it.
    bool listedForThisPerson() const;
    bool listedTaskGone() const;
    // Opens or closes the report panel; it stays closed while the shown event is done. Its note
    // says why it is ready (a rejected report) or that the listed task is gone.
    void setPanelOpen(bool open);
    // The reports list and the panel follow the current task as a click on it does.
    void followCurrentTask();
    // After the tasks are re-read: the listed task becomes current again, or, when it is gone,
    // the window holds on to it (holdGoneTask).
    void followListedTask();
    // The listed task is gone: no task is current, the panel keeps what was typed and says why,
    // and nothing goes to another task until the person picks one.
    void holdGoneTask();
    // After the listed task's reports were re-read: a task that now takes a report opens the panel.
    void reportsReread();

    DataModule &m_dm;
    const Session &m_session;

    // The reports of the listed task, shown in m_reports.
    TaskReportList *m_reportList = nullptr;

    DataGrid *m_tasks = nullptr;
    DataGrid *m_reports = nullptr;
    QMenu *m_reportMenu = nullptr;
    QWidget *m_panel = nullptr;
    QPlainTextEdit *m_memo = nullptr;
    QLineEdit *m_fileBox = nullptr;
    QPushButton *m_attach = nullptr;
    LookupComboBox *m_type = nullptr;
    QLabel *m_note = nullptr;
    QLabel *m_reason = nullptr;
    FileDialogSlot m_openDialog;
    QStatusBar *m_statusBar = nullptr;
    QString m_chosenFile;
    // The description the window filled in from a rejected version.
    QString m_givenDescription;
    // Whether the panel's commands allow a report now; the panel shows it unless the event is done.
    bool m_panelOpen = false;
    // The listed task was deleted by another copy and no other has been chosen since.
    bool m_taskGone = false;
    // Whose tasks were read when the listed task was chosen.
    QVariant m_listedFor;
    // The listed tasks that have an accepted report.
    QSet<qint64> m_acceptedTasks;
};

} // namespace lantira
