#pragma once

#include <QString>

namespace lantira {

// A text of spaces, tabs or no-break spaces only counts as no value.
inline bool isBlank(const QString &s)
{
    return s.trimmed().isEmpty();
}

} // namespace lantira
