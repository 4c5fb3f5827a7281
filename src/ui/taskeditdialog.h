#pragma once

#include "data/assignments.h"

#include <QDialog>
#include <QString>
#include <QVariant>

#include <optional>

class QLineEdit;
class QPushButton;

namespace lantira {

class DataModule;
class DateBox;
class LookupComboBox;
struct Session;

// The names tests find the dialog's controls by.
namespace objectNames::taskEdit {
inline constexpr QLatin1String Window{"TaskEditDialog"};
inline constexpr QLatin1String ExecutorBox{"TaskExecutor"};
inline constexpr QLatin1String TextBox{"TaskText"};
inline constexpr QLatin1String DeadlineBox{"TaskDeadline"};
inline constexpr QLatin1String SaveButton{"TaskSave"};
inline constexpr QLatin1String CancelButton{"TaskCancel"};
} // namespace objectNames::taskEdit

// Changes one task of an event for its supervisor: its executor, text and deadline, stored
// against the values read when the dialog opened, so another copy's change meanwhile is refused
// rather than overwritten. "Сохранить" (and Enter) stores; a refusal is shown and the dialog
// stays with what was typed, unless the task can no longer be changed here at all. Escape and
// "Отменить" store nothing, asking first when something was changed.
class TaskEditDialog final : public QDialog
{
    Q_OBJECT

public:
    static inline const QString Title = QStringLiteral("Изменение задачи");
    static inline const QString ExecutorLabel = QStringLiteral("Исполнитель");
    static inline const QString TextLabel = QStringLiteral("Описание задачи");
    static inline const QString DeadlineLabel = QStringLiteral("Срок исполнения");
    // Asked before changes typed in the dialog are thrown away.
    static inline const QString DiscardQuestion =
        QStringLiteral("Отменить изменение задачи? Внесённые изменения будут потеряны.");

    // What the dialog is about: the task, its event, and its executor's name as listed, shown
    // when the executor is no longer among the people who may log in.
    struct Task
    {
        qint64 key = 0;
        QVariant event;
        QString executorName;
    };

    // Reads the task's stored fields (Refused(TaskGone) when another copy deleted it) into the
    // controls; the person of `session` stores the change.
    TaskEditDialog(DataModule &dm, const Session &session, const Task &task, QWidget *parent = nullptr);
    ~TaskEditDialog() override;

    // The fields as the controls have them; a control left as it opened keeps the stored value.
    assignments::TaskFields wanted() const;
    // Whether a control differs from what it showed when the dialog opened.
    bool changed() const;
    // A change was stored.
    bool saved() const { return m_saved; }
    // Something was refused or stored: the task's row in the window is to be read again.
    bool touched() const { return m_touched; }
    // The task, its event or the person's right to change them went meanwhile: the dialog closed
    // and the window is to read the event and its tasks again.
    bool stale() const { return m_stale; }

    LookupComboBox *executorBox() const { return m_executor; }
    QLineEdit *textBox() const { return m_text; }
    DateBox *deadlineBox() const { return m_deadline; }
    QPushButton *saveButton() const { return m_save; }

    // "Сохранить": stores what was changed; a refusal is shown and the dialog stays open.
    void accept() override;
    // Escape, "Отменить" and the close box: with something changed, asks first.
    void reject() override;

private:
    void save();
    // Puts `stored` in the controls that were left as they opened, so a change made meanwhile by
    // another copy is shown and kept, and takes it as what the dialog shows.
    void takeStored(const assignments::TaskFields &stored);
    // The task as stored now, when it can still be changed by the person; none when it or its
    // event is gone, the event is done or another supervisor's.
    std::optional<assignments::TaskFields> storedIfChangeable() const;

    DataModule &m_dm;
    const Session &m_session;
    Task m_task;
    // What the dialog opened with: the stored fields, and the executor and deadline as their
    // boxes show them (no key for an executor the box does not list).
    assignments::TaskFields m_shown;
    QVariant m_shownExecutorKey;
    QString m_shownDeadlineText;
    // The people list's current row, the staging list's chosen executor: the box moves it.
    QVariant m_peopleCurrent;
    LookupComboBox *m_executor = nullptr;
    QLineEdit *m_text = nullptr;
    DateBox *m_deadline = nullptr;
    QPushButton *m_save = nullptr;
    bool m_saved = false;
    bool m_touched = false;
    bool m_stale = false;
};

} // namespace lantira
