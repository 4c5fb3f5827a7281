#pragma once

#include "data/assignments.h"

#include <QObject>
#include <QString>
#include <QVector>

class QFrame;
class QLineEdit;
class QPoint;
class QPushButton;
class QTableWidget;
class QWidget;

namespace lantira {

class DataGrid;
class DataModule;
class DateBox;

// The described object names of the staging list's controls (in Form4 and Form8): the list sets them,
// tests find the controls by them.
namespace objectNames::staging {
inline constexpr QLatin1String Grid{"StringGrid1"};
inline constexpr QLatin1String TaskLabel{"sLabel8"};
inline constexpr QLatin1String TaskBox{"sEdit3"};
inline constexpr QLatin1String DeadlineLabel{"sLabel9"};
inline constexpr QLatin1String DeadlineBox{"sDateEdit2"};
inline constexpr QLatin1String AddButton{"sBitBtn5"};
inline constexpr QLatin1String CloseButton{"sBitBtn6"};
} // namespace objectNames::staging

// One assignment waiting to be written: executor, task and deadline (dd.MM.yyyy).
struct StagedTask
{
    qint64 userId = 0;
    QString fio;
    QString task;
    QString deadline;
};

// The on-screen list in which a supervisor collects assignments before one command writes
// them: the people grid, the add-task panel and the staging grid StringGrid1. The grid shows
// exactly the entries that the next write() stores.
//
// Keys: Enter anywhere in the panel stages the entry (on one of its buttons, presses that
// button) and Escape there closes the panel; Enter on a row of the people grid opens the
// panel. Neither list passes Enter on to the window, whose default command it would run.
class StagingList final : public QObject
{
    Q_OBJECT

public:
    // Asked before a window closes with entries staged.
    static inline const QString DiscardQuestion =
        QStringLiteral("Отменить добавление? Введённые задачи будут потеряны.");

    struct Setup
    {
        QString peopleGridName;       // objectName of the people grid
        int fioWidth = 300;           // width of its "ФИО" column
        QString panelName;            // objectName of the add-task panel
        bool clearTaskOnOpen = false; // whether opening the panel empties the task box
        QString openButtonName;       // objectName of the button that opens the panel
    };

    StagingList(DataModule &dm, QWidget *window, const Setup &setup);

    DataGrid *peopleGrid() const { return m_people; }
    QTableWidget *grid() const { return m_grid; }
    // The add-task panel; its window gives it characters of 16 pixels.
    QFrame *panel() const { return m_panel; }
    QLineEdit *taskEdit() const { return m_task; }
    DateBox *deadlineBox() const { return m_deadline; }
    QPushButton *addButton() const { return m_addButton; }
    QPushButton *closeButton() const { return m_closeButton; }
    // The arrow button under the people grid that opens the panel.
    QPushButton *openButton() const { return m_openButton; }

    // The panel lies over the window's other controls, inside `host` at `position`.
    void placePanel(QWidget *host, const QPoint &position);

    // The deadline becomes today; the panel shows. Does nothing while adding is not allowed.
    void openPanel();
    // Stages the task for the people grid's current person and closes the panel; an empty or
    // blank task stages nothing and closes the panel.
    void addEntry();
    void closePanel();

    // Whether entries may be staged: the opener button follows it, and a ban closes the panel.
    // `reason`, when given, is the opener's hint while adding is off.
    void setAddingAllowed(bool allowed, const QString &reason = QString());
    // The opener's hint while entries may be staged.
    static inline const QString OpenHint = QStringLiteral("Добавить задание выбранному сотруднику");

    // True when nothing is staged, or when the user agrees to lose the staged entries.
    bool mayDiscard();

    const QVector<StagedTask> &entries() const { return m_entries; }
    // The staged entries as the assignments they become, in order.
    QVector<assignments::NewAssignment> newAssignments() const;
    // One more than the number of staged entries: the position the next entry takes.
    int stagedTaskCount() const { return int(m_entries.size()) + 1; }

    // Writes one ispolniteli row per entry, in order, in one transaction (which joins the
    // caller's, if one is open) for `person`; refused for a done or deleted event and for one
    // `person` does not supervise (see assignments::add). The entries stay staged; clear() them
    // once the caller's work is stored. Returns the new rows' keys.
    QVector<qint64> write(qint64 eventId, qint64 person);
    // Empties the list: stagedTaskCount is 1 again and the grid shows no entry.
    void clear();
    // Whether anything is staged or being typed in the open panel.
    bool hasInput() const;

signals:
    void entriesChanged(int count);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showEntries();

    DataModule &m_dm;
    QWidget *m_window = nullptr;
    Setup m_setup;
    DataGrid *m_people = nullptr;
    QTableWidget *m_grid = nullptr;
    QFrame *m_panel = nullptr;
    QLineEdit *m_task = nullptr;
    DateBox *m_deadline = nullptr;
    QPushButton *m_addButton = nullptr;
    QPushButton *m_closeButton = nullptr;
    QPushButton *m_openButton = nullptr;
    QVector<StagedTask> m_entries;
    bool m_addingAllowed = true;
};

} // namespace lantira
