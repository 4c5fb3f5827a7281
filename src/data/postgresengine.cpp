/*
 * Connects the program's Database to a PostgreSQL server: it opens and reopens the connection,
 * brackets statements and transactions, words the schema pieces that differ there, and turns each
 * person's rights into server roles. A failed or cut call leaves its mark in m_lost or in the
 * watch, and beforeStatement reopens the connection for the next command outside a transaction.
 * m_role and m_password hold the current sign-in, so a reopened connection comes back as the same
 * person. Writers take turns on an advisory lock and notify other connections at commit, which
 * changesByOthers listens for. The rights half keeps its role names in lantira_people and the
 * common prefix in lantira_schema, so install must run before its other methods.
 */
#include "postgresengine.h"

#include "access.h"
#include "events.h"
#include "people.h"
#include "postgres.h"
#include "reports.h"
#include "serverrights.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <utility>

namespace lantira {

namespace {

// Where a server database is, and who the connection signs in as (signInAs).
postgres::ServerAddress serverAddress(const QString &location, const QString &role, const QString &password)
{
    // An empty role keeps the user named in the location. Otherwise user and password are replaced
    // together: a location naming boss with role r7 gives user r7 on the same server and database.
    // The password stays in this structure and never enters the location text.
    postgres::ServerAddress address = postgres::parse(location);
    if (!role.isEmpty()) {
        address.user = role;
        address.password = password;
    }
    return address;
}

} // namespace

PostgresEngine::PostgresEngine(const QString &location, Database *db)
    : EngineFace(location, db)
{}

PostgresEngine::~PostgresEngine() = default;

bool PostgresEngine::takes(const QString &location)
{
    return postgres::isServerLocation(location);
}

// The notice is static in Watch, so it serves every server connection of the process, not one
// engine.
void PostgresEngine::setWaitNotice(ServerWaitNotice notice)
{
    postgres::Watch::setNotice(std::move(notice));
}

QString PostgresEngine::label() const
{
    return postgres::parse(m_location).label();
}

int PostgresEngine::currentSchemaVersion() const
{
    return schema::ServerVersion;
}

// The engine's own location serves as the maintenance address here. The returned location differs
// from it only in the database name, so it names the same user and server.
QString PostgresEngine::createDatabase(const QString &name)
{
    postgres::createDatabase(m_location, name);
    return postgres::withDatabase(m_location, name);
}

void PostgresEngine::dropDatabase(const QString &name)
{
    postgres::dropDatabase(m_location, name);
}

// Besides translating, this records the loss of the connection, even though the method is const.
// The cut is looked at first, because the error of a statement whose socket was shut says nothing
// about the server not answering.
Error PostgresEngine::failure(const QSqlError &error) const
{
    if (m_watch && m_watch->cut()) {
        m_lost = true;
        return m_watch->cutFailure();
    }
    // The statement's error may name another cause while libpq already holds the connection as
    // broken, so both are asked. Once set, m_lost also makes later failures read as a lost
    // connection until it is reopened.
    if (postgres::isConnectionLost(error) || postgres::isBroken(sql()))
        m_lost = true;
    return postgres::translate(serverAddress(m_location, m_role, m_password), error, m_lost);
}

std::optional<QString> PostgresEngine::ruleRefusal(const QSqlError &error) const
{
    if (!postgres::isRuleRefusal(error))
        return std::nullopt;
    return postgres::ruleMessage(error);
}

int PostgresEngine::schemaVersion()
{
    return db().scalar(QStringLiteral("SELECT version FROM lantira_schema")).toInt();
}

// Changes who the connection works as, by closing it and opening it anew. Returns false only when
// the server refuses the name and password; any other failure is thrown. After either kind of
// failure the previous role is put back and its connection reopened.
bool PostgresEngine::signInAs(const QString &role, const QString &password)
{
    // Reopening ends the server session, and an open transaction would vanish with it.
    if (db().m_depth > 0)
        throw Error(QStringLiteral("Войти под своей ролью можно только в базу данных на сервере и вне транзакции."));
    // The watch knows whom it probes the server as: a new one for the new role.
    const auto reopen = [this] {
        // The old watch must let go of the socket before the watch is replaced and the connection
        // opened again.
        closeConnection();
        m_watch = std::make_unique<postgres::Watch>(serverAddress(m_location, m_role, m_password));
        postgres::connect(sql(), serverAddress(m_location, m_role, m_password), m_watch.get());
        startSession();
    };
    const QString previousRole = m_role;
    const QString previousPassword = m_password;
    // Set before reopening, because the lambda and every later reconnection read the sign-in from
    // these members.
    m_role = role;
    m_password = password;
    try {
        reopen();
        return true;
    } catch (const Error &e) {
        m_role = previousRole;
        m_password = previousPassword;
        // Judged from the failure of the new sign-in, before the reopening below can fail for a
        // reason of its own.
        const bool refused = postgres::isSignInRefusal(e);
        try {
            reopen();
        } catch (const Error &) {
            // The previous sign-in could not be restored now; the mark makes the next command
            // outside a transaction try again.
            m_lost = true;
        }
        if (refused)
            return false;
        // The inner handler has ended, so this rethrows the failure of the new sign-in, not that
        // of the reopening.
        throw;
    }
}

// Accepts or refuses the database by its tables. With no tables, ExistingOrBlank marks it blank,
// CreateNew succeeds and the other modes point to the init command. With five tables but no
// lantira_schema, CreateNew says it is not empty and the others say it is foreign. Only a database
// with lantira_schema reaches checkIdentity.
void PostgresEngine::open(Database::OpenMode mode, const QString &)
{
    const postgres::ServerAddress address = postgres::parse(m_location);
    sql() = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), db().connectionName());
    try {
        m_watch = std::make_unique<postgres::Watch>(address);
        postgres::connect(sql(), address, m_watch.get());
        startSession();
        // The information_schema views list only tables the connected role owns or has some right
        // on, so both counts are what this role can see in its current schema.
        const bool identified =
            db().scalar(QStringLiteral("SELECT count(*) FROM information_schema.tables WHERE "
                                       "table_schema = current_schema() AND table_name = 'lantira_schema'"))
                .toInt() == 1;
        const int tables =
            db().scalar(QStringLiteral("SELECT count(*) FROM information_schema.tables WHERE table_schema = "
                                       "current_schema()"))
                .toInt();
        if (mode == Database::OpenMode::ExistingOrBlank && tables == 0) {
            db().m_blank = true;
            return;
        }
        if (mode == Database::OpenMode::CreateNew) {
            if (tables > 0)
                throw Error(QStringLiteral("База данных %1 уже содержит таблицы; она не будет изменена. Для новой базы "
                                           "создайте на сервере пустую базу данных.")
                                .arg(address.label()));
            // Nothing is stamped yet: the identity row comes with the tables, from schemaStamp.
            return;
        }
        if (!identified && tables == 0)
            throw Error(QStringLiteral("База данных %1 пуста. Создайте в ней таблицы командой "
                                       "«lantira-admin --database АДРЕС init».")
                            .arg(address.label()));
        if (!identified)
            throw Error(
                QStringLiteral("База данных %1 не является базой данных программы «Лантира».").arg(address.label()));
        checkIdentity(mode);
    } catch (...) {
        // Qt wants no handle left on a connection when it is removed, so the member is closed and
        // emptied first. The name is then free for another attempt.
        sql().close();
        sql() = QSqlDatabase();
        QSqlDatabase::removeDatabase(db().connectionName());
        throw;
    }
}

// Detaching comes first because the watchdog looks at the connection's socket, which close() gives
// up.
void PostgresEngine::closeConnection()
{
    if (m_watch)
        m_watch->detach();
    sql().close();
    // Commits made while no connection listened went unheard: they count as a change.
    if (m_listening) {
        // LISTEN belongs to the server session and ends with it; clearing the flag makes
        // changesByOthers send it again on the next one. The count goes up by one whatever the
        // number of commits missed, which is enough for a caller to notice a change.
        m_listening = false;
        ++m_changesByOthers;
    }
}

void PostgresEngine::beforeStatement()
{
    // A lost connection is opened again for the next command, never inside a transaction: what
    // the server had of that one is gone with it.
    const bool cut = m_watch && m_watch->cut();
    if ((!m_lost && !cut) || db().m_depth > 0)
        return;
    // Cleared before the attempt, so that a loss met while reopening is a new one. When the
    // attempt fails the mark is set again, and the following command tries once more.
    m_lost = false;
    closeConnection();
    try {
        // Signs in with the current role, not the location's user; otherwise a person's session
        // would come back with somebody else's rights. The settings of startSession were lost with
        // the old session and are sent again.
        postgres::connect(sql(), serverAddress(m_location, m_role, m_password), m_watch.get());
        startSession();
    } catch (...) {
        m_lost = true;
        throw;
    }
}

// Runs one blocking call under the watch, or directly while there is no watch. It refuses to start
// when the connection is already cut or another call is still waiting.
void PostgresEngine::talk(const std::function<void()> &call)
{
    if (!m_watch) {
        call();
        return;
    }
    // A connection cut inside a transaction stays cut until the transaction is over.
    if (m_watch->cut()) {
        // Inside a transaction beforeStatement does not reopen a cut connection, so each further
        // call fails here instead of running outside the transaction its caller believes in.
        m_lost = true;
        throw m_watch->cutFailure();
    }
    // While the server is awaited the window is drawn: nothing it handles meanwhile may start
    // another call on the same connection.
    if (m_talking)
        throw Error(
            QStringLiteral("Программа ещё ждёт ответа сервера на предыдущую команду; повторите действие позже."));
    m_talking = true;
    // The guard also clears the flag when the call throws; left set, it would refuse every later
    // command.
    const auto over = qScopeGuard([this] { m_talking = false; });
    // begin() sets m_waitsForLock around its lock statement, so the watch can tell waiting for
    // another writer from waiting for a silent server.
    m_watch->run(call, m_waitsForLock ? postgres::Watch::Wait::Lock : postgres::Watch::Wait::Answer);
}

// These settings last as long as the server session, so this must follow every successful connect:
// in open, in beforeStatement and in signInAs.
void PostgresEngine::startSession()
{
    // A writer waits for another copy's lock as long as on the embedded engine, then is told.
    db().exec(QStringLiteral("SET lock_timeout = '15s'"));
    // Keeps the server's notices, which are below warnings, from being sent to the client.
    db().exec(QStringLiteral("SET client_min_messages = warning"));
}

QString PostgresEngine::dialect(const QString &statement) const
{
    return postgres::dialect(statement);
}

void PostgresEngine::checkIdentity(Database::OpenMode mode)
{
    QSqlQuery row = db().exec(QStringLiteral("SELECT application, version FROM lantira_schema"));
    // A missing row counts as foreign just like another application's number: the table name alone
    // proves nothing.
    if (!row.next() || row.value(0).toInt() != schema::ApplicationId)
        throw Error(QStringLiteral("База данных %1 не является базой данных программы «Лантира».").arg(label()));
    const int version = row.value(1).toInt();
    // The current version passes in every mode. An older one down to OldestUpgradableOnServer
    // passes only in ForUpgrade. A newer version, or one below that bound, is refused even for an
    // upgrade.
    if (version == schema::ServerVersion)
        return;
    // Only the database's owner can upgrade it: a workstation is told to ask the administrator.
    if (version >= schema::OldestUpgradableOnServer && version < schema::ServerVersion) {
        if (mode == Database::OpenMode::ForUpgrade)
            return;
        throw Error(QStringLiteral("База данных %1 создана прежней версией программы (версия схемы %2) и должна быть "
                                   "обновлена до версии %3. Попросите администратора выполнить «%4» на сервере.")
                        .arg(label())
                        .arg(version)
                        .arg(schema::ServerVersion)
                        .arg(databaseTexts::UpgradeCommand));
    }
    throw Error(
        QStringLiteral("База данных %1 имеет версию схемы %2, а эта версия программы работает только с версией %3.")
            .arg(label())
            .arg(version)
            .arg(schema::ServerVersion));
}

void PostgresEngine::close()
{
    if (m_watch)
        m_watch->detach();
}

bool PostgresEngine::runsUnprepared(const QString &statement, const QVariantMap &params) const
{
    // The driver prepares every statement it is given to prepare, and SET, BEGIN and the schema's
    // statements cannot be prepared there: one without values goes as it is. A colon or question
    // mark inside a quoted text (a password verifier) is no placeholder.
    static const QRegularExpression placeholder(QStringLiteral("(?<!:):[A-Za-z_]|\\?"));
    static const QRegularExpression quoted(QStringLiteral("'[^']*'"));
    // Quoted text is taken out of a copy before the search. So id = :p1 is prepared, while x::text
    // and 'a:b' go as they are: the look-behind skips the second colon of a cast, and the first is
    // not followed by a letter. A doubled quote, as in 'it''s', reads as two quoted pieces and
    // disappears too.
    return params.isEmpty() && !QString(statement).remove(quoted).contains(placeholder);
}

void PostgresEngine::afterStatement(const QString &statement)
{
    // A write committed by itself tells the other copies as a writing transaction does.
    static const QRegularExpression write(QStringLiteral("^\\s*(INSERT|UPDATE|DELETE)\\b"),
                                          QRegularExpression::CaseInsensitiveOption);
    // Leading blanks and letter case do not matter, and the word boundary keeps longer words
    // beginning the same way from matching.
    if (write.match(statement).hasMatch())
        db().exec(postgres::notifyStatement());
}

// lastval() is the key last drawn in this session from whichever sequence was used, so it must be
// asked right after the insert, before anything else on the connection draws a key.
QVariant PostgresEngine::insertedKey(const QSqlQuery &)
{
    return db().scalar(QStringLiteral("SELECT lastval()"));
}

// A reading transaction sees one snapshot from its first query to its end. A writing one sees, in
// each statement, what was committed before that statement; with a single snapshot taken before
// the wait for the lock, it would miss the work of the writer it waited for.
void PostgresEngine::begin(Database::Access access)
{
    const bool writing = access == Database::Access::Writing;
    db().exec(writing ? QStringLiteral("BEGIN ISOLATION LEVEL READ COMMITTED")
                      : QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ"));
    if (!writing)
        return;
    try {
        // Another copy is writing: tell the user, then wait (up to the session's lock_timeout).
        if (!db().scalar(postgres::tryWriteLockStatement(schema::ApplicationId)).toBool()) {
            // The quick attempt found the lock taken. The notice is optional and comes before the
            // blocking statement, since nothing can be said by this code while that one waits.
            if (db().m_lockWaitNotice)
                db().m_lockWaitNotice();
            m_waitsForLock = true;
            // Reset on a lock timeout too; otherwise later statements would be watched as waits
            // for a lock.
            const auto waited = qScopeGuard([this] { m_waitsForLock = false; });
            db().exec(postgres::writeLockStatement(schema::ApplicationId));
        }
    } catch (...) {
        // BEGIN has already been sent, and after a timeout the server refuses everything but the
        // end of the transaction. A failing ROLLBACK is swallowed so that the caller gets the
        // original reason.
        try {
            db().exec(QStringLiteral("ROLLBACK"));
        } catch (...) {
        }
        throw;
    }
}

void PostgresEngine::beforeCommit()
{
    db().exec(postgres::notifyStatement());
}

bool PostgresEngine::transactionGone() const
{
    // A server that lost the connection has dropped the transaction with it.
    return m_lost || (m_watch && m_watch->cut());
}

// The count lives on across calls and reconnections, so an answer means something only beside an
// earlier one: 4 and later 6 means that others have written in between.
qint64 PostgresEngine::changesByOthers()
{
    // Must precede the check of m_listening: reopening clears that flag, and LISTEN is then sent
    // on the new session.
    beforeStatement();
    // Listening starts with the first question: only a connection that watches hears.
    if (!m_listening) {
        db().exec(postgres::listenStatement());
        m_listening = true;
    }
    // The server sends what it has to tell before it answers a statement, so after one round
    // trip every commit made before this question has been heard.
    db().exec(QStringLiteral("SELECT 1"));
    if (!postgres::takeNotifications(sql(), m_changesByOthers))
        m_lost = true;
    return m_changesByOthers;
}

void PostgresEngine::execBytes(const QString &statement, const QVariantList &values,
                               const std::function<void(QByteArrayView)> &row)
{
    // This path hands the statement to libpq itself, so the dialect and the numbering are applied
    // here. Every question mark becomes a placeholder, even one inside quotes: a = ? AND b = ?
    // turns into a = $1 AND b = $2. The values must follow the same order.
    QString numbered = dialect(statement);
    int n = 0;
    for (qsizetype at = numbered.indexOf(QLatin1Char('?')); at >= 0; at = numbered.indexOf(QLatin1Char('?'), at))
        numbered.replace(at, 1, QStringLiteral("$%1").arg(++n));
    // Each step that waits goes through talk, so reading a large value is bounded like any other
    // statement and can also end with an exception thrown there.
    if (const QSqlError error = postgres::execBinary(sql(), numbered, values, row,
                                                     [this](const std::function<void()> &step) { talk(step); });
        error.isValid())
        throw db().failed(error);
}

// The counterpart of keysGiven, whose map is keyed by the names as keyedTables spells them.
// PostgreSQL folds unquoted names to lower case, so both the list and the map are lowered. A table
// absent from given gets 0, and only its rows count.
void PostgresEngine::keysFollowRows(const QMap<QString, qint64> &given)
{
    QStringList tables;
    QMap<QString, qint64> lowered;
    for (const QString &t : keyedTables()) {
        tables << t.toLower();
        lowered.insert(t.toLower(), given.value(t, 0));
    }
    for (const QString &statement : postgres::resetKeyStatements(tables, lowered))
        db().exec(statement);
}

QMap<QString, qint64> PostgresEngine::keysGiven()
{
    QMap<QString, qint64> given;
    for (const QString &t : keyedTables()) {
        // An empty table has no maximum, and the null reads as 0.
        qint64 highest = db().scalar(QStringLiteral("SELECT max(id) FROM %1").arg(t)).toLongLong();
        const QString sequence =
            db().scalar(postgres::sequenceStatement(), {{QStringLiteral("t"), t.toLower()}}).toString();
        // The generator may be ahead of the rows: with 40 as the highest row and 45 already given,
        // 45 is reported, so keys of deleted rows are not handed out again. A table without a
        // generator keeps its row maximum.
        if (!sequence.isEmpty())
            highest = std::max(highest, db().scalar(postgres::givenKeyStatement(sequence)).toLongLong());
        given.insert(t, highest);
    }
    return given;
}

// The list is always empty: a table that cannot be read ends the check with the exception of its
// statement. The flag changes nothing here.
QStringList PostgresEngine::integrityProblems(bool)
{
    // The server keeps its pages sound itself; what can go wrong here is a row or a part that
    // cannot be read back, so every table is read through.
    for (const schema::Table &t : schema::tables()) {
        db().exec(QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(t.name)));
        if (t.documents)
            db().exec(
                QStringLiteral("SELECT count(*), sum(length(bytes)) FROM %1").arg(documentColumns(*t.documents).store));
    }
    return {};
}

// This and the next three methods belong to file databases only; here each refuses at once and
// leaves the server untouched.
void PostgresEngine::copyTo(const QString &, const std::function<bool(qint64, qint64)> &)
{
    throw Error(QStringLiteral("Копию базы данных на сервере делает администратор сервера, не программа."));
}

void PostgresEngine::streamValue(const QString &, const QString &, qint64, qint64,
                                 const std::function<void(const QByteArray &)> &)
{
    throw Error(QStringLiteral("Значение по частям читается только из файла базы данных."));
}

void PostgresEngine::refuseMoved(const Database::Moved &)
{
    throw Error(QStringLiteral("База данных на сервере не переносится."));
}

void PostgresEngine::markMoved(const QString &)
{
    throw Error(QStringLiteral("Отметить перенос можно только в транзакции записи файла базы данных текущей версии."));
}

QString PostgresEngine::columnType(schema::Kind kind) const
{
    switch (kind) {
    case schema::Kind::Key:
        return postgres::keyColumnType();
    case schema::Kind::Integer:
        return postgres::integerType();
    case schema::Kind::Text:
    case schema::Kind::TextDate:
    case schema::Kind::Password:
        return QStringLiteral("TEXT");
    case schema::Kind::DateTime:
        return postgres::dateTimeType();
    case schema::Kind::Document:
    case schema::Kind::LongBinary:
        return postgres::binaryType();
    }
    // The switch has no default, so a compiler can point out a new kind left without a type. This
    // line serves a value outside the enumeration.
    return QStringLiteral("TEXT");
}

QStringList PostgresEngine::schemaPrelude() const
{
    return postgres::preludeStatements();
}

QStringList PostgresEngine::partsFollowRow(const QString &store, const QString &table) const
{
    return postgres::deleteTrigger(store, table);
}

// Writes the row by which open and checkIdentity later recognise the database.
QStringList PostgresEngine::schemaStamp() const
{
    return {postgres::identityStatement(schema::ApplicationId, schema::ServerVersion)};
}

// The journal's rows are written at the depth of the judging statement only: a report that goes
// with its deleted event (by the cascade's triggers, deeper) is no judgement. A person's change is
// always written; the owner's only when marked (beginRecordedChange), as in a file: maintenance by
// the administrator is no person's change. The functions run as the owner (serverrights.cpp), so
// that nobody but the owner writes the journal.
QStringList PostgresEngine::journalTriggers(const std::vector<schema::JournalTrigger> &triggers) const
{
    // The second argument makes current_setting return null instead of failing when the setting
    // was never made; coalesce then treats that and an empty text alike, as no recorded change.
    const QString recorded = QStringLiteral("(lantira_person() IS NOT NULL OR coalesce(current_setting('%1', true), '') <> '')")
                                 .arg(postgres::JudgingPersonSetting);
    QStringList all;
    // The function is created before the trigger that names it. The condition stands in brackets
    // so that an OR inside it cannot escape the checks before it. RETURN NULL is harmless because
    // the result of an AFTER row trigger is ignored.
    for (const schema::JournalTrigger &t : triggers)
        all << QStringLiteral("CREATE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                              "IF pg_trigger_depth() = 1 AND %2 AND (%3) THEN %4; END IF; RETURN NULL; END $$")
                   .arg(t.name, recorded, t.condition, t.insert)
            << QStringLiteral("CREATE TRIGGER %1 AFTER %2 ON %3 FOR EACH ROW EXECUTE FUNCTION %1()")
                   .arg(t.name, t.event, t.table);
    return all;
}

// Gives SQL text that the server evaluates, not a person's key. nullif has to come before the
// cast, since an empty text cannot become a bigint; with neither a person nor a setting the result
// is null.
QString PostgresEngine::judgementPerson() const
{
    // A person's session is theirs, whatever the setting says; the owner's names whom it acts for.
    return QStringLiteral("coalesce(lantira_person(), nullif(current_setting('%1', true), '')::bigint)")
        .arg(postgres::JudgingPersonSetting);
}

// A note that was never set and an empty one both read as null.
QString PostgresEngine::judgementNote() const
{
    return QStringLiteral("nullif(current_setting('%1', true), '')").arg(postgres::JudgementNoteSetting);
}

// localtimestamp is the start of the transaction in the session's time zone, so all rows written
// in one transaction carry the same time.
QString PostgresEngine::currentTimeText() const
{
    return QStringLiteral("to_char(localtimestamp(0), 'YYYY-MM-DD HH24:MI:SS')");
}

QString PostgresEngine::dayText(const QString &expression) const
{
    return QStringLiteral("to_char(%1, 'DD.MM.YYYY')").arg(expression);
}

// The last argument true ties the settings to the current transaction, so this must be called
// inside one: alone, they would be gone when the statement ends. The key travels as text, 7 as
// '7', because set_config takes text. The note is bound as a value because it is free text.
void PostgresEngine::beginRecordedChange(qint64 person, const QString &note)
{
    db().exec(QStringLiteral("SELECT set_config('%1', :p1, true), set_config('%2', :p2, true)")
                  .arg(postgres::JudgingPersonSetting, postgres::JudgementNoteSetting),
              {{QStringLiteral("p1"), QString::number(person)}, {QStringLiteral("p2"), note}});
}

// Clears the marks before the transaction ends, so that the owner's later changes in it are not
// recorded as this person's.
void PostgresEngine::endRecordedChange()
{
    db().exec(QStringLiteral("SELECT set_config('%1', '', true), set_config('%2', '', true)")
                  .arg(postgres::JudgingPersonSetting, postgres::JudgementNoteSetting));
}


// Checks inserts only, not updates. A null column makes the comparison null, and the row passes.
// RETURN new is needed because a BEFORE trigger returning null would silently drop the row. RAISE
// reads a percent sign as a placeholder, so the message must contain none.
QStringList PostgresEngine::refusingTrigger(const QString &name, const QString &table, const QString &column,
                                            const QString &value, const QString &message) const
{
    return {
        QStringLiteral("CREATE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                       "IF new.%2 = %3 THEN RAISE EXCEPTION %4; END IF; RETURN new; END $$")
            .arg(name, column, quotedText(value), quotedText(message)),
        QStringLiteral("CREATE TRIGGER %1 BEFORE INSERT ON %2 FOR EACH ROW EXECUTE FUNCTION %1()").arg(name, table)};
}

// The trigger goes first: the server refuses to drop a function that a trigger still uses.
QStringList PostgresEngine::droppingTrigger(const QString &name, const QString &table) const
{
    return {QStringLiteral("DROP TRIGGER %1 ON %2").arg(name, table), QStringLiteral("DROP FUNCTION %1()").arg(name)};
}

namespace rights = postgres::rights;

namespace {

// install makes a new prefix, so the others read the stored one instead of deriving it again.
QString prefixOf(Database &db)
{
    return db.scalar(QStringLiteral("SELECT roles FROM lantira_schema")).toString();
}

// Throws for a person without a role, so callers need not check the result.
QString roleOf(Database &db, qint64 person)
{
    const QVariant role = db.scalar(QStringLiteral("SELECT role FROM lantira_people WHERE person = :p1"),
                                    {{QStringLiteral("p1"), person}});
    if (!role.isValid())
        throw Error(QStringLiteral("У человека с номером %1 нет роли на сервере базы данных.").arg(person));
    return role.toString();
}

// Stops at the first failure. Callers that need all or nothing open a transaction around it.
void run(Database &db, const QStringList &statements)
{
    for (const QString &statement : statements)
        db.exec(statement);
}

// The values are matched to the fields of RuleTexts by position, so the order here must follow
// that structure. The server's rules then refuse with the same words the program uses.
rights::RuleTexts ruleTexts()
{
    return {events::DoneRefusal,       reports::NewestAwaitsReview, reports::NewestAccepted, reports::DeleteRefusal,
            reports::NotNewestVersion, reports::WrongVersion,       reports::BadStatus,      reports::NotNew,
            reports::ReasonRequired,   events::Gone,                assignments::ReassignHasReports,
            assignments::AcceptedBlocksRemoval};
}

// A server database keeps each person's rights itself: a login role per person in the group of
// their kind, grants, policies and rule triggers (serverrights.h); it checks passwords itself.
class ServerRights final : public Rights
{
public:
    void install(Database &db) override;
    QStringList giveRoles(Database &db) override;
    void personAdded(Database &db, qint64 person, bool supervisor, bool canLogIn, const QString &password) override;
    void passwordChanged(Database &db, qint64 person, const QString &password) override;
    void loginChanged(Database &db, qint64 person, bool allowed) override;
    void kindChanged(Database &db, qint64 person, bool supervisor) override;
    QString directoryRole(Database &db) override;
    QString directoryLocation(Database &db) override;
    void setDirectoryPassword(Database &db, const QString &password) override;
    bool signIn(Database &db, qint64 person, const QString &password) override;
    QMap<qint64, access::ServerLogin> serverLogins(Database &db) override;
    bool readsEverything(Database &db) override;
};

} // namespace

// PostgreSQL creates roles and grants inside transactions, so a failure leaves no half-made set.
// Roles belong to the whole server, not to one database, hence a prefix made from the database's
// name.
void ServerRights::install(Database &db)
{
    Transaction tx(db);
    const QString schema = db.scalar(QStringLiteral("SELECT current_schema()")).toString();
    const QString database = db.scalar(QStringLiteral("SELECT current_database()")).toString();
    run(db, rights::installStatements(rights::newPrefix(database), schema, database, ruleTexts()));
    tx.commit();
}

// Takes only people not yet in lantira_people, so a repeated run serves newcomers alone. The
// returned lines, key and name, are those who got a role in this run.
QStringList ServerRights::giveRoles(Database &db)
{
    Transaction tx(db);
    const QString prefix = prefixOf(db);
    QSqlQuery q =
        db.exec(QStringLiteral("SELECT id, pror, fio FROM users WHERE id NOT IN (SELECT person FROM lantira_people) "
                               "ORDER BY id"));
    std::vector<std::pair<qint64, bool>> people;
    QStringList waiting;
    while (q.next()) {
        people.emplace_back(q.value(0).toLongLong(), people::isSupervisor(q.value(1)));
        waiting << QStringLiteral("%1 %2").arg(q.value(0).toLongLong()).arg(q.value(2).toString());
    }
    // next() also returns false when reading fails; this tells that from the end of the rows, so
    // nobody is skipped unnoticed.
    db.checkDone(q);
    // The result is released before further statements use the same connection; what they need is
    // already in people.
    q = QSqlQuery();
    for (const auto &[person, supervisor] : people)
        run(db, rights::addPersonStatements(prefix, person, supervisor));
    // The server checks passwords itself: no hash stays where it could be read.
    db.exec(QStringLiteral("UPDATE users SET pass = NULL WHERE pass IS NOT NULL"));
    tx.commit();
    return waiting;
}

void ServerRights::personAdded(Database &db, qint64 person, bool supervisor, bool canLogIn, const QString &password)
{
    Transaction tx(db);
    const QString prefix = prefixOf(db);
    run(db, rights::addPersonStatements(prefix, person, supervisor));
    // Without a password the person has a role but no login, whatever canLogIn says;
    // passwordChanged decides about the login later.
    if (!password.isEmpty()) {
        const QString role = rights::personRole(prefix, person);
        db.exec(rights::passwordStatement(db.sql(), role, password));
        // Recorded separately because loginChanged must later know whether a password exists.
        db.exec(rights::passwordSetStatement(role, true));
        db.exec(rights::loginStatement(role, canLogIn));
    }
    tx.commit();
}

// The login is worked out anew each time: it is on only with a non-empty password and mon equal to
// 1. An empty password, a null or 0 in mon, or a missing user turns it off.
void ServerRights::passwordChanged(Database &db, qint64 person, const QString &password)
{
    Transaction tx(db);
    const QString role = roleOf(db, person);
    db.exec(rights::passwordStatement(db.sql(), role, password));
    db.exec(rights::passwordSetStatement(role, !password.isEmpty()));
    const QVariant mon =
        db.scalar(QStringLiteral("SELECT mon FROM users WHERE id = :p1"), {{QStringLiteral("p1"), person}});
    db.exec(rights::loginStatement(role,
                                   !password.isEmpty() && mon.isValid() && mon.toInt() == int(people::Login::Allowed)));
    tx.commit();
}

void ServerRights::loginChanged(Database &db, qint64 person, bool allowed)
{
    // Without a password the login stays off until `user passwd`.
    const bool passwordSet = db.scalar(QStringLiteral("SELECT password_set FROM lantira_people WHERE person = :p1"),
                                       {{QStringLiteral("p1"), person}})
                                 .toBool();
    db.exec(rights::loginStatement(roleOf(db, person), allowed && passwordSet));
}

void ServerRights::kindChanged(Database &db, qint64 person, bool supervisor)
{
    Transaction tx(db);
    const QString prefix = prefixOf(db);
    // Called only for its exception: a person without a role is refused before anything changes.
    roleOf(db, person);
    run(db, rights::kindStatements(prefix, person, supervisor));
    tx.commit();
}

QString ServerRights::directoryRole(Database &db)
{
    return rights::directoryRole(prefixOf(db));
}

QString ServerRights::directoryLocation(Database &db)
{
    return postgres::withUser(db.path(), directoryRole(db));
}

// An empty password also switches the role's login off, and both changes take effect together.
void ServerRights::setDirectoryPassword(Database &db, const QString &password)
{
    const QString role = directoryRole(db);
    Transaction tx(db);
    db.exec(rights::passwordStatement(db.sql(), role, password));
    db.exec(rights::loginStatement(role, !password.isEmpty()));
    tx.commit();
}

// More than a check: on success the connection itself now works as this person. False covers a
// missing role, an empty password and a refusal by the server; a server that cannot be reached
// throws instead.
bool ServerRights::signIn(Database &db, qint64 person, const QString &password)
{
    const QVariant role = db.scalar(QStringLiteral("SELECT role FROM lantira_people WHERE person = :p1"),
                                    {{QStringLiteral("p1"), person}});
    // The server never lets anybody in without a password.
    if (!role.isValid() || password.isEmpty())
        return false;
    return db.signInAs(role.toString(), password);
}

// The left join keeps a person whose role no longer exists on the server; they are listed as
// unable to log in.
QMap<qint64, access::ServerLogin> ServerRights::serverLogins(Database &db)
{
    QMap<qint64, access::ServerLogin> logins;
    QSqlQuery q =
        db.exec(QStringLiteral("SELECT l.person, l.role, coalesce(r.rolcanlogin, false) FROM lantira_people l "
                               "LEFT JOIN pg_roles r ON r.rolname = l.role"));
    while (q.next())
        logins.insert(q.value(0).toLongLong(), {q.value(1).toString(), q.value(2).toBool()});
    db.checkDone(q);
    return logins;
}

// Asks about the role signed in at this moment, so the answer can change after signInAs.
bool ServerRights::readsEverything(Database &db)
{
    return db.scalar(QStringLiteral("SELECT has_table_privilege('proekti', 'SELECT')")).toBool();
}

// One object serves all engines: it holds no state, and each method is given its Database.
Rights &PostgresEngine::rights()
{
    static ServerRights rights;
    return rights;
}

// Applies the steps the database still lacks, first to the tables, then to the rights on them.
// From 5 it runs the correction and reminder statements and then the rights for those two; from 2
// it runs every table step and then installs all the rights at once.
schema::Upgraded PostgresEngine::upgrade(Transaction &tx, int from,
                                         const std::function<bool(schema::Stage, qint64, qint64)> &)
{
    schema::Upgraded done{true, QString(), {}};
    if (from < 4)
        run(db(), schema::journalUpgradeStatements(*this));
    if (from < 5)
        run(db(), schema::editJournalStatements(*this));
    if (from < 6)
        run(db(), schema::correctionStatements(*this));
    if (from < 7)
        run(db(), schema::reminderStatements(*this));
    const QString schemaName = db().scalar(QStringLiteral("SELECT current_schema()")).toString();
    // Before version 3 there were no roles to extend. The full installation covers the newer
    // tables too, so it has to come after the steps that create them.
    if (from < 3) {
        // The people get their roles, with login off until the administrator sets their passwords.
        access::install(db());
        done.waitingForPassword = access::giveRoles(db());
    } else {
        if (from < 4)
            run(db(), rights::journalStatements(prefixOf(db()), schemaName, ruleTexts()));
        if (from < 5)
            run(db(), rights::editStatements(prefixOf(db()), schemaName));
        if (from < 6)
            run(db(), rights::correctionStatements(prefixOf(db()), schemaName, ruleTexts()));
        // Needs no test of its own: every database that reaches this branch below version 7 lacks
        // these rights.
        run(db(), rights::reminderStatements(prefixOf(db()), schemaName));
    }
    // The version changes in the same transaction as the steps, so a failure leaves the old number
    // and the upgrade can be run again from the start.
    db().exec(QStringLiteral("UPDATE lantira_schema SET version = :p1"),
              {{QStringLiteral("p1"), schema::ServerVersion}});
    tx.commit();
    return done;
}

} // namespace lantira
