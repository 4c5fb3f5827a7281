#include "textdates.h"

#include "data/dates.h"

#include <QDate>
#include <QRegularExpression>

namespace lantira::admin {

namespace {

TextDate converted(int year, int month, int day, const QString &original)
{
    const QDate date(year, month, day);
    if (!date.isValid())
        return {original, TextDate::Outcome::Unclear};
    return {dates::toText(date), TextDate::Outcome::Converted};
}

} // namespace

TextDate normalizeTextDate(const QString &text)
{
    if (text.isEmpty() || dates::isValidDateText(text))
        return {text, TextDate::Outcome::Kept};
    const QString v = text.trimmed();
    // A time of day may follow the day (a date-time written as text); the day is what is kept.
    static const QString time = QStringLiteral("(?:[ T]\\d{1,2}:\\d{2}(?::\\d{2}(?:\\.\\d+)?)?)?$");
    // Dots mean day.month.year in every locale that writes them so.
    static const QRegularExpression dotted(QStringLiteral("^(\\d{1,2})\\.(\\d{1,2})\\.(\\d{4})") + time);
    static const QRegularExpression yearFirst(QStringLiteral("^(\\d{4})[-./](\\d{1,2})[-./](\\d{1,2})") + time);
    // Slashes and dashes are day-first in some locales and month-first in others.
    static const QRegularExpression slashed(QStringLiteral("^(\\d{1,2})[/-](\\d{1,2})[/-](\\d{4})") + time);
    if (const auto m = dotted.match(v); m.hasMatch())
        return converted(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt(), text);
    if (const auto m = yearFirst.match(v); m.hasMatch())
        return converted(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), text);
    if (const auto m = slashed.match(v); m.hasMatch()) {
        const int a = m.captured(1).toInt();
        const int b = m.captured(2).toInt();
        const int year = m.captured(3).toInt();
        if (a == b || (a > 12 && b <= 12))
            return converted(year, b, a, text);
        if (b > 12 && a <= 12)
            return converted(year, a, b, text);
    }
    return {text, TextDate::Outcome::Unclear};
}

} // namespace lantira::admin
