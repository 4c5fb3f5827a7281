#include "schema.h"

#include "database.h"
#include "engineface.h"
#include "error.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace lantira::schema {

QString upgradeCopyName(const QString &path, int fromVersion)
{
    const QString base = QStringLiteral("%1.v%2").arg(path).arg(fromVersion);
    QString name = base + QStringLiteral(".bak");
    for (int n = 2; QFileInfo::exists(name) || QFileInfo::exists(name + QStringLiteral(".part")); ++n)
        name = QStringLiteral("%1-%2.bak").arg(base).arg(n);
    return name;
}

bool isUpgradeCopyName(const QString &databaseName, const QString &name)
{
    // The forms upgradeCopyName gives, and ".part" while the copy is written.
    const QRegularExpression copy(
        QStringLiteral("^%1\\.v\\d+(-\\d+)?\\.bak(\\.part)?$").arg(QRegularExpression::escape(databaseName)),
        QRegularExpression::CaseInsensitiveOption);
    return copy.match(name).hasMatch();
}

Upgraded upgrade(const QString &path, const std::function<bool(Stage, qint64, qint64)> &progress)
{
    Database db(path, Database::OpenMode::ForUpgrade);
    // The write lock is held from the copy to the last change: the copy is exactly what was
    // converted, and no copy of the program writes in between.
    Transaction tx(db);
    const int from = db.schemaVersion();
    if (from == db.engine().currentSchemaVersion())
        return {};
    // Each engine has its own steps (a copy first where a step rewrites stored data).
    return db.engine().upgrade(tx, from, progress);
}

} // namespace lantira::schema
