#include "location.h"

#include <QFileInfo>
#include <QSettings>

namespace lantira {

QString databaseLocation()
{
    if (const QString fromEnvironment = qEnvironmentVariable("LANTIRA_DATABASE"); !fromEnvironment.trimmed().isEmpty())
        return fromEnvironment.trimmed();
    if (QFileInfo(SettingsFileName).isFile()) {
        const QSettings settings(SettingsFileName, QSettings::IniFormat);
        if (const QString url = settings.value(QStringLiteral("database/url")).toString().trimmed(); !url.isEmpty())
            return url;
    }
    return QStringLiteral("res.dat");
}

} // namespace lantira
