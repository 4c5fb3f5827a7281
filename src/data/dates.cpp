#include "dates.h"

#include <QRegularExpression>

namespace lantira::dates {

bool IsValidDateText(const QString &text)
{
    static const QRegularExpression shape(QStringLiteral("^\\d{2}\\.\\d{2}\\.\\d{4}$"));
    return shape.match(text).hasMatch() && QDate::fromString(text, TextFormat).isValid();
}

QDate parse(const QString &value)
{
    const QString v = value.trimmed();
    if (IsValidDateText(v))
        return QDate::fromString(v, TextFormat);
    static const QRegularExpression iso(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})([ T].*)?$"));
    if (const auto m = iso.match(v); m.hasMatch())
        return QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    return {};
}

QVariant format(const QVariant &value, const QString &fmt)
{
    if (value.isNull() || !value.isValid())
        return QVariant(QMetaType::fromType<QString>());
    const QString text = value.toString();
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
