/*
 * Passes every question about people's rights on to the rights object of the engine behind the
 * given database, so callers use the same functions for a file and a server. Nothing is kept here
 * between calls: the engine is asked for its rights object each time, and results and errors come
 * back unchanged.
 */
#include "access.h"

#include "database.h"
#include "engineface.h"

namespace lantira::access {

// Each engine keeps the people's rights in its own way (engineface.h: Rights).

void install(Database &db)
{
    db.engine().rights().install(db);
}

QStringList giveRoles(Database &db)
{
    return db.engine().rights().giveRoles(db);
}

void personAdded(Database &db, qint64 person, bool supervisor, bool canLogIn, const QString &password)
{
    db.engine().rights().personAdded(db, person, supervisor, canLogIn, password);
}

void passwordChanged(Database &db, qint64 person, const QString &password)
{
    db.engine().rights().passwordChanged(db, person, password);
}

void loginChanged(Database &db, qint64 person, bool allowed)
{
    db.engine().rights().loginChanged(db, person, allowed);
}

void kindChanged(Database &db, qint64 person, bool supervisor)
{
    db.engine().rights().kindChanged(db, person, supervisor);
}

QString directoryRole(Database &db)
{
    return db.engine().rights().directoryRole(db);
}

QString directoryLocation(Database &db)
{
    return db.engine().rights().directoryLocation(db);
}

void setDirectoryPassword(Database &db, const QString &password)
{
    db.engine().rights().setDirectoryPassword(db, password);
}

bool signIn(Database &db, qint64 person, const QString &password)
{
    return db.engine().rights().signIn(db, person, password);
}

QMap<qint64, ServerLogin> serverLogins(Database &db)
{
    return db.engine().rights().serverLogins(db);
}

// Program::run() asks this when the login window closes without an accepted password; false ends
// the program before the main window is built.
bool readsEverything(Database &db)
{
    return db.engine().rights().readsEverything(db);
}

} // namespace lantira::access
