#pragma once

#include <QString>
#include <QStringList>

class QSqlDatabase;

// The rights of each person on a server database, kept by the server itself: a login role per
// person, a group role per kind of person, grants, row-level policies and triggers. Used by
// postgresengine.cpp only (through access.h).
namespace lantira::postgres::rights {

// The texts the server answers a refused change with: the program's own refusals, word for word.
struct RuleTexts
{
    QString eventDone;
    QString newestAwaitsReview;
    QString newestAccepted;
    QString deleteNotRejected;
    QString notNewestVersion; // %1: the newest version
    QString wrongVersion;     // %1: the version the report must have
    QString badStatus;
    QString notNew;
    QString reasonRequired;
    QString eventGone;           // an event in the bin, as one deleted
    QString reassignHasReports;  // %1: the task's reports
    QString acceptedBlocksRemoval;
};

// The SQLSTATE of a refusal by one of those rules.
inline const QString RuleState = QStringLiteral("LN001");

// Role names are unique in the whole cluster, which several databases may share: each database
// has a prefix of its own, kept in lantira_schema.roles.
QString newPrefix(const QString &database);
QString executorGroup(const QString &prefix);
QString supervisorGroup(const QString &prefix);
QString directoryRole(const QString &prefix);
QString personRole(const QString &prefix, qint64 person);

// Everything that sets the rights up in a database that has its tables: run by the owner, in
// one transaction. `schema` is where the tables are, `database` the database's name.
QStringList installStatements(const QString &prefix, const QString &schema, const QString &database,
                              const RuleTexts &texts);

// The rights on the journal of judgements and on what each person was told, and the report rules
// that ask a rejection for its reason: part of installStatements, and what a database of the
// version before the journal gets.
QStringList journalStatements(const QString &prefix, const QString &schema, const RuleTexts &texts);

// A supervisor's right to edit their open event's own fields, and the journal's trigger of edits
// run as the owner: part of installStatements, and what a database of the version before gets.
QStringList editStatements(const QString &prefix, const QString &schema);

// The bin (a supervisor moves their own event there and back, and erases only what is there;
// nothing of a binned event changes), replacing an open event's order (the old one kept by the
// journal), changing and removing tasks with their rules, and the journal's triggers of these run
// as the owner: part of installStatements, and what a database of the version before gets.
QStringList correctionStatements(const QString &prefix, const QString &schema, const RuleTexts &texts);

// Each person keeps only their own marks of the reminders they were given: part of
// installStatements, and what a database of the version before gets.
QStringList reminderStatements(const QString &prefix, const QString &schema);

// The statements that give a person their role (login off) and record it; `supervisor` picks the group.
QStringList addPersonStatements(const QString &prefix, qint64 person, bool supervisor);
QStringList kindStatements(const QString &prefix, qint64 person, bool supervisor);
QString loginStatement(const QString &role, bool allowed);
// Records whether `role` has a password now (read back by the login statements' callers).
QString passwordSetStatement(const QString &role, bool set);
// Sets the password of `role` from a verifier computed here, so the clear text never leaves
// this process; an empty password removes it.
QString passwordStatement(QSqlDatabase &db, const QString &role, const QString &password);

} // namespace lantira::postgres::rights
