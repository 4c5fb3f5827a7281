#include "database.h"

#include "engineface.h"
#include "location.h"
#include "sqliteengine.h"

#include <QAtomicInt>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <utility>

namespace lantira {

namespace {

QAtomicInt connectionCounter;

// What a statement of a transaction that failed before it meets, where the engine has rolled the
// transaction back at the failure.
const QString TransactionUndone = QStringLiteral("Транзакция отменена из-за ошибки; ничего не записано.");

// SQLite would store a text holding U+0000 and the server refuses it, and whatever reads the text
// as C text ends it there: it is refused on both engines before it is written.
void refuseNulCharacter(const QVariant &value)
{
    if (value.typeId() != QMetaType::QString)
        return;
    const QString text = value.toString();
    if (!text.contains(QChar(0)))
        return;
    constexpr qsizetype Shown = 60;
    QString excerpt = text.left(Shown);
    excerpt.replace(QChar(0), QStringLiteral("\\0"));
    if (text.size() > Shown)
        excerpt += QChar(0x2026);
    throw Refused(databaseTexts::NulCharacter.arg(excerpt));
}

} // namespace

Database::Database(const QString &path, OpenMode mode, const QString &group)
    : m_path(path),
      m_connectionName(QStringLiteral("lantira-%1").arg(connectionCounter.fetchAndAddRelaxed(1)))
{
    // Any other kind of address would be taken for the name of a file that is not there.
    if (isForeignAddress(path))
        throw Error(foreignAddressMessage(path));
    m_engine = EngineFace::forLocation(path, this);
    m_engine->open(mode, group);
}

QStringList Database::companionFiles(const QString &path)
{
    return SqliteEngine::companionFiles(path);
}

bool Database::isDatabaseFile(const QString &path)
{
    return SqliteEngine::isDatabaseFile(path);
}

Database::~Database()
{
    m_engine->close();
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
}

int Database::schemaVersion()
{
    return m_engine->schemaVersion();
}

bool Database::isServerLocation(const QString &location)
{
    return EngineFace::isServerLocation(location);
}

bool Database::signInAs(const QString &role, const QString &password)
{
    return m_engine->signInAs(role, password);
}

void Database::setServerWaitNotice(ServerWaitNotice notice)
{
    EngineFace::setServerWaitNotice(std::move(notice));
}

QVariant Database::insertedKey(const QSqlQuery &query)
{
    return m_engine->insertedKey(query);
}

QSqlQuery Database::exec(const QString &statement, const QVariantMap &params)
{
    return execQuery(statement, params, !m_engine->readsAnswersWhole());
}

QSqlQuery Database::execQuery(const QString &statement, const QVariantMap &params, bool forwardOnly)
{
    ensureNotAbandoned();
    for (const QVariant &value : params)
        refuseNulCharacter(value);
    m_engine->beforeStatement();
    QSqlQuery q(m_db);
    q.setForwardOnly(forwardOnly);
    bool done = false;
    if (m_engine->runsUnprepared(statement, params)) {
        m_engine->talk([&] { done = q.exec(m_engine->dialect(statement)); });
        if (!done)
            throw failed(q.lastError());
        noticeWriteOutsideTransaction(statement);
        return q;
    }
    m_engine->talk([&] { done = q.prepare(m_engine->dialect(statement)); });
    if (!done)
        throw failed(q.lastError());
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        q.bindValue(QLatin1Char(':') + it.key(), it.value());
    m_engine->talk([&] { done = q.exec(); });
    if (!done)
        throw failed(q.lastError());
    noticeWriteOutsideTransaction(statement);
    return q;
}

RowStore Database::readRows(const QString &statement, const QVariantMap &params)
{
    ensureNotAbandoned();
    for (const QVariant &value : params)
        refuseNulCharacter(value);
    m_engine->beforeStatement();
    std::optional<RowStore> rows;
    m_engine->talk([&] { rows = m_engine->readRows(m_engine->dialect(statement), params); });
    if (rows)
        return std::move(*rows);
    // Forward only, so a server hands the rows over as they come and never holds its whole answer
    // beside the list: the rows are read at once, in one call, so none waits between two steps.
    QSqlQuery q = execQuery(statement, params, true);
    RowStore read;
    m_engine->talk([&] { read = RowStore::read(q); });
    // A failure half-way through the rows ends a transaction as a failed statement does.
    if (q.lastError().isValid())
        throw failed(q.lastError());
    return read;
}

void Database::noticeWriteOutsideTransaction(const QString &statement)
{
    if (m_depth == 0)
        m_engine->afterStatement(statement);
}

void Database::copyTo(const QString &target, const std::function<bool(qint64, qint64)> &progress)
{
    m_engine->copyTo(target, progress);
}

void Database::streamValue(const QString &table, const QString &column, qint64 rowId, qint64 piece,
                           const std::function<void(const QByteArray &)> &sink)
{
    m_engine->streamValue(table, column, rowId, piece, sink);
}

void Database::keysFollowRows(const QMap<QString, qint64> &given)
{
    m_engine->keysFollowRows(given);
}

QMap<QString, qint64> Database::keysGiven()
{
    return m_engine->keysGiven();
}

QStringList Database::integrityProblems(bool quick)
{
    return m_engine->integrityProblems(quick);
}

QSqlQuery Database::prepare(const QString &statement)
{
    ensureNotAbandoned();
    m_engine->beforeStatement();
    QSqlQuery q(m_db);
    q.setForwardOnly(!m_engine->readsAnswersWhole());
    bool done = false;
    m_engine->talk([&] { done = q.prepare(m_engine->dialect(statement)); });
    if (!done)
        throw failed(q.lastError());
    return q;
}

void Database::execBytes(const QString &statement, const QVariantList &values,
                         const std::function<void(QByteArrayView)> &row)
{
    ensureNotAbandoned();
    for (const QVariant &value : values)
        refuseNulCharacter(value);
    m_engine->beforeStatement();
    m_engine->execBytes(statement, values, row);
}

void Database::run(QSqlQuery &query)
{
    ensureNotAbandoned();
    for (const QVariant &value : query.boundValues())
        refuseNulCharacter(value);
    bool done = false;
    m_engine->talk([&] { done = query.exec(); });
    if (!done)
        throw failed(query.lastError());
    noticeWriteOutsideTransaction(query.lastQuery());
}

void Database::checkDone(const QSqlQuery &query) const
{
    if (query.lastError().isValid())
        throw m_engine->failure(query.lastError());
}

QVariant Database::scalar(const QString &statement, const QVariantMap &params)
{
    QSqlQuery q = exec(statement, params);
    return q.next() ? q.value(0) : QVariant();
}

qint64 Database::changesByOthers()
{
    return m_engine->changesByOthers();
}

void Database::begin(Access access)
{
    if (m_depth == 0) {
        m_engine->begin(access);
        m_rollbackOnly = false;
        m_writing = access == Access::Writing;
    }
    ++m_depth;
}

void Database::commit()
{
    if (m_depth <= 0)
        throw Error(QStringLiteral("Нет открытой транзакции."));
    if (m_depth == 1 && (m_rollbackOnly || m_abandoned)) {
        rollback();
        throw Error(TransactionUndone);
    }
    if (m_depth == 1) {
        if (m_writing)
            m_engine->beforeCommit();
        exec(QStringLiteral("COMMIT"));
    }
    --m_depth;
}

void Database::rollback()
{
    if (m_depth <= 0)
        return;
    if (m_depth == 1) {
        m_depth = 0;
        m_rollbackOnly = false;
        const bool abandoned = std::exchange(m_abandoned, false);
        // A connection that is gone took the transaction with it; one whose statement failed
        // where the engine ends it has been rolled back already.
        if (abandoned || m_engine->transactionGone())
            return;
        exec(QStringLiteral("ROLLBACK"));
        return;
    }
    // An inner failure dooms the whole outer transaction.
    m_rollbackOnly = true;
    --m_depth;
}

Error Database::failed(const QSqlError &error)
{
    // A rule the database keeps speaks the program's own words, as a refusal.
    if (const std::optional<QString> refusal = m_engine->ruleRefusal(error)) {
        abandonTransaction();
        throw Refused(*refusal);
    }
    Error e = m_engine->failure(error);
    abandonTransaction();
    return e;
}

void Database::abandonTransaction()
{
    // An engine that ignores every further statement of a transaction once one failed, even the
    // driver's freeing of its prepared statements (which it then reports in English on standard
    // error), has the transaction end here, and the caller only unwinds what is left of it.
    if (!m_engine->failureEndsTransaction() || m_depth == 0 || m_abandoned || m_engine->lost())
        return;
    m_abandoned = true;
    QSqlQuery q(m_db);
    q.exec(QStringLiteral("ROLLBACK"));
}

void Database::ensureNotAbandoned() const
{
    if (m_abandoned && m_depth > 0)
        throw Error(TransactionUndone);
}

std::optional<Database::Moved> Database::moved()
{
    return m_engine->moved();
}

void Database::ensureNotMoved()
{
    if (const std::optional<Moved> mark = moved())
        m_engine->refuseMoved(*mark);
}

void Database::markMoved(const QString &address)
{
    m_engine->markMoved(address);
}

} // namespace lantira
