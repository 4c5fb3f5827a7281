/*
 * Turns dates between stored or typed text and QDate. Two strict readers, one for dd.MM.yyyy and
 * one for yyyy-MM-dd, check length and separators before looking at digits; parse() tries them in
 * that order, and format() relies on parse() for text. Unreadable text gives an invalid QDate
 * rather than an exception, so callers have to test isValid().
 */
#include "dates.h"


namespace lantira::dates {

namespace {

// The caller makes sure that `t` reaches from + count. isDigit() also accepts digits of other
// scripts; the bound at '9' leaves only 0 to 9, which number() relies on.
bool digits(const QString &t, int from, int count)
{
    for (int i = from; i < from + count; ++i)
        if (!t.at(i).isDigit() || t.at(i).unicode() > '9')
            return false;
    return true;
}

int number(const QString &t, int from, int count)
{
    int n = 0;
    for (int i = from; i < from + count; ++i)
        n = n * 10 + (t.at(i).unicode() - '0');
    return n;
}

// dd.MM.yyyy, checked by hand: list sorts parse every row.
QDate dayOfText(const QString &t)
{
    if (t.size() != 10 || t.at(2) != QLatin1Char('.') || t.at(5) != QLatin1Char('.') || !digits(t, 0, 2)
        || !digits(t, 3, 2) || !digits(t, 6, 4))
        return {};
    return QDate(number(t, 6, 4), number(t, 3, 2), number(t, 0, 2));
}

// yyyy-MM-dd, optionally followed by a time.
QDate dayOfIso(const QString &t)
{
    if (t.size() < 10 || t.at(4) != QLatin1Char('-') || t.at(7) != QLatin1Char('-') || !digits(t, 0, 4)
        || !digits(t, 5, 2) || !digits(t, 8, 2))
        return {};
    // "2024-05-01T10:30" passes and "2024-05-0110" does not; what follows the separator is not
    // examined.
    if (t.size() > 10 && t.at(10) != QLatin1Char(' ') && t.at(10) != QLatin1Char('T'))
        return {};
    return QDate(number(t, 0, 4), number(t, 5, 2), number(t, 8, 2));
}

} // namespace

bool isValidDateText(const QString &text) { return dayOfText(text).isValid(); }

QDate typedDay(const QString &typed, int year, int month)
{
    const QString t = typed.trimmed();
    if (t.size() == 10)
        return dayOfText(t);
    if ((t.size() == 1 || t.size() == 2) && digits(t, 0, int(t.size())))
        return QDate(year, month, number(t, 0, int(t.size())));
    return {};
}

QDate parse(const QString &value)
{
    const QString v = value.trimmed();
    const QDate day = dayOfText(v);
    return day.isValid() ? day : dayOfIso(v);
}

QVariant format(const QVariant &value, const QString &fmt)
{
    if (value.isNull() || !value.isValid())
        return QVariant(QMetaType::fromType<QString>());
    const QString text = value.toString();
    // A typed date-time is formatted directly and keeps its time of day; text goes through
    // parse(), which keeps the day alone.
    if (value.metaType().id() == QMetaType::QDateTime)
        return value.toDateTime().toString(fmt);
    if (value.metaType().id() == QMetaType::QDate)
        return value.toDate().toString(fmt);
    const QDate day = parse(text);
    if (!day.isValid())
        return text;
    return day.toString(fmt);
}

QString toText(const QDate &date) { return date.toString(TextFormat); }

QString todayText() { return toText(QDate::currentDate()); }

QString toStorage(const QDateTime &dateTime) { return dateTime.toString(StorageFormat); }

} // namespace lantira::dates
