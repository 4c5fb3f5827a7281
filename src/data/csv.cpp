/*
 * Turns a header and rows into CSV bytes and writes them to a file. The whole table is built in
 * memory first, record by record and field by field, and only then is the new file created and
 * committed.
 */
#include "csv.h"

#include "database.h"
#include "error.h"
#include "files.h"

#include <QDir>

namespace lantira::csv {

namespace {

// Quotes are doubled before the outer pair is added, so a;"b" becomes "a;""b""". The isEmpty test
// guards front() and back(), and an empty value stays unquoted.
QString field(const QString &value)
{
    const bool quote = value.contains(QLatin1Char(Separator)) || value.contains(QLatin1Char('"')) ||
                       value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r')) ||
                       (!value.isEmpty() && (value.front().isSpace() || value.back().isSpace()));
    if (!quote)
        return value;
    QString quoted = value;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// The separator goes before each field but the first, so a record never gains an empty last field.
void append(QString &out, const QStringList &record)
{
    for (qsizetype i = 0; i < record.size(); ++i) {
        if (i > 0)
            out += QLatin1Char(Separator);
        out += field(record.at(i));
    }
    out += QLatin1String("\r\n");
}

} // namespace

QByteArray encode(const QStringList &header, const QList<QStringList> &rows)
{
    QString text;
    append(text, header);
    for (const QStringList &row : rows)
        append(text, row);
    return QByteArrayLiteral("\xEF\xBB\xBF") + text.toUtf8();
}

void write(const QString &path, const QStringList &header, const QList<QStringList> &rows)
{
    // Checked before the new version is created, so a refusal leaves the database file untouched.
    if (Database::isDatabaseFile(path))
        throw Error(QStringLiteral("Файл «%1» — это файл базы данных, с которой работает программа; "
                                   "таблица не может его заменить. Ничего не записано.")
                        .arg(QDir::toNativeSeparators(path)));
    const QByteArray bytes = encode(header, rows);
    // The place the user chose, links included.
    files::NewVersion file(path, files::Links::Follow);
    file.create();
    // A short write throws before commit(), so an incomplete table is never committed as the new
    // version.
    if (file.write(bytes) != bytes.size())
        throw Error(QStringLiteral("Не удалось записать файл «%1»: %2").arg(QDir::toNativeSeparators(path), file.errorString()),
                    file.failureDetail());
    file.commit();
}

} // namespace lantira::csv
