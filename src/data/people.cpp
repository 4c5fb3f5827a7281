/*
 * Answers questions about rows of users (supervisor or not, password right or not) and locks those
 * without a password, reading the database anew for each question about a person.
 */
#include "people.h"

#include "database.h"
#include "passwords.h"

#include <QSqlQuery>

namespace lantira::people {

bool isSupervisor(const QVariant &pror)
{
    return !pror.isNull() && pror.toInt() == int(Role::Supervisor);
}

bool isSupervisor(Database &db, qint64 person)
{
    return isSupervisor(db.scalar(QStringLiteral("SELECT pror FROM users WHERE id=:p1"), {{QStringLiteral("p1"), person}}));
}

QStringList lockPasswordless(Database &db)
{
    // One transaction covers the list and the update, so an exception between them leaves no
    // half-done change.
    Transaction tx(db);
    QStringList locked;
    QSqlQuery q = db.exec(QStringLiteral("SELECT id, fio FROM users WHERE pass IS NULL OR pass = '' ORDER BY id"));
    while (q.next())
        locked << QStringLiteral("%1 %2").arg(q.value(0).toLongLong()).arg(q.value(1).toString());
    // next() also returns false on an error, so the loop's end alone does not prove the list
    // complete.
    db.checkDone(q);
    // Lets go of the finished SELECT before the same rows are updated.
    q = QSqlQuery();
    db.exec(QStringLiteral("UPDATE users SET pass = :p1 WHERE pass IS NULL OR pass = ''"),
            {{QStringLiteral("p1"), passwords::Locked}});
    tx.commit();
    return locked;
}

bool passwordMatches(Database &db, const QVariant &personKey, const QString &typed)
{
    if (!personKey.isValid() || personKey.isNull())
        return false;
    // Without a row there is no stored password to compare with, which would otherwise let an
    // empty box in.
    QSqlQuery q = db.exec(QStringLiteral("SELECT pass FROM users WHERE id=:p1 AND mon=:p2"),
                          {{QStringLiteral("p1"), personKey}, {QStringLiteral("p2"), int(Login::Allowed)}});
    if (!q.next())
        return false;
    return passwords::matches(q.value(0), typed);
}

} // namespace lantira::people
