/*
 * Builds, as text, the PostgreSQL statements that give every person a role of their own and let
 * the server itself enforce who may read, add, judge or delete what. Grants say which tables and
 * columns a group may touch, row policies narrow that to rows, and triggers refuse broken rules
 * with the program's messages. All three lean on lantira_person(), which finds the person through
 * session_user in lantira_people. installStatements() chains the journal, edit, correction and
 * reminder lists in an order they depend on; the later functions add people and change their
 * group, login and password. Nothing is executed here: the caller runs the returned statements, in
 * order, with the owner's rights. Only passwordStatement() needs a live connection, to compute a
 * verifier.
 */
#include "serverrights.h"

#include "error.h"
#include "postgres.h"
#include "schema.h"
#include "people.h"
#include "reportstatus.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>

#include <libpq-fe.h>

namespace lantira::postgres::rights {

namespace {

// A text as an SQL string constant: O'Neil becomes 'O''Neil'. Backslashes are left alone, which is
// right while standard_conforming_strings is on, the server's default. Doubling quotes does
// nothing about dollar signs, so a message that goes into a $$ function body must not contain $$
// itself, or it would end the body early.
QString literal(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// A name as a quoted SQL identifier: a"b becomes "a""b". Quoting also stops the server from
// folding capitals, so the name must be passed exactly as the catalog holds it, and passed once: a
// name already quoted would get the quotes as part of itself.
QString identifier(const QString &name)
{
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// A refusal by a rule, in plpgsql.
QString raise(const QString &message)
{
    // Both values go in through a single arg() call, which replaces in one pass, so a "%1" inside
    // the message is not taken for a place marker. The message travels through USING and not as
    // RAISE's format string, where a percent sign would be read as a parameter.
    return QStringLiteral("RAISE EXCEPTION USING ERRCODE = '%1', MESSAGE = %2;").arg(RuleState, literal(message));
}

// A refusal whose message holds "%1", filled in by the text of the expression `value`. Built by
// concatenation: the message's own "%1" must reach the server as it is.
QString raiseFilled(const QString &message, const QString &value)
{
    // The replacement happens on the server at the moment of refusal, because the value is known
    // only there. With a value of 3, the message's "%1" reaches the user as 3. The expression must
    // yield text, hence the ::text casts of the callers. The result still holds "%1", so it may be
    // joined to other text but never have arg() called on it.
    return QStringLiteral("RAISE EXCEPTION USING ERRCODE = '") + RuleState + QStringLiteral("', MESSAGE = replace(") + literal(message)
        + QStringLiteral(", '%1', ") + value + QStringLiteral(");");
}

// The libpq connection under a Qt database, or nullptr when there is no driver, no valid handle or
// a handle of another type. The driver keeps ownership: the pointer must not be closed here, nor
// kept beyond the life of the connection.
PGconn *connectionOf(QSqlDatabase &db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    // The handle comes as an untyped QVariant, and the cast below is right only for a pointer to a
    // libpq connection. The type can be registered under the struct's name or its typedef, so both
    // spellings are accepted.
    if (!handle.isValid() || (qstrcmp(handle.typeName(), "pg_conn*") != 0 && qstrcmp(handle.typeName(), "PGconn*") != 0))
        return nullptr;
    // constData() points to the stored pointer, not to the connection, hence the extra
    // dereference.
    return *static_cast<PGconn *const *>(handle.constData());
}

// Reports (run as the caller, so that the owner's cascades are told apart): a new one only as the next version of its own task while the event is open, a verdict
// only on the newest, a deletion only of a rejected one. Built by concatenation: the messages
// hold "%1" of their own.
QString reportRules(const QString &schema, const QString &personSession, const RuleTexts &t)
{
    // The status numbers are written into the function's body as constants, so a change of the
    // enum's values takes effect on the server only when the function is created again. In the
    // comparisons a NULL status counts as 0.
    const QString fresh = QString::number(int(ReportStatus::New));
    // An accepted newest report closes its task to further ones: the insert branch refuses the
    // next version, and the delete branch refuses to remove the accepted one.
    const QString accepted = QString::number(int(ReportStatus::Accepted));
    // Rejection is what lets a task move on: only after it may the next version be added or the
    // report itself be deleted. An update that leaves a report rejected needs a reason with at
    // least one non-blank character in the JudgementNoteSetting setting, which must therefore be
    // set in the session before the UPDATE; an unset one reads as empty.
    const QString rejected = QString::number(int(ReportStatus::Rejected));
    // A DELETE is settled before the check for an open event, so a rejected report can go even
    // after the event is done. The expected version is the highest one plus 1: none gives 1;
    // versions 1 and 2 give 3; and if the rejected 2 is deleted, 2 is expected again. A stored
    // NULL version counts as 1, while a new NULL one is refused. Sessions outside the rules get
    // their row back unchanged: old for DELETE, where new is null, since a BEFORE trigger that
    // returns null silently skips the row.
    return QStringLiteral("CREATE OR REPLACE FUNCTION lantira_report_rules() RETURNS trigger LANGUAGE plpgsql "
                          "SET search_path = ") + schema + QStringLiteral(", pg_temp AS $$ DECLARE newest RECORD; highest BIGINT; BEGIN "
                          "IF NOT (") + personSession + QStringLiteral(") THEN IF tg_op = 'DELETE' THEN RETURN old; END IF; RETURN new; END IF; "
                          "IF tg_op = 'DELETE' THEN IF coalesce(old.good, 0) <> ") + rejected + QStringLiteral(" THEN ") + raise(t.deleteNotRejected)
        + QStringLiteral(" END IF; RETURN old; END IF; "
                         "IF NOT lantira_open(lantira_task_event(new.id_ispoln)) THEN ") + raise(t.eventDone)
        + QStringLiteral(" END IF; IF tg_op = 'INSERT' THEN IF coalesce(new.good, 0) <> ") + fresh + QStringLiteral(" THEN ") + raise(t.notNew)
        + QStringLiteral(" END IF; SELECT good INTO newest FROM otcet WHERE id_ispoln = new.id_ispoln ORDER BY id DESC LIMIT 1; "
                         "IF FOUND AND coalesce(newest.good, 0) = ") + accepted + QStringLiteral(" THEN ") + raise(t.newestAccepted)
        + QStringLiteral(" END IF; IF FOUND AND coalesce(newest.good, 0) <> ") + rejected + QStringLiteral(" THEN ") + raise(t.newestAwaitsReview)
        + QStringLiteral(" END IF; SELECT max(coalesce(ver, 1)) INTO highest FROM otcet WHERE id_ispoln = new.id_ispoln; "
                         "IF new.ver IS DISTINCT FROM coalesce(highest, 0) + 1 THEN ")
        + raiseFilled(t.wrongVersion, QStringLiteral("(coalesce(highest, 0) + 1)::text"))
        + QStringLiteral(" END IF; RETURN new; END IF; "
                         "IF new.good IS DISTINCT FROM old.good AND coalesce(new.good, 0) NOT IN (") + fresh + QStringLiteral(", ") + accepted
        + QStringLiteral(", ") + rejected + QStringLiteral(") THEN ") + raise(t.badStatus)
        + QStringLiteral(" END IF; IF new.good IS NOT DISTINCT FROM ") + rejected + QStringLiteral(" AND coalesce(current_setting('")
        + JudgementNoteSetting + QStringLiteral("', true), '') !~ '\\S' THEN ") + raise(t.reasonRequired)
        + QStringLiteral(" END IF; SELECT ver INTO newest FROM otcet WHERE id_ispoln = new.id_ispoln ORDER BY id DESC LIMIT 1; "
                         "IF EXISTS (SELECT 1 FROM otcet WHERE id_ispoln = new.id_ispoln AND id > new.id) THEN ")
        + raiseFilled(t.notNewestVersion, QStringLiteral("coalesce(newest.ver, 1)::text"))
        + QStringLiteral(" END IF; RETURN new; END $$");
}

// The rules hold for a person's session, under any role they may take; the owner (maintenance,
// copies) and the cascades, which run as the owner, pass. Trigger functions only.
QString personSession()
{
    // session_user stays the person through SET ROLE and SECURITY DEFINER, while current_user
    // becomes the function's owner inside a cascade. So when a person deletes an event, the first
    // half still holds but the second turns false, and the tasks go without being checked. The
    // text joins two conditions with AND and has no outer brackets: whoever negates it must add
    // them. tg_relid exists only in trigger functions.
    return QStringLiteral("lantira_person() IS NOT NULL AND NOT pg_has_role(current_user, "
                          "(SELECT relowner FROM pg_class WHERE oid = tg_relid), 'USAGE')");
}

} // namespace

// Each call gives a different prefix, so it is made once and then read from lantira_schema.roles,
// where installStatements() stores it. "My DB-1" with the random number 43981 gives
// lt_mydb1_0000abcd; a name without Latin letters or digits leaves its part empty, lt__0000abcd.
QString newPrefix(const QString &database)
{
    // The database's name makes the roles recognisable; the random part keeps two databases of
    // the same name on one cluster (or a database dropped and made again) apart.
    QString name = database.toLower();
    // Runs after toLower(), otherwise capitals would be dropped instead of kept in small letters.
    name.remove(QRegularExpression(QStringLiteral("[^a-z0-9]")));
    // PostgreSQL cuts identifiers at 63 bytes, and a cut name could coincide with another. With 16
    // characters here the prefix is at most 3 + 16 + 1 + 8 = 28 long, and the longest personal
    // role, "_p" and 19 digits, comes to 49.
    name.truncate(16);
    const quint32 random = QRandomGenerator::system()->generate();
    // Padding with zeros to eight hexadecimal digits keeps the random part of one length. Chained
    // arg() calls are fine here, because the filtered name cannot contain a percent sign.
    return QStringLiteral("lt_%1_%2").arg(name).arg(random, 8, 16, QLatin1Char('0'));
}

// These four names are computed from the prefix each time, so changing a suffix would lose the
// roles of databases already set up. They come back unquoted: SQL that names a role puts
// identifier() around them, SQL that compares or stores the name puts literal().
QString executorGroup(const QString &prefix) { return prefix + QStringLiteral("_executor"); }
QString supervisorGroup(const QString &prefix) { return prefix + QStringLiteral("_supervisor"); }
QString directoryRole(const QString &prefix) { return prefix + QStringLiteral("_directory"); }
// The same text is stored in lantira_people.role and compared with session_user, so it must match
// the role's name character for character. Person 42 gets the prefix followed by _p42.
QString personRole(const QString &prefix, qint64 person) { return prefix + QStringLiteral("_p%1").arg(person); }

// The complete set for a database without roles. It is meant to run once: the added column, the
// roles, functions and policies are created without any "if not exists", so a second run fails at
// its first statement. The program's tables, their sequences, the document tables' delete
// functions and the journal's trigger functions must already exist. Roles belong to the whole
// cluster, not to this database, which is why their names carry the prefix.
QStringList installStatements(const QString &prefix, const QString &schema, const QString &database,
                              const RuleTexts &t)
{
    // The two groups hold the grants and policies and never sign in; a person's role gets them by
    // membership, given in addPersonStatements(). Policies of one command are joined by OR, so a
    // member of both groups would have the wider rights of each.
    const QString ex = identifier(executorGroup(prefix));
    const QString sup = identifier(supervisorGroup(prefix));
    // The directory role sees just enough to offer a login list. It gets no EXECUTE on the helper
    // functions, and a policy runs with the rights of whoever queries, so directory_reads has to
    // spell out its condition and needs the SELECT on lantira_people for it.
    const QString dir = identifier(directoryRole(prefix));
    // Both GRANT and CREATE POLICY take a comma-separated list of roles after TO, so this text
    // serves for either.
    const QString people = ex + QStringLiteral(", ") + sup;
    // Functions that read rows the caller may not see run as the owner, with a fixed path.
    const QString definer = QStringLiteral(" STABLE SECURITY DEFINER SET search_path = %1, pg_temp ").arg(identifier(schema));
    // The qualified call is needed: inside its own initialiser the variable already hides the
    // function of the same name.
    const QString personSession = rights::personSession();
    // An event is open while its completion date is NULL or empty. The brackets belong to the
    // text: WITH CHECK demands them, and without them the OR would break apart the AND conditions
    // it is placed in.
    const QString open = QStringLiteral("(dat_isp_fact IS NULL OR dat_isp_fact = '')");

    // Order matters: SQL functions are checked when created, so lantira_person() and
    // lantira_fresh() precede their users, and the grants ON ALL FUNCTIONS reach only what exists
    // by then. lantira_fresh() compares a 32-bit xmin with a 64-bit transaction id, hence the
    // remainder: 4294967301 leaves 5. It knows the top-level id only, so a row written inside a
    // savepoint is not fresh; an event, its tasks and document must be added in one transaction
    // without one. Subqueries such as "owner IN (SELECT id FROM proekti)" obey the caller's own
    // policies, so parts are visible exactly where their row is.
    QStringList s{
        QStringLiteral("ALTER TABLE lantira_schema ADD COLUMN roles TEXT"),
        QStringLiteral("UPDATE lantira_schema SET roles = %1").arg(literal(prefix)),
        // Whether the role has a password is kept here: only a superuser may read it from the server.
        QStringLiteral("CREATE TABLE lantira_people (person BIGINT PRIMARY KEY, role TEXT NOT NULL UNIQUE, "
                       "password_set BOOLEAN NOT NULL DEFAULT false)"),
        QStringLiteral("CREATE ROLE %1 NOLOGIN").arg(ex),
        QStringLiteral("CREATE ROLE %1 NOLOGIN").arg(sup),
        QStringLiteral("CREATE ROLE %1 NOLOGIN").arg(dir),
        // Only this database's people connect to it, and nobody but the owner makes anything in it.
        QStringLiteral("REVOKE ALL ON DATABASE %1 FROM PUBLIC").arg(identifier(database)),
        QStringLiteral("GRANT CONNECT ON DATABASE %1 TO %2, %3").arg(identifier(database), people, dir),
        QStringLiteral("REVOKE CREATE ON SCHEMA %1 FROM PUBLIC").arg(identifier(schema)),
        QStringLiteral("GRANT USAGE ON SCHEMA %1 TO %2, %3").arg(identifier(schema), people, dir),

        // Who the session's person is: the one whose role signed in.
        QStringLiteral("CREATE FUNCTION lantira_person() RETURNS BIGINT LANGUAGE sql%1"
                       "AS $$ SELECT person FROM lantira_people WHERE role = session_user::text $$")
            .arg(definer),
        QStringLiteral("CREATE FUNCTION lantira_supervises(event BIGINT) RETURNS BOOLEAN LANGUAGE sql%1"
                       "AS $$ SELECT EXISTS (SELECT 1 FROM proekti WHERE id = event AND id_prorektor = lantira_person()) $$")
            .arg(definer),
        QStringLiteral("CREATE FUNCTION lantira_open(event BIGINT) RETURNS BOOLEAN LANGUAGE sql%1"
                       "AS $$ SELECT EXISTS (SELECT 1 FROM proekti WHERE id = event AND %2) $$")
            .arg(definer, open),
        // A row this very transaction made (its xmin is this transaction's id).
        QStringLiteral("CREATE FUNCTION lantira_fresh(x XID) RETURNS BOOLEAN LANGUAGE sql STABLE "
                       "AS $$ SELECT x::text = (pg_current_xact_id()::text::numeric % 4294967296)::text $$"),
        QStringLiteral("CREATE FUNCTION lantira_new_event(event BIGINT) RETURNS BOOLEAN LANGUAGE sql%1"
                       "AS $$ SELECT EXISTS (SELECT 1 FROM proekti WHERE id = event AND lantira_fresh(xmin)) $$")
            .arg(definer),
        // Tasks go to an open event of one's own, or to the event being added.
        QStringLiteral("CREATE FUNCTION lantira_may_add_tasks(event BIGINT) RETURNS BOOLEAN LANGUAGE sql%1"
                       "AS $$ SELECT lantira_new_event(event) OR (lantira_supervises(event) AND lantira_open(event)) $$")
            .arg(definer),
        QStringLiteral("CREATE FUNCTION lantira_my_task(task BIGINT) RETURNS BOOLEAN LANGUAGE sql%1"
                       "AS $$ SELECT EXISTS (SELECT 1 FROM ispolniteli WHERE id = task AND id_users = lantira_person()) $$")
            .arg(definer),
        QStringLiteral("CREATE FUNCTION lantira_my_event(event BIGINT) RETURNS BOOLEAN LANGUAGE sql%1"
                       "AS $$ SELECT EXISTS (SELECT 1 FROM ispolniteli WHERE id_proekti = event AND id_users = lantira_person()) $$")
            .arg(definer),
        QStringLiteral("CREATE FUNCTION lantira_task_event(task BIGINT) RETURNS BIGINT LANGUAGE sql%1"
                       "AS $$ SELECT id_proekti FROM ispolniteli WHERE id = task $$")
            .arg(definer),
        QStringLiteral("CREATE FUNCTION lantira_my_new_report(report BIGINT) RETURNS BOOLEAN LANGUAGE sql%1"
                       "AS $$ SELECT EXISTS (SELECT 1 FROM otcet WHERE id = report AND id_users = lantira_person() "
                       "AND lantira_fresh(xmin)) $$")
            .arg(definer),
        QStringLiteral("REVOKE ALL ON ALL FUNCTIONS IN SCHEMA %1 FROM PUBLIC").arg(identifier(schema)),
        QStringLiteral("GRANT EXECUTE ON ALL FUNCTIONS IN SCHEMA %1 TO %2").arg(identifier(schema), people),

        // What each kind of person may touch at all; the policies below narrow it to rows.
        QStringLiteral("GRANT SELECT ON lantira_schema TO %1, %2").arg(people, dir),
        QStringLiteral("GRANT SELECT ON lantira_people TO %1").arg(dir),
        QStringLiteral("GRANT SELECT (id, fio, mon) ON users TO %1").arg(dir),
        QStringLiteral("GRANT SELECT (id, fio, mon, pror) ON users TO %1").arg(people),
        QStringLiteral("GRANT SELECT ON s_razdel, s_file_opis TO %1").arg(people),
        QStringLiteral("GRANT SELECT ON proekti, ispolniteli, otcet, proekti_prikaz, otcet_file1 TO %1").arg(people),
        QStringLiteral("GRANT INSERT, DELETE ON proekti, ispolniteli TO %1").arg(sup),
        QStringLiteral("GRANT UPDATE (dat_isp_fact) ON proekti TO %1").arg(sup),
        // A document is written after clearing what its row held: for a row just added, nothing.
        QStringLiteral("GRANT INSERT, DELETE ON proekti_prikaz TO %1").arg(sup),
        QStringLiteral("GRANT INSERT ON otcet TO %1").arg(people),
        QStringLiteral("GRANT INSERT, DELETE ON otcet_file1 TO %1").arg(people),
        QStringLiteral("GRANT UPDATE (good), DELETE ON otcet TO %1").arg(sup),
        // The key of a row just added is read back with lastval().
        QStringLiteral("GRANT SELECT ON ALL SEQUENCES IN SCHEMA %1 TO %2").arg(identifier(schema), people),

        QStringLiteral("ALTER TABLE users ENABLE ROW LEVEL SECURITY"),
        // The login list: people who may log in and whose role the server lets sign in.
        QStringLiteral("CREATE POLICY directory_reads ON users FOR SELECT TO %1 USING (mon = %2 AND EXISTS (SELECT 1 FROM "
                       "lantira_people p JOIN pg_roles r ON r.rolname = p.role WHERE p.person = users.id AND r.rolcanlogin))")
            .arg(dir)
            .arg(int(people::Login::Allowed)),
        QStringLiteral("CREATE POLICY people_read ON users FOR SELECT TO %1 USING (true)").arg(people),

        QStringLiteral("ALTER TABLE proekti ENABLE ROW LEVEL SECURITY"),
        QStringLiteral("CREATE POLICY executor_reads ON proekti FOR SELECT TO %1 USING (lantira_my_event(id))").arg(ex),
        QStringLiteral("CREATE POLICY supervisor_reads ON proekti FOR SELECT TO %1 USING (true)").arg(sup),
        QStringLiteral("CREATE POLICY supervisor_adds ON proekti FOR INSERT TO %1 WITH CHECK %2").arg(sup, open),
        QStringLiteral("CREATE POLICY supervisor_completes ON proekti FOR UPDATE TO %1 "
                       "USING (lantira_supervises(id) AND %2) WITH CHECK (lantira_supervises(id))")
            .arg(sup, open),
        QStringLiteral("CREATE POLICY supervisor_deletes ON proekti FOR DELETE TO %1 USING (lantira_supervises(id))").arg(sup),

        QStringLiteral("ALTER TABLE ispolniteli ENABLE ROW LEVEL SECURITY"),
        QStringLiteral("CREATE POLICY executor_reads ON ispolniteli FOR SELECT TO %1 USING (id_users = lantira_person())").arg(ex),
        QStringLiteral("CREATE POLICY supervisor_reads ON ispolniteli FOR SELECT TO %1 USING (true)").arg(sup),
        QStringLiteral("CREATE POLICY supervisor_adds ON ispolniteli FOR INSERT TO %1 WITH CHECK (lantira_may_add_tasks(id_proekti))").arg(sup),
        QStringLiteral("CREATE POLICY supervisor_deletes ON ispolniteli FOR DELETE TO %1 USING (lantira_supervises(id_proekti))").arg(sup),

        QStringLiteral("ALTER TABLE otcet ENABLE ROW LEVEL SECURITY"),
        QStringLiteral("CREATE POLICY executor_reads ON otcet FOR SELECT TO %1 USING (lantira_my_task(id_ispoln))").arg(ex),
        QStringLiteral("CREATE POLICY supervisor_reads ON otcet FOR SELECT TO %1 USING (true)").arg(sup),
        QStringLiteral("CREATE POLICY author_adds ON otcet FOR INSERT TO %1 "
                       "WITH CHECK (id_users = lantira_person() AND lantira_my_task(id_ispoln))")
            .arg(people),
        QStringLiteral("CREATE POLICY supervisor_judges ON otcet FOR UPDATE TO %1 "
                       "USING (lantira_supervises(lantira_task_event(id_ispoln))) "
                       "WITH CHECK (lantira_supervises(lantira_task_event(id_ispoln)))")
            .arg(sup),
        QStringLiteral("CREATE POLICY supervisor_deletes ON otcet FOR DELETE TO %1 "
                       "USING (lantira_supervises(lantira_task_event(id_ispoln)))")
            .arg(sup),

        // A document is read with its row and written once, by whoever adds the row.
        QStringLiteral("ALTER TABLE proekti_prikaz ENABLE ROW LEVEL SECURITY"),
        QStringLiteral("CREATE POLICY readers ON proekti_prikaz FOR SELECT TO %1 USING (owner IN (SELECT id FROM proekti))").arg(people),
        QStringLiteral("CREATE POLICY supervisor_adds ON proekti_prikaz FOR INSERT TO %1 WITH CHECK (lantira_new_event(owner))").arg(sup),
        QStringLiteral("CREATE POLICY supervisor_clears ON proekti_prikaz FOR DELETE TO %1 USING (lantira_new_event(owner))").arg(sup),
        QStringLiteral("ALTER TABLE otcet_file1 ENABLE ROW LEVEL SECURITY"),
        QStringLiteral("CREATE POLICY readers ON otcet_file1 FOR SELECT TO %1 USING (owner IN (SELECT id FROM otcet))").arg(people),
        QStringLiteral("CREATE POLICY author_adds ON otcet_file1 FOR INSERT TO %1 WITH CHECK (lantira_my_new_report(owner))").arg(people),
        QStringLiteral("CREATE POLICY author_clears ON otcet_file1 FOR DELETE TO %1 USING (lantira_my_new_report(owner))").arg(people),

        // Parts and rows under a deleted row go with it, whoever may delete that row.
        QStringLiteral("ALTER FUNCTION proekti_prikaz_delete() SECURITY DEFINER SET search_path = %1, pg_temp").arg(identifier(schema)),
        QStringLiteral("ALTER FUNCTION otcet_file1_delete() SECURITY DEFINER SET search_path = %1, pg_temp").arg(identifier(schema)),
        QStringLiteral("CREATE FUNCTION lantira_event_deleted() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER "
                       "SET search_path = %1, pg_temp AS $$ BEGIN DELETE FROM ispolniteli WHERE id_proekti = old.id; "
                       "RETURN old; END $$")
            .arg(identifier(schema)),
        QStringLiteral("CREATE TRIGGER lantira_event_deleted AFTER DELETE ON proekti FOR EACH ROW "
                       "EXECUTE FUNCTION lantira_event_deleted()"),
        QStringLiteral("CREATE FUNCTION lantira_task_deleted() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER "
                       "SET search_path = %1, pg_temp AS $$ BEGIN DELETE FROM otcet WHERE id_ispoln = old.id; "
                       "RETURN old; END $$")
            .arg(identifier(schema)),
        QStringLiteral("CREATE TRIGGER lantira_task_deleted AFTER DELETE ON ispolniteli FOR EACH ROW "
                       "EXECUTE FUNCTION lantira_task_deleted()"),

        // The rules of tasks and reports, with the program's own words.
        QStringLiteral("CREATE FUNCTION lantira_task_rules() RETURNS trigger LANGUAGE plpgsql "
                       "SET search_path = %1, pg_temp AS $$ BEGIN "
                       "IF %2 AND NOT lantira_open(new.id_proekti) THEN %3 END IF; RETURN new; END $$")
            .arg(identifier(schema), personSession, raise(t.eventDone)),
        QStringLiteral("CREATE TRIGGER lantira_task_rules BEFORE INSERT ON ispolniteli FOR EACH ROW "
                       "EXECUTE FUNCTION lantira_task_rules()"),
    };
    // Its policies call lantira_my_task(), lantira_my_event() and lantira_person(), so it can only
    // follow the list above.
    s += journalStatements(prefix, schema, t);
    s += editStatements(prefix, schema);
    // Must come after the base list: it replaces lantira_open() and lantira_event_deleted() and
    // drops policies made there, and DROP POLICY fails when there is nothing to drop.
    s += correctionStatements(prefix, schema, t);
    s += reminderStatements(prefix, schema);
    // CREATE TRIGGER needs its function to exist, and lantira_report_rules() is made by
    // journalStatements(), so the trigger cannot stand in the first list beside the one for tasks.
    s += QStringList{
        QStringLiteral("CREATE TRIGGER lantira_report_rules BEFORE INSERT OR UPDATE OR DELETE ON otcet FOR EACH ROW "
                       "EXECUTE FUNCTION lantira_report_rules()"),
    };
    return s;
}

// Puts the report rules on the server and opens the journal for reading. The roles and helper
// functions must be there already; the rules themselves are made with CREATE OR REPLACE, so an
// existing version is simply overwritten and its trigger goes on working.
QStringList journalStatements(const QString &prefix, const QString &schema, const RuleTexts &t)
{
    const QString ex = identifier(executorGroup(prefix));
    const QString sup = identifier(supervisorGroup(prefix));
    const QString people = ex + QStringLiteral(", ") + sup;
    // Executors see the journal rows of their own tasks, and rows without a task only for events
    // in which they have one. In lantira_seen, USING hides other people's marks and WITH CHECK
    // stops a person from writing one under another's number. The grant on sequences covers only
    // those present when it runs, which is why it is repeated in later lists.
    QStringList s{
        reportRules(identifier(schema), personSession(), t),
        // Nobody but the owner writes the journal: its rows come from the judgements' own triggers.
        QStringLiteral("GRANT SELECT ON lantira_journal TO %1").arg(people),
        QStringLiteral("ALTER TABLE lantira_journal ENABLE ROW LEVEL SECURITY"),
        QStringLiteral("CREATE POLICY supervisor_reads ON lantira_journal FOR SELECT TO %1 USING (true)").arg(sup),
        QStringLiteral("CREATE POLICY executor_reads ON lantira_journal FOR SELECT TO %1 USING (lantira_my_task(id_ispoln) "
                       "OR (id_ispoln IS NULL AND lantira_my_event(id_proekti)))")
            .arg(ex),
        // Each person keeps only their own mark of what they were told.
        QStringLiteral("GRANT SELECT, INSERT, UPDATE ON lantira_seen TO %1").arg(people),
        QStringLiteral("ALTER TABLE lantira_seen ENABLE ROW LEVEL SECURITY"),
        QStringLiteral("CREATE POLICY own_mark ON lantira_seen FOR ALL TO %1 USING (person = lantira_person()) "
                       "WITH CHECK (person = lantira_person())")
            .arg(people),
        QStringLiteral("GRANT SELECT ON ALL SEQUENCES IN SCHEMA %1 TO %2").arg(identifier(schema), people),
    };
    // People have no right to insert into the journal, so these trigger functions must run as the
    // owner; otherwise the change that fires them would fail with a permission error. ALTER
    // FUNCTION may be repeated without effect, so the overlap with editStatements() and
    // correctionStatements() does no harm during an installation.
    for (const QString &name : schema::journalTriggerNames())
        s << QStringLiteral("ALTER FUNCTION %1() SECURITY DEFINER SET search_path = %2, pg_temp").arg(name, identifier(schema));
    return s;
}

// Lets supervisors edit an event's main fields. Only columns are granted here; which rows they may
// change is still decided by the supervisor_completes policy.
QStringList editStatements(const QString &prefix, const QString &schema)
{
    // Column grants add up, so the completion date allowed earlier stays allowed. Handing an event
    // to another supervisor passes WITH CHECK because lantira_supervises() is STABLE: it sees
    // proekti as it was when the statement began, with the old id_prorektor. The trigger function
    // is picked by position, so journalTriggerNames() needs at least four names and must keep
    // their order; new ones belong at its end.
    return {QStringLiteral("GRANT UPDATE (id_tip, name, dat_isp_plan, url, id_prorektor) ON proekti TO %1")
                .arg(identifier(supervisorGroup(prefix))),
            QStringLiteral("ALTER FUNCTION %1() SECURITY DEFINER SET search_path = %2, pg_temp")
                .arg(schema::journalTriggerNames().at(3), identifier(schema))};
}

// Adds the bin, the replacement of an event's order and the changing of tasks to a database that
// already has the base rules. Redefining lantira_open() carries the bin into whatever calls it,
// such as the report rules and lantira_may_add_tasks(). Policies that spelled the condition out,
// or did not ask about the bin, have to be dropped and made again.
QStringList correctionStatements(const QString &prefix, const QString &schemaName, const RuleTexts &t)
{
    const QString ex = identifier(executorGroup(prefix));
    const QString sup = identifier(supervisorGroup(prefix));
    const QString people = ex + QStringLiteral(", ") + sup;
    // Already quoted here, so the statements below must not pass it through identifier() again.
    // The variable does not get in the way of schema::journalTriggerNames(), because variables are
    // ignored when the name before :: is looked up.
    const QString schema = identifier(schemaName);
    // Running as the owner lets a policy's helper read the policy's own table without setting off
    // that policy again. pg_temp is named last on purpose: when a path leaves it out, temporary
    // tables are searched first, and one called proekti would answer in place of the real table.
    const QString definer = QStringLiteral(" STABLE SECURITY DEFINER SET search_path = %1, pg_temp ").arg(schema);
    const QString personSession = rights::personSession();
    const QString accepted = QString::number(int(ReportStatus::Accepted));
    // The journal's number for a replaced order, fixed in the body of lantira_order_replaced(). A
    // journal row with it must already exist in the same transaction when the new order's parts
    // are inserted, so prikaz_file is updated first and the parts follow.
    const QString replaced = QString::number(int(schema::JournalAction::OrderReplaced));
    // CREATE OR REPLACE keeps a function's grants, so only the two new helpers need their own.
    // Erasing takes two steps: the event goes into the bin, then its row is deleted, and the
    // owner's cascade removes tasks, reports, bin row and kept orders. The cascade_only policy
    // lets a person's DELETE on kept orders run but match no row. lantira_task_changes() asks
    // about the bin before asking whether the event is open, because a binned event is not open
    // either and would get the wrong message. A task with two reports cannot change hands, and the
    // refusal says 2.
    QStringList s{
        QStringLiteral("CREATE FUNCTION lantira_binned(event BIGINT) RETURNS BOOLEAN LANGUAGE sql%1"
                       "AS $$ SELECT EXISTS (SELECT 1 FROM lantira_bin WHERE id_proekti = event) $$")
            .arg(definer),
        // An event in the bin is as closed as a done one: nothing of it is added or changed.
        QStringLiteral("CREATE OR REPLACE FUNCTION lantira_open(event BIGINT) RETURNS BOOLEAN LANGUAGE sql%1"
                       "AS $$ SELECT EXISTS (SELECT 1 FROM proekti WHERE id = event AND (dat_isp_fact IS NULL OR dat_isp_fact = '')) "
                       "AND NOT lantira_binned(event) $$")
            .arg(definer),
        // The order replaced in this transaction: the new one's parts may be written.
        QStringLiteral("CREATE FUNCTION lantira_order_replaced(event BIGINT) RETURNS BOOLEAN LANGUAGE sql%1"
                       "AS $$ SELECT lantira_supervises(event) AND EXISTS (SELECT 1 FROM lantira_journal WHERE id_proekti = event "
                       "AND action = %2 AND lantira_fresh(xmin)) $$")
            .arg(definer, replaced),
        QStringLiteral("REVOKE ALL ON FUNCTION lantira_binned(BIGINT), lantira_order_replaced(BIGINT) FROM PUBLIC"),
        QStringLiteral("GRANT EXECUTE ON FUNCTION lantira_binned(BIGINT), lantira_order_replaced(BIGINT) TO %1").arg(people),

        // The bin: read by everyone (lists leave its events out), written by the event's supervisor.
        QStringLiteral("GRANT SELECT ON lantira_bin, lantira_settings, lantira_journal_prikaz TO %1").arg(people),
        QStringLiteral("GRANT INSERT, DELETE ON lantira_bin TO %1").arg(sup),
        QStringLiteral("ALTER TABLE lantira_bin ENABLE ROW LEVEL SECURITY"),
        QStringLiteral("CREATE POLICY people_read ON lantira_bin FOR SELECT TO %1 USING (true)").arg(people),
        QStringLiteral("CREATE POLICY supervisor_bins ON lantira_bin FOR INSERT TO %1 WITH CHECK (lantira_supervises(id_proekti))").arg(sup),
        QStringLiteral("CREATE POLICY supervisor_restores ON lantira_bin FOR DELETE TO %1 USING (lantira_supervises(id_proekti))").arg(sup),
        // When and by whom: the server's clock and the session's person, whatever was sent.
        QStringLiteral("CREATE FUNCTION lantira_bin_rules() RETURNS trigger LANGUAGE plpgsql SET search_path = %1, pg_temp AS $$ "
                       "BEGIN IF %2 THEN new.dat := to_char(localtimestamp(0), 'YYYY-MM-DD HH24:MI:SS'); "
                       "new.id_users := lantira_person(); END IF; RETURN new; END $$")
            .arg(schema, personSession),
        QStringLiteral("CREATE TRIGGER lantira_bin_rules BEFORE INSERT ON lantira_bin FOR EACH ROW EXECUTE FUNCTION lantira_bin_rules()"),
        // Settings are the administrator's.
        QStringLiteral("ALTER TABLE lantira_settings ENABLE ROW LEVEL SECURITY"),
        QStringLiteral("CREATE POLICY people_read ON lantira_settings FOR SELECT TO %1 USING (true)").arg(people),
        // A replaced order is read with its journal row.
        QStringLiteral("ALTER TABLE lantira_journal_prikaz ENABLE ROW LEVEL SECURITY"),
        QStringLiteral("CREATE POLICY readers ON lantira_journal_prikaz FOR SELECT TO %1 USING (owner IN (SELECT id FROM lantira_journal))")
            .arg(people),
        // Erasing an event removes its kept orders through the owner's cascade; the program's own
        // statement after it finds nothing left to delete.
        QStringLiteral("GRANT DELETE ON lantira_journal_prikaz TO %1").arg(sup),
        QStringLiteral("CREATE POLICY cascade_only ON lantira_journal_prikaz FOR DELETE TO %1 USING (false)").arg(sup),
        QStringLiteral("ALTER FUNCTION lantira_journal_prikaz_delete() SECURITY DEFINER SET search_path = %1, pg_temp").arg(schema),

        // An event in the bin changes no more than a done one.
        QStringLiteral("DROP POLICY supervisor_completes ON proekti"),
        QStringLiteral("CREATE POLICY supervisor_completes ON proekti FOR UPDATE TO %1 "
                       "USING (lantira_supervises(id) AND lantira_open(id)) WITH CHECK (lantira_supervises(id))")
            .arg(sup),
        // Only an event in the bin is erased, and with it what the journal kept of its orders.
        QStringLiteral("DROP POLICY supervisor_deletes ON proekti"),
        QStringLiteral("CREATE POLICY supervisor_deletes ON proekti FOR DELETE TO %1 USING (lantira_supervises(id) AND lantira_binned(id))")
            .arg(sup),
        QStringLiteral("CREATE OR REPLACE FUNCTION lantira_event_deleted() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER "
                       "SET search_path = %1, pg_temp AS $$ BEGIN DELETE FROM ispolniteli WHERE id_proekti = old.id; "
                       "DELETE FROM lantira_bin WHERE id_proekti = old.id; DELETE FROM lantira_journal_prikaz WHERE owner IN "
                       "(SELECT id FROM lantira_journal WHERE id_proekti = old.id); RETURN old; END $$")
            .arg(schema),
        QStringLiteral("DROP POLICY supervisor_deletes ON otcet"),
        QStringLiteral("CREATE POLICY supervisor_deletes ON otcet FOR DELETE TO %1 "
                       "USING (lantira_supervises(lantira_task_event(id_ispoln)) AND NOT lantira_binned(lantira_task_event(id_ispoln)))")
            .arg(sup),

        // The order of an open event of one's own is replaced; the old one moves to the journal.
        QStringLiteral("GRANT UPDATE (prikaz_file) ON proekti TO %1").arg(sup),
        QStringLiteral("DROP POLICY supervisor_adds ON proekti_prikaz"),
        QStringLiteral("CREATE POLICY supervisor_adds ON proekti_prikaz FOR INSERT TO %1 "
                       "WITH CHECK (lantira_new_event(owner) OR lantira_order_replaced(owner))")
            .arg(sup),

        // Tasks of an open event of one's own are changed and removed.
        QStringLiteral("GRANT UPDATE (id_users, opis, dat) ON ispolniteli TO %1").arg(sup),
        QStringLiteral("CREATE POLICY supervisor_changes ON ispolniteli FOR UPDATE TO %1 "
                       "USING (lantira_supervises(id_proekti) AND lantira_open(id_proekti)) WITH CHECK (lantira_supervises(id_proekti))")
            .arg(sup),
        QStringLiteral("CREATE FUNCTION lantira_task_changes() RETURNS trigger LANGUAGE plpgsql SET search_path = %1, pg_temp AS $$ "
                       "DECLARE reports BIGINT; BEGIN "
                       "IF NOT (%2) THEN IF tg_op = 'DELETE' THEN RETURN old; END IF; RETURN new; END IF; "
                       "IF lantira_binned(old.id_proekti) THEN %3 END IF; "
                       "IF NOT lantira_open(old.id_proekti) THEN %4 END IF; "
                       "IF tg_op = 'DELETE' THEN IF EXISTS (SELECT 1 FROM otcet WHERE id_ispoln = old.id AND good = %5) THEN %6 END IF; "
                       "RETURN old; END IF; "
                       "IF new.id_users IS DISTINCT FROM old.id_users THEN SELECT count(*) INTO reports FROM otcet WHERE id_ispoln = old.id; "
                       "IF reports > 0 THEN ")
                .arg(schema, personSession, raise(t.eventGone), raise(t.eventDone), accepted, raise(t.acceptedBlocksRemoval))
            + raiseFilled(t.reassignHasReports, QStringLiteral("reports::text"))
            + QStringLiteral(" END IF; END IF; RETURN new; END $$"),
        QStringLiteral("CREATE TRIGGER lantira_task_changes BEFORE UPDATE OR DELETE ON ispolniteli FOR EACH ROW "
                       "EXECUTE FUNCTION lantira_task_changes()"),
        QStringLiteral("GRANT SELECT ON ALL SEQUENCES IN SCHEMA %1 TO %2").arg(schema, people),
    };
    const QStringList &names = schema::journalTriggerNames();
    // Positions 0 to 3 are the business of journalStatements() and editStatements(). With seven
    // names this loop alters those at 4, 5 and 6; with four or fewer it adds nothing.
    for (qsizetype i = 4; i < names.size(); ++i)
        s << QStringLiteral("ALTER FUNCTION %1() SECURITY DEFINER SET search_path = %2, pg_temp").arg(names.at(i), schema);
    return s;
}

// Gives each person a private record of the reminders they have had. It relies on lantira_person()
// and on both groups being there.
QStringList reminderStatements(const QString &prefix, const QString &schema)
{
    const QString people = identifier(executorGroup(prefix)) + QStringLiteral(", ") + identifier(supervisorGroup(prefix));
    // The policy is written for all commands, but only SELECT and INSERT are granted, so a
    // reminder once recorded can be neither changed nor deleted by the person.
    return {QStringLiteral("GRANT SELECT, INSERT ON lantira_reminded TO %1").arg(people),
            QStringLiteral("ALTER TABLE lantira_reminded ENABLE ROW LEVEL SECURITY"),
            QStringLiteral("CREATE POLICY own_reminders ON lantira_reminded FOR ALL TO %1 USING (person = lantira_person()) "
                           "WITH CHECK (person = lantira_person())")
                .arg(people),
            QStringLiteral("GRANT SELECT ON ALL SEQUENCES IN SCHEMA %1 TO %2").arg(identifier(schema), people)};
}

// Creates the person's role and ties it to them. The role starts without login and password, which
// loginStatement() and passwordStatement() add. Both statements belong in one transaction: without
// its row in lantira_people the role would sign in as nobody, since lantira_person() would return
// NULL. A second call for the same person fails, as the role exists already.
QStringList addPersonStatements(const QString &prefix, qint64 person, bool supervisor)
{
    const QString role = personRole(prefix, person);
    // The name is written in two ways: quoted as an identifier to create the role, and as plain
    // text in the table, where it is compared with session_user.
    return {QStringLiteral("CREATE ROLE %1 NOLOGIN IN ROLE %2")
                .arg(identifier(role), identifier(supervisor ? supervisorGroup(prefix) : executorGroup(prefix))),
            QStringLiteral("INSERT INTO lantira_people (person, role) VALUES (%1, %2)").arg(person).arg(literal(role))};
}

// Moves a person between the groups; the role, its password and its row in lantira_people stay as
// they are. Both statements are needed: with the GRANT alone a former supervisor would keep the
// wider rights. Revoking a membership that is not held gives a warning, not an error, so a
// repeated call changes nothing.
QStringList kindStatements(const QString &prefix, qint64 person, bool supervisor)
{
    const QString role = identifier(personRole(prefix, person));
    const QString from = identifier(supervisor ? executorGroup(prefix) : supervisorGroup(prefix));
    const QString to = identifier(supervisor ? supervisorGroup(prefix) : executorGroup(prefix));
    return {QStringLiteral("REVOKE %1 FROM %2").arg(from, role), QStringLiteral("GRANT %1 TO %2").arg(to, role)};
}

// Only records the fact; the password itself is changed by passwordStatement(), and the two should
// run together or the flag will disagree with the server. The role is given unquoted, as stored. A
// role without a row in lantira_people updates nothing and raises no error.
QString passwordSetStatement(const QString &role, bool set)
{
    return QStringLiteral("UPDATE lantira_people SET password_set = %1 WHERE role = %2")
        .arg(set ? QStringLiteral("true") : QStringLiteral("false"), literal(role));
}

// Opens or closes sign-in for a role. For a person this also decides whether the login list shows
// them, since directory_reads asks for rolcanlogin as well as for the mon value. Closing it stops
// new connections only; a session already open goes on.
QString loginStatement(const QString &role, bool allowed)
{
    return QStringLiteral("ALTER ROLE %1 %2").arg(identifier(role), allowed ? QStringLiteral("LOGIN") : QStringLiteral("NOLOGIN"));
}

// Returns the statement and leaves running it to the caller. The password is turned into a SCRAM
// verifier on this side, so the clear text never appears in the SQL, where the server's log or
// statistics could pick it up. Throws Error when there is no PostgreSQL connection or the verifier
// cannot be computed.
QString passwordStatement(QSqlDatabase &db, const QString &role, const QString &password)
{
    // An empty password means removing it. With PASSWORD NULL the role cannot sign in by password
    // at all, which is different from having an empty one. This path needs no connection.
    if (password.isEmpty())
        return QStringLiteral("ALTER ROLE %1 PASSWORD NULL").arg(identifier(role));
    PGconn *connection = connectionOf(db);
    if (!connection)
        throw Error(QStringLiteral("Нет связи с сервером базы данных."));
    QByteArray clear = password.toUtf8();
    // Naming the algorithm keeps the result independent of the server's password_encryption
    // setting and spares libpq a query for it. The temporary made by role.toUtf8() lives until the
    // end of this statement, long enough for the call.
    char *verifier = PQencryptPasswordConn(connection, clear.constData(), role.toUtf8().constData(), "scram-sha-256");
    // Overwritten before the result is checked, so that the buffer is wiped on the failing path
    // too.
    clear.fill('\0');
    // NULL means failure, and the reason is kept in the connection until its next use, so it is
    // read at once.
    if (!verifier)
        throw Error(QStringLiteral("Не удалось вычислить проверочное значение пароля."),
                    QString::fromUtf8(PQerrorMessage(connection)));
    // The verifier is plain ASCII. It is copied into the QString before libpq's buffer is
    // released.
    const QString text = QString::fromLatin1(verifier);
    // The buffer was allocated by libpq and has to go back through its own function: on Windows
    // the library may use another heap than the program.
    PQfreemem(verifier);
    return QStringLiteral("ALTER ROLE %1 PASSWORD %2").arg(identifier(role), literal(text));
}

} // namespace lantira::postgres::rights
