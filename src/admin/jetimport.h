#pragma once

#include "references.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace lantira::admin {

struct JetImportReport
{
    struct TableRows
    {
        QString table;
        qint64 rows = 0;
    };
    // "otcet id=5, dat": what a text date was and what it became.
    struct DateNote
    {
        QString where;
        QString from;
        QString to;
    };

    QString source;
    QString target;
    QList<TableRows> tables;
    qint64 documents = 0;
    qint64 documentBytes = 0;
    // Values of the long binary columns that the program never reads (progr_opis, otcet, reg_list).
    qint64 otherBinaries = 0;
    qint64 otherBinaryBytes = 0;
    qint64 passwordsHashed = 0;
    // Into a server, which keeps no password values: the people ("ID ФИО") who get in only once
    // `user passwd` gives them a password.
    QStringList waitingForPassword;
    qint64 plannedDates = 0;
    QStringList extraUserColumns;
    // Columns of the other tables that the program does not know; not carried.
    QStringList skippedColumns;
    QList<DanglingReferences> dangling;
    QList<DateNote> convertedDates;
    QList<DateNote> keptDates;
};

// Called per row: table, rows done, rows in the table.
using ImportProgress = std::function<void(const QString &table, qint64 done, qint64 total)>;

// Converts the Jet database `oldPath` into a new database `newPath` (which must not exist): every
// row and key kept, passwords hashed (a server gets none), documents byte for byte, in one transaction. Throws Error
// with a readable message; on failure no file is left at `newPath`.
JetImportReport importJet(const QString &oldPath, const QString &newPath, const ImportProgress &progress = {});

// The report as the terminal shows it.
QString formatReport(const JetImportReport &report);

} // namespace lantira::admin
