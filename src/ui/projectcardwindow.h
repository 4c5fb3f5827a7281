#pragma once

#include "data/reportstatus.h"

#include <QDialog>
#include <QVariant>

class QAction;
class QFileDialog;
class QLayout;
class QMenu;
class QPushButton;
class QStatusBar;

namespace lantira {

class DataGrid;
class DataLabel;
class DataModule;
class DataSet;
class EventPanel;
class WebLabel;

// Form6: one event with every report handed in for it; the supervisor judges the reports,
// downloads their documents and marks the event done.
class ProjectCardWindow final : public QDialog
{
    Q_OBJECT

public:
    explicit ProjectCardWindow(DataModule &dm, QWidget *parent = nullptr);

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

    DataSet *reports() const { return m_reports; }
    QVariant eventId() const { return m_eventId; }

protected:
    bool event(QEvent *event) override;

private:
    QWidget *buildEventPanel();
    void buildReportGrid();
    QLayout *buildVerdictButtons();
    bool eventDone() const;
    // Whether the current report may be judged: its task's latest version.
    bool currentIsNewest() const;
    void updateCommands();
    // Another copy deleted the event: the card closes, and nothing is offered on it any more.
    void leaveDeletedEvent();

    DataModule &m_dm;

    DataSet *m_reports = nullptr;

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
    QStatusBar *m_statusBar = nullptr;
    QFileDialog *m_saveDialog = nullptr;
    QFileDialog *m_csvDialog = nullptr;
};

} // namespace lantira
