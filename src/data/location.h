#pragma once

#include <QString>

namespace lantira {

// Where the program's database is, as the working folder and the environment say: the variable
// LANTIRA_DATABASE, else "url" in the [database] group of lantira.ini in the working folder, else
// res.dat there. Either a file path or a postgresql:// address.
QString databaseLocation();

// The name of the settings file read from the working folder.
inline const QString SettingsFileName = QStringLiteral("lantira.ini");

} // namespace lantira
