#pragma once

#include <QString>

namespace lantira {

// Where the program's database is, as the working folder and the environment say: the variable
// LANTIRA_DATABASE, else "url" in the [database] group of lantira.ini in the working folder, else
// res.dat there. Either a file path or a postgresql:// address. Throws Error for a settings file
// the program cannot follow (naming the file, the line and what it expects) and for an address
// of another kind (mysql://…), which would otherwise be taken for a file name.
QString databaseLocation();

// The name of the settings file read from the working folder.
inline const QString SettingsFileName = QStringLiteral("lantira.ini");

// What lantira.ini is expected to hold, for the messages about it.
inline const QString SettingsExpected = QStringLiteral(
    "Ожидается раздел [database] с одним ключом url: адрес базы данных на сервере "
    "(url=postgresql://пользователь@сервер:порт/база) или путь к файлу базы данных (url=/путь/res.dat).");

// Whether `location` is an address of a kind the program cannot open ("mysql://…", "file://…"):
// neither a server address nor a path.
bool isForeignAddress(const QString &location);
// The refusal of such an address, saying where it came from ("Переменная LANTIRA_DATABASE"), if given.
QString foreignAddressMessage(const QString &location, const QString &source = QString());

} // namespace lantira
