#pragma once

#include <QString>

namespace lantira {

// A required text made only of blanks (spaces, tabs, line breaks, no-break spaces) holds no value.
inline bool isBlank(const QString &s)
{
    return s.trimmed().isEmpty();
}

} // namespace lantira
