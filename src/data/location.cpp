/*
 * Picks the database location from the environment, then the settings file, then a fixed file
 * name. The first source that is present decides: an error in it is thrown, not passed over for
 * the next source. The settings file is gone through twice, once line by line to check its form
 * and once by QSettings for the value. Both configured sources are tested with isForeignAddress,
 * so they refuse the same addresses.
 */
#include "location.h"

#include "error.h"
#include "files.h"
#include "database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>

namespace lantira {

// The pattern needs a scheme and "://" at the very start, so a path like C:\data\res.dat, which
// has only the colon, does not match. Server addresses do match and are let through by the second
// test.
bool isForeignAddress(const QString &location)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    return scheme.match(location.trimmed()).hasMatch() && !Database::isServerLocation(location.trimmed());
}

QString foreignAddressMessage(const QString &location, const QString &source)
{
    const QString message = QStringLiteral("адрес базы данных «%1» не поддерживается. Программа работает с базой "
                                           "PostgreSQL (postgresql://пользователь@сервер:порт/база) или с файлом "
                                           "базы данных (путь к нему).")
                                .arg(location.trimmed());
    // The message begins in lower case so that it can follow the source and a colon; standing
    // alone, it gets a capital.
    return source.isEmpty() ? message.left(1).toUpper() + message.mid(1) : source + QStringLiteral(": ") + message;
}

namespace {

// The settings file is read line by line first, so that a misspelt section or key is refused
// with its line rather than ignored; the value itself is read as QSettings wrote it.
QString locationFromSettings(const QString &file)
{
    const QString shown = QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath());
    // Only builds the Error; the caller throws it. The last two texts go in with one arg call, so
    // a "%1" inside a quoted settings line is not taken for a placeholder.
    const auto refuse = [&](int line, const QString &what) {
        return Error(QStringLiteral("Файл настроек «%1», строка %2: %3. %4").arg(shown).arg(line).arg(what, SettingsExpected));
    };
    const QList<QByteArray> lines = files::openRegularForReading(file)->readAll().split('\n');
    QString section;
    // Lines count from 1, so 0 means that no url has been met yet.
    int urlLine = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const int number = int(i) + 1;
        const QString text = QString::fromUtf8(lines.at(i)).trimmed();
        if (text.isEmpty() || text.startsWith(QLatin1Char(';')) || text.startsWith(QLatin1Char('#')))
            continue;
        if (text.startsWith(QLatin1Char('['))) {
            if (!text.endsWith(QLatin1Char(']')))
                throw refuse(number, QStringLiteral("строка «%1» не понята").arg(text));
            section = text.mid(1, text.size() - 2).trimmed();
            if (section != QLatin1String("database"))
                throw refuse(number, QStringLiteral("неизвестный раздел «%1»").arg(text));
            continue;
        }
        const qsizetype equals = text.indexOf(QLatin1Char('='));
        // Catches both a line without "=" (-1) and one with nothing before it (0).
        if (equals <= 0)
            throw refuse(number, QStringLiteral("строка «%1» не понята").arg(text));
        const QString key = text.left(equals).trimmed();
        if (section.isEmpty())
            throw refuse(number, QStringLiteral("ключ «%1» стоит вне раздела [database]").arg(key));
        if (key != QLatin1String("url"))
            throw refuse(number, QStringLiteral("неизвестный ключ «%1»").arg(key));
        if (urlLine != 0)
            throw refuse(number, QStringLiteral("ключ url повторён (первый раз — в строке %1)").arg(urlLine));
        urlLine = number;
    }
    if (urlLine == 0)
        throw Error(QStringLiteral("Файл настроек «%1» не называет базу данных. %2").arg(shown, SettingsExpected));
    const QSettings settings(file, QSettings::IniFormat);
    // QSettings splits an unquoted value at commas: /data/a,b.dat arrives as two strings, and the
    // join makes it one path again.
    const QString url = settings.value(QStringLiteral("database/url")).toStringList().join(QLatin1Char(',')).trimmed();
    if (url.isEmpty())
        throw refuse(urlLine, QStringLiteral("адрес базы данных не указан"));
    if (isForeignAddress(url))
        throw refuse(urlLine, QStringLiteral("адрес базы данных «%1» не поддерживается").arg(url));
    return url;
}

} // namespace

QString databaseLocation()
{
    // A variable holding only blanks counts as unset.
    if (const QString fromEnvironment = qEnvironmentVariable("LANTIRA_DATABASE"); !fromEnvironment.trimmed().isEmpty()) {
        if (isForeignAddress(fromEnvironment))
            throw Error(foreignAddressMessage(fromEnvironment, QStringLiteral("Переменная LANTIRA_DATABASE")));
        return fromEnvironment.trimmed();
    }
    if (QFileInfo::exists(SettingsFileName))
        return locationFromSettings(SettingsFileName);
    // Returned without checking that the file exists.
    return QStringLiteral("res.dat");
}

} // namespace lantira
