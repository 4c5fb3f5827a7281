/*
 * Chooses the engine for a location and holds helpers for the implementations. forLocation() and
 * isServerLocation() both ask PostgresEngine::takes(), so their answers agree, and whatever it
 * does not take is opened as SQLite.
 */
#include "engineface.h"

#include "postgresengine.h"
#include "sqliteengine.h"

namespace lantira {

// The one place that tells the engines apart: by the kind of location.
std::unique_ptr<EngineFace> EngineFace::forLocation(const QString &location, Database *db)
{
    if (PostgresEngine::takes(location))
        return std::make_unique<PostgresEngine>(location, db);
    return std::make_unique<SqliteEngine>(location, db);
}

bool EngineFace::isServerLocation(const QString &location)
{
    return PostgresEngine::takes(location);
}

void EngineFace::setServerWaitNotice(ServerWaitNotice notice)
{
    PostgresEngine::setWaitNotice(std::move(notice));
}

QStringList EngineFace::keyedTables()
{
    QStringList keyed;
    for (const schema::Table &t : schema::tables())
        for (const schema::Column &c : t.columns)
            if (c.kind == schema::Kind::Key)
                keyed << QLatin1String(t.name).toString();
    return keyed;
}

// Doubles each single quote and adds the outer ones: O'Brien becomes 'O''Brien'. `text` is taken
// by value because replace() changes it in place.
QString EngineFace::quotedText(QString text)
{
    return QStringLiteral("'%1'").arg(text.replace(QLatin1Char('\''), QLatin1String("''")));
}

} // namespace lantira
