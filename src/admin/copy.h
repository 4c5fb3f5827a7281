#pragma once

#include <QList>
#include <QString>

#include <functional>

namespace lantira::admin {

// %1: the target database; %2: a table that holds rows there.
inline const QString TargetHoldsData = QStringLiteral(
    "База данных «%1» не пуста: в таблице %2 есть строки. Копия записывается только в пустую базу данных "
    "(файл, которого ещё нет, пустую базу на сервере или базу, только что созданную командой «lantira-admin init»); "
    "ничего не записано.");
// %1: the source database; %2: its columns the program does not know.
inline const QString UnknownSourceColumns = QStringLiteral(
    "В базе данных «%1» есть столбцы, которых нет в схеме программы: %2. Копия их не перенесла бы; "
    "ничего не записано.");
// Follows the reason a copy failed: what became of the target.
inline const QString NothingCopied = QStringLiteral("Копия не записана: в «%1» ничего не изменено.");
inline const QString CopyInterrupted = QStringLiteral("Копирование прервано.");
// %1: the source file; %2: the server database it moved to.
inline const QString SourceMarkedMoved = QStringLiteral(
    "Файл «%1» отмечен как перенесённый на сервер: программа больше не записывает в него и при запуске называет "
    "адрес %2. Укажите этот адрес в lantira.ini каждого рабочего места ([database] url=%2).");
// %1: the source file; %2: the cause. The copy is complete, only the mark is missing.
inline const QString SourceNotMarked = QStringLiteral(
    "Копия записана, но файл «%1» не удалось отметить как перенесённый: %2 Копии программы, которые работают с этим "
    "файлом, могут продолжать записывать в него; остановите их, прежде чем переходить на сервер.");

struct CopyReport
{
    struct TableRows
    {
        QString table;
        qint64 rows = 0;
        qint64 bytes = -1; // the documents' bytes of a table of parts; -1 for an ordinary table
    };
    QList<TableRows> tables;
    qint64 documents = 0;
    qint64 documentBytes = 0;
    bool sourceMarked = false; // the source file now refuses writes, naming the target
    // People ("ID ФИО") who cannot log in on the target until `user passwd`: a server gives them roles
    // with login off, a file copied from a server gets no password hashes.
    QStringList waitingForPassword;
};

// What becomes of a source file copied to a server: it is marked as moved there (its copies of the
// program are refused every further write, which would stay unseen on the server), or it stays
// writable. A copy into a file is a backup and never marks its source; a server database is never marked.
enum class SourceAfterCopy { Moved, Writable };

// What moves: the rows of an ordinary table, or the bytes of a table of document parts.
enum class CopyMeasure { Rows, Bytes };
// Called as rows and bytes move; returning false stops the copy (nothing is written).
using CopyProgress = std::function<bool(const QString &table, CopyMeasure measure, qint64 done, qint64 total)>;

// Copies the whole database `from` into `to` (a file or a server address): every row with its
// key and every document part, read in one consistent view of the source and written in one
// transaction of the target, which must hold no rows. A target file that does not exist is
// created, a server database without tables gets the schema first. On failure nothing of the copy
// stays: a created file is removed again. A source file that moves holds its write lock from the
// first row read until its mark commits, right after the target's commit: nothing written to it
// meanwhile could miss the copy, and a failed copy leaves it unmarked.
CopyReport copyDatabase(const QString &from, const QString &to, const CopyProgress &progress = {},
                        SourceAfterCopy after = SourceAfterCopy::Moved);

// The report as the terminal shows it.
QString formatCopyReport(const QString &from, const QString &to, const CopyReport &report);

} // namespace lantira::admin
