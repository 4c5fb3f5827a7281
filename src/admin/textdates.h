#pragma once

#include <QString>

namespace lantira::admin {

// A stored text date brought to dd.MM.yyyy where that is certain.
struct TextDate
{
    enum class Outcome {
        Kept, // already dd.MM.yyyy, or empty
        Converted, // another form naming one day for certain
        Unclear, // not a date, or a form that could name two days: kept as it is
    };
    QString value;
    Outcome outcome = Outcome::Kept;
};

TextDate normalizeTextDate(const QString &text);

} // namespace lantira::admin
