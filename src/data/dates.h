#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>

namespace lantira::dates {

// Stored text dates are always this form, whatever the machine's locale.
inline const QString TextFormat = QStringLiteral("dd.MM.yyyy");
// How the one date-time column (proekti.dat_isp_plan) is stored.
inline const QString StorageFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// A real calendar day written exactly as dd.MM.yyyy (an emptied mask, a partial date or 31.02.2020 are not).
bool isValidDateText(const QString &text);

// The day typed into a calendar that shows `month` of `year`: a whole dd.MM.yyyy, or the number
// of a day of that month ("7", "07"); invalid when it is neither or no such day exists.
QDate typedDay(const QString &typed, int year, int month);

// The day that a stored value denotes: a text date, an ISO date or date-time; invalid when neither.
QDate parse(const QString &value);

// What FORMAT(value, format) yields: the day in `format`, no value for no value,
// and the value itself when it is not a date.
QVariant format(const QVariant &value, const QString &format = TextFormat);

QString toText(const QDate &date);
QString todayText();
QString toStorage(const QDateTime &dateTime);

} // namespace lantira::dates
