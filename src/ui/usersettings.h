#pragma once

#include <QSettings>

namespace lantira {

// The person's own settings of the program on this computer (the skin, the reminders' days).
inline QSettings userSettings()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("lantira"), QStringLiteral("lantira"));
}

} // namespace lantira
