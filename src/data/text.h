#pragma once

#include <QString>

#include <algorithm>

namespace lantira {

// Whether a typed value holds nothing but blanks (spaces, tabs, line breaks, no-break spaces):
// such a value counts as not given.
inline bool isBlank(const QString &text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isSpace(); });
}

} // namespace lantira
