#include "access.h"

#include "database.h"
#include "events.h"
#include "people.h"
#include "reports.h"
#include "postgres.h"
#include "serverrights.h"

#include <QSqlQuery>

namespace lantira::access {

namespace rights = postgres::rights;

namespace {

QString prefixOf(Database &db)
{
    return db.scalar(QStringLiteral("SELECT roles FROM lantira_schema")).toString();
}

QString roleOf(Database &db, qint64 person)
{
    const QVariant role = db.scalar(QStringLiteral("SELECT role FROM lantira_people WHERE person = :p1"),
                                    {{QStringLiteral("p1"), person}});
    if (!role.isValid())
        throw Error(QStringLiteral("У человека с номером %1 нет роли на сервере базы данных.").arg(person));
    return role.toString();
}

void run(Database &db, const QStringList &statements)
{
    for (const QString &statement : statements)
        db.exec(statement);
}

rights::RuleTexts ruleTexts()
{
    return {events::DoneRefusal,   reports::NewestAwaitsReview, reports::NewestAccepted, reports::DeleteRefusal,
            reports::NotNewestVersion, reports::WrongVersion,   reports::BadStatus,      reports::NotNew};
}

} // namespace

void install(Database &db)
{
    if (db.isFile())
        return;
    Transaction tx(db);
    const QString schema = db.scalar(QStringLiteral("SELECT current_schema()")).toString();
    const QString database = db.scalar(QStringLiteral("SELECT current_database()")).toString();
    run(db, rights::installStatements(rights::newPrefix(database), schema, database, ruleTexts()));
    tx.commit();
}

QStringList giveRoles(Database &db)
{
    if (db.isFile())
        return {};
    Transaction tx(db);
    const QString prefix = prefixOf(db);
    QSqlQuery q = db.exec(QStringLiteral("SELECT id, pror, fio FROM users WHERE id NOT IN (SELECT person FROM lantira_people) "
                                         "ORDER BY id"));
    std::vector<std::pair<qint64, bool>> people;
    QStringList waiting;
    while (q.next()) {
        people.emplace_back(q.value(0).toLongLong(), people::isSupervisor(q.value(1)));
        waiting << QStringLiteral("%1 %2").arg(q.value(0).toLongLong()).arg(q.value(2).toString());
    }
    db.checkDone(q);
    q = QSqlQuery();
    for (const auto &[person, supervisor] : people)
        run(db, rights::addPersonStatements(prefix, person, supervisor));
    // The server checks passwords itself: no hash stays where it could be read.
    db.exec(QStringLiteral("UPDATE users SET pass = NULL WHERE pass IS NOT NULL"));
    tx.commit();
    return waiting;
}

void personAdded(Database &db, qint64 person, bool supervisor, bool canLogIn, const QString &password)
{
    if (db.isFile())
        return;
    Transaction tx(db);
    const QString prefix = prefixOf(db);
    run(db, rights::addPersonStatements(prefix, person, supervisor));
    if (!password.isEmpty()) {
        const QString role = rights::personRole(prefix, person);
        db.exec(rights::passwordStatement(db.sql(), role, password));
        db.exec(rights::passwordSetStatement(role, true));
        db.exec(rights::loginStatement(role, canLogIn));
    }
    tx.commit();
}

void passwordChanged(Database &db, qint64 person, const QString &password)
{
    if (db.isFile())
        return;
    Transaction tx(db);
    const QString role = roleOf(db, person);
    db.exec(rights::passwordStatement(db.sql(), role, password));
    db.exec(rights::passwordSetStatement(role, !password.isEmpty()));
    const QVariant mon = db.scalar(QStringLiteral("SELECT mon FROM users WHERE id = :p1"), {{QStringLiteral("p1"), person}});
    db.exec(rights::loginStatement(role, !password.isEmpty() && mon.isValid() && mon.toInt() == int(people::Login::Allowed)));
    tx.commit();
}

void loginChanged(Database &db, qint64 person, bool allowed)
{
    if (db.isFile())
        return;
    // Without a password the login stays off until `user passwd`.
    const bool passwordSet = db.scalar(QStringLiteral("SELECT password_set FROM lantira_people WHERE person = :p1"),
                                       {{QStringLiteral("p1"), person}})
                                 .toBool();
    db.exec(rights::loginStatement(roleOf(db, person), allowed && passwordSet));
}

void kindChanged(Database &db, qint64 person, bool supervisor)
{
    if (db.isFile())
        return;
    Transaction tx(db);
    const QString prefix = prefixOf(db);
    roleOf(db, person);
    run(db, rights::kindStatements(prefix, person, supervisor));
    tx.commit();
}

QString directoryRole(Database &db)
{
    return db.isFile() ? QString() : rights::directoryRole(prefixOf(db));
}

QString directoryLocation(Database &db)
{
    return db.isFile() ? db.path() : postgres::withUser(db.path(), directoryRole(db));
}

void setDirectoryPassword(Database &db, const QString &password)
{
    const QString role = directoryRole(db);
    Transaction tx(db);
    db.exec(rights::passwordStatement(db.sql(), role, password));
    db.exec(rights::loginStatement(role, !password.isEmpty()));
    tx.commit();
}

bool signIn(Database &db, qint64 person, const QString &password)
{
    if (db.isFile())
        return people::passwordMatches(db, person, password);
    const QVariant role = db.scalar(QStringLiteral("SELECT role FROM lantira_people WHERE person = :p1"),
                                    {{QStringLiteral("p1"), person}});
    // The server never lets anybody in without a password.
    if (!role.isValid() || password.isEmpty())
        return false;
    return db.signInAs(role.toString(), password);
}

QMap<qint64, ServerLogin> serverLogins(Database &db)
{
    QMap<qint64, ServerLogin> logins;
    if (db.isFile())
        return logins;
    QSqlQuery q = db.exec(QStringLiteral("SELECT l.person, l.role, coalesce(r.rolcanlogin, false) FROM lantira_people l "
                                         "LEFT JOIN pg_roles r ON r.rolname = l.role"));
    while (q.next())
        logins.insert(q.value(0).toLongLong(), {q.value(1).toString(), q.value(2).toBool()});
    db.checkDone(q);
    return logins;
}

bool readsEverything(Database &db)
{
    if (db.isFile())
        return true;
    return db.scalar(QStringLiteral("SELECT has_table_privilege('proekti', 'SELECT')")).toBool();
}

} // namespace lantira::access
