#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace lantira::csv {

// A table as CSV that spreadsheet programs open with Cyrillic and line breaks intact: UTF-8 with
// a byte-order mark, ";" between fields, CRLF after every record, and a field quoted (its quotes
// doubled) when it holds ";", a quote, a line break or spaces at either end. Line breaks inside a
// field are kept as they are. The first record is the header.
QByteArray encode(const QStringList &header, const QList<QStringList> &rows);

// Writes encode(header, rows) to `path` whole or not at all; an existing file is replaced. A
// database file in use is refused. Throws Error with the cause.
void write(const QString &path, const QStringList &header, const QList<QStringList> &rows);

inline constexpr char Separator = ';';

} // namespace lantira::csv
