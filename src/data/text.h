#pragma once

#include <QString>

namespace lantira {

// A required text made only of blanks (spaces, tabs, line breaks, no-break spaces) holds no value.
inline bool isBlank(const QString &s)
{
    return s.trimmed().isEmpty();
}

// The form in which a search compares texts: letter case ignored (Cyrillic too) and ё read as е,
// as people type it. The typed text and the searched ones both go through it, so they agree.
inline QString searchForm(const QString &s)
{
    QString folded = s.toCaseFolded();
    folded.replace(QChar(0x0451), QChar(0x0435));
    return folded;
}

} // namespace lantira
