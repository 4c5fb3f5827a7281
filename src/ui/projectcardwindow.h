#pragma once

#include "data/reportstatus.h"
#include "filedialogs.h"

#include <QDialog>
#include <QVariant>

class QAction;
class QFileDialog;
class QLabel;
class QLayout;
class QMenu;
class QPushButton;
class QStatusBar;

namespace lantira {

class DataGrid;
class DataLabel;
class DataModule;
class EventReportList;
class EventPanel;
class HistoryWindow;
struct Session;
class WebLabel;

// The described object names of Form6's controls: the window sets them, tests find the controls by them.
namespace objectNames::projectCard {
inline constexpr QLatin1String Window{"Form6"};
inline constexpr QLatin1String DoneButton{"sBitBtn1"};
inline constexpr QLatin1String ReportsGrid{"sDBGrid1"};
inline constexpr QLatin1String ReportsMenu{"PopupMenu1"};
inline constexpr QLatin1String AcceptItem{"N1"};
inline constexpr QLatin1String RejectItem{"N2"};
inline constexpr QLatin1String ReportsMenuSeparator{"N3"};
inline constexpr QLatin1String DeleteItem{"E1"};
inline constexpr QLatin1String SaveDialog{"sSaveDialog1"};
inline constexpr QLatin1String HistoryItem{"HistoryItem"};
} // namespace objectNames::projectCard

// Form6: one event with every report handed in for it; the supervisor judges the reports,
// downloads their documents and marks the event done. Only the event's own supervisor changes it;
// another supervisor's event is shown with those commands off and the reason beside them.
class ProjectCardWindow final : public QDialog
{
    Q_OBJECT

public:
    // The commands act for the person in `session`, read when they run.
    ProjectCardWindow(DataModule &dm, const Session &session, QWidget *parent = nullptr);

    // Re-reads the reports of the event and sets the web link; the main window then shows it.
    void openForEvent(const QVariant &eventId, const QString &url);

    // Asked before a report is deleted and before the event is marked done.
    static inline const QString DeleteQuestion = QStringLiteral("Вы уверены, что хотите удалить?");
    static inline const QString MarkDoneQuestion =
        QStringLiteral("Отметить мероприятие как выполненное? После этого изменения по нему будут запрещены.");
    // Under the question when tasks have no accepted report (%1: how many).
    static inline const QString OpenTasksNote =
        QStringLiteral("Задач без принятого отчёта: %1. Отметка закроет их навсегда: отчёты по ним больше нельзя "
                       "будет ни прикрепить, ни принять.");

    // The caption of the command that shows the event's history, in the menu and on its button.
    static inline const QString HistoryCaption = QStringLiteral("История");
    // In the status bar once the event is marked done.
    static inline const QString EventDoneNotice = QStringLiteral("Мероприятие отмечено как выполненное.");
    // The width of the grid's last column, the first line of each report's latest verdict text.
    static constexpr int CommentWidth = 220;
    // The width of the column of each report's status in words.
    static constexpr int StateWidth = 90;

    // Asks the verdict's text (VerdictDialog), then stores the verdict on the current report.
    void setStatus(ReportStatus status);
    void deleteReport();
    void markEventDone();
    void downloadOrder();
    void downloadReport();
    void openOrder();
    void openReport();
    // The reports list as shown: to a CSV file, or to print.
    void exportReports();
    void printReports();
    // The event's journal in the history window.
    void showHistory();

    EventReportList *reports() const { return m_reports; }
    QVariant eventId() const { return m_eventId; }
    // The status bar's note of why the event cannot be changed here; empty on one's own event.
    QLabel *readOnlyNote() const { return m_readOnlyNote; }

protected:
    bool event(QEvent *event) override;

private:
    QWidget *buildEventPanel();
    void buildReportGrid();
    QLayout *buildVerdictButtons();
    bool eventDone() const;
    // Whether the current report may be judged: its task's latest version.
    bool currentIsNewest() const;
    // Why the person may not change the card's event; empty when they may.
    QString changeRefusal() const;
    void updateCommands();
    // Another copy deleted the event: the card closes, and nothing is offered on it any more.
    void leaveDeletedEvent();

    DataModule &m_dm;
    const Session &m_session;

    EventReportList *m_reports = nullptr;

    QVariant m_eventId;
    EventPanel *m_panel = nullptr;
    DataLabel *m_doneDate = nullptr;
    WebLabel *m_link = nullptr;
    QPushButton *m_doneButton = nullptr;
    QPushButton *m_acceptButton = nullptr;
    QPushButton *m_rejectButton = nullptr;
    DataGrid *m_grid = nullptr;
    QMenu *m_popup = nullptr;
    QAction *m_acceptAction = nullptr;
    QAction *m_rejectAction = nullptr;
    QAction *m_deleteAction = nullptr;
    QAction *m_openAction = nullptr;
    QAction *m_historyAction = nullptr;
    QPushButton *m_historyButton = nullptr;
    HistoryWindow *m_history = nullptr;
    QStatusBar *m_statusBar = nullptr;
    QLabel *m_readOnlyNote = nullptr;
    FileDialogSlot m_saveDialog;
    QFileDialog *m_csvDialog = nullptr;
};

} // namespace lantira
