#pragma once

#include <QString>

namespace lantira {

// Characters as the database counts them (code points), so a check here agrees with the column.
inline qsizetype characterCount(const QString &text)
{
    return text.toUcs4().size();
}

// The refusal shown for a value wider than its column; empty when the value fits.
inline QString widthRefusal(const QString &field, const QString &value, qsizetype limit)
{
    const qsizetype count = characterCount(value);
    if (count <= limit)
        return {};
    return QStringLiteral("Поле «%1» может содержать не более %2 символов, а введено %3. "
                          "Сократите его; ничего не записано.")
        .arg(field)
        .arg(limit)
        .arg(count);
}

} // namespace lantira
