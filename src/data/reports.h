#pragma once

#include "documents.h"
#include "reportstatus.h"

#include <QSet>
#include <QString>
#include <QVariant>

class QObject;

namespace lantira {

class Database;

namespace reports {

// Why a report was not attached; nothing was written.
inline const QString NotAllEntered = QStringLiteral("Введены не все данные!");
inline const QString NoTask = QStringLiteral("Не выбрана задача. Щёлкните задачу в списке.");
inline const QString TaskDeleted =
    QStringLiteral("Задача удалена (возможно, другим пользователем). Отчет не прикреплен.");
inline const QString NewestAwaitsReview =
    QStringLiteral("Отчет не прикреплен: последний отчет по этой задаче ещё не проверен. Новую версию можно "
                   "прикрепить, когда руководитель вернет отчет на доработку.");
inline const QString NewestAccepted =
    QStringLiteral("Отчет не прикреплен: последний отчет по этой задаче уже принят, новая версия не нужна.");
inline const QString VersionNotANumber =
    QStringLiteral("У отчета по этой задаче номер версии «%1» — не число, поэтому следующую версию нельзя "
                   "пронумеровать. Отчет не прикреплен.");

// Refusals the server gives a client that writes reports past the program's own checks.
// %1: the version the report must have.
inline const QString WrongVersion =
    QStringLiteral("Отчет не прикреплен: следующая версия отчета по этой задаче должна иметь номер %1.");
inline const QString NotNew = QStringLiteral("Новый отчет не может быть сразу принят или отклонен. Отчет не прикреплен.");
inline const QString BadStatus =
    QStringLiteral("Статус отчета может быть только «новый», «принят» или «отклонен». Ничего не изменено.");

// Why a report was not deleted: only a report returned for changes may go.
inline const QString DeleteRefusal = QStringLiteral("Нельзя удалять отчет в статусе не проверен или новый.");
// The rule behind it, for `remove` and for a window asking before it questions: empty when a
// report of this status may be deleted.
QString deleteRefusal(ReportStatus status);

// Why a verdict was not stored: the report was deleted (by another copy) meanwhile.
inline const QString ReportGone = QStringLiteral("Отчет удален (возможно, другим пользователем). Список обновлен.");
// Why a verdict was not stored: the task has a later version (%1: its number) that is the one to judge.
inline const QString NotNewestVersion =
    QStringLiteral("Это не последняя версия отчёта по задаче; оцените версию %1.");

// Why a rejection was not stored: it needs a reason (journal.h), which its executor reads.
inline const QString ReasonRequired =
    QStringLiteral("Укажите причину отказа: исполнитель увидит её рядом с отчетом. Отчет не отклонен.");
// The refusal of `note` with a verdict of `status`: a rejection needs one that is not blank, and
// none may be longer than the journal keeps. Empty when the note will do.
QString noteRefusal(ReportStatus status, const QString &note);

// What the executor is told on clicking a report of each status.
inline const QString AcceptedNotice = QStringLiteral("Работа принята!");
inline const QString NotCheckedNotice = QStringLiteral("Работа не проверена!");
inline const QString RejectedNotice = QStringLiteral("Необходимо внести изменения!");
// What a click on a report of this status tells its executor.
inline QString statusNotice(ReportStatus status)
{
    switch (status) {
    case ReportStatus::Accepted:
        return AcceptedNotice;
    case ReportStatus::Rejected:
        return RejectedNotice;
    case ReportStatus::New:
        break;
    }
    return NotCheckedNotice;
}

// A report as its author hands it in.
struct Submission
{
    QVariant task;   // ispolniteli.id
    QVariant author; // users.id
    QVariant type;   // s_file_opis.id; null when none is chosen
    QString description;
    QString filePath; // the document, streamed into the database
};

// Attaches a report dated today: the task's first one (version 1), or a further version when the
// task's newest report was rejected, numbered after the task's highest version. The task, its
// event and its reports are read inside the write, so another copy's changes meanwhile count.
// Throws Refused when a rule forbids it and Error when the task or the file fails; either way
// nothing is written. Returns the new report's key.
qint64 attach(Database &db, const Submission &report, const Progress &progress = {});

// Stores the verdict of `person`, the supervisor of the report's event, on a report, with `note`
// (a rejection's reason, an acceptance's comment; see noteRefusal) and its row of the journal, in
// one transaction. Refused with noteRefusal, with ReportGone when the report is no longer there, with events::NotSupervisor when `person` does not
// supervise its event, with events::DoneRefusal when the event is done and with NotNewestVersion
// when its task has a later report; all read inside the write, so another copy's changes
// meanwhile count.
void setStatus(Database &db, const QVariant &reportId, ReportStatus status, qint64 person, const QString &note = {});

// Deletes a rejected report with its document, for `person`, the supervisor of its event, and
// writes the deletion into the journal. Refused
// with events::NotSupervisor when `person` does not supervise the event, and with DeleteRefusal
// when the stored status is not rejected (another copy may have judged it again meanwhile); one
// already gone is no error.
void remove(Database &db, const QVariant &reportId, qint64 person);

// The tasks of `userId` that have an accepted report: one past its deadline without is overdue.
QSet<qint64> acceptedTasks(Database &db, const QVariant &userId);


} // namespace reports
} // namespace lantira
