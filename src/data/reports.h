#pragma once

#include "documents.h"

#include <QString>
#include <QVariant>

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

} // namespace reports
} // namespace lantira
