#include "database.h"

#include "dates.h"
#include "schema.h"

#include <QAtomicInt>
#include <QCollator>
#include <QLocale>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

#include <sqlite3.h>

#include <algorithm>
#include <sys/stat.h>

namespace lantira {

namespace {

QAtomicInt connectionCounter;

QString fileLabel(const QString &path)
{
    return QFileInfo(path).fileName().isEmpty() ? path : QFileInfo(path).fileName();
}

// Turns the engine's English text into something a user can act on.
QString readableError(const QSqlError &error)
{
    const QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    static const QRegularExpression width(QStringLiteral("CHECK constraint failed: length\\((\\w+)\\) <= (\\d+)"));
    if (const auto m = width.match(text); m.hasMatch())
        return QStringLiteral("Значение поля «%1» длиннее допустимых %2 символов. Ничего не записано.")
            .arg(m.captured(1), m.captured(2));
    if (text.contains(QLatin1String("database is locked")) || text.contains(QLatin1String("database is busy")))
        return QStringLiteral("База данных занята другой копией программы. Повторите действие позже.");
    if (text.contains(QLatin1String("too big")))
        return QStringLiteral("Документ слишком велик для базы данных.");
    return QStringLiteral("Ошибка базы данных: %1").arg(text);
}

void formatFunction(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (argc < 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    QString format = QStringLiteral("dd.MM.yyyy");
    if (argc > 1 && sqlite3_value_type(argv[1]) != SQLITE_NULL)
        format = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(argv[1])));
    const QVariant result = dates::format(QString::fromUtf8(text), format);
    if (result.isNull()) {
        sqlite3_result_null(ctx);
        return;
    }
    const QByteArray utf8 = result.toString().toUtf8();
    sqlite3_result_text(ctx, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

// Lists of people and sections are ordered as a Russian reader expects: by alphabet, case ignored.
int russianCollation(void *, int lengthA, const void *a, int lengthB, const void *b)
{
    static const QCollator collator = [] {
        QCollator c{QLocale(QLocale::Russian, QLocale::Russia)};
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    const QString x = QString::fromUtf8(static_cast<const char *>(a), lengthA);
    const QString y = QString::fromUtf8(static_cast<const char *>(b), lengthB);
    const int c = collator.compare(x, y);
    return c != 0 ? c : x.compare(y);
}

} // namespace

void Database::checkFile(const QString &path)
{
    const QString name = fileLabel(path);
    QFileInfo info(path);
    if (!info.exists())
        throw Error(QStringLiteral("Файл базы данных «%1» не найден в рабочей папке (%2).")
                        .arg(name, info.absolutePath()));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Файл базы данных «%1» нельзя открыть: %2.").arg(name, file.errorString()));
    const QByteArray head = file.read(100);
    if (head.mid(4, 15) == "Standard Jet DB" || head.mid(4, 15) == "Standard ACE DB")
        throw Error(QStringLiteral("Файл «%1» — база данных прежней версии программы (Microsoft Jet). "
                                   "Преобразуйте её в базу «Лантиры» командой "
                                   "«lantira-admin import-jet СТАРЫЙ_ФАЙЛ --database res.dat», "
                                   "предварительно переименовав старый файл.")
                        .arg(name));
    if (!head.startsWith(QByteArrayLiteral("SQLite format 3")) || head.size() < 100)
        throw Error(QStringLiteral("Файл «%1» не является базой данных программы «Лантира».").arg(name));
}

Database::Database(const QString &path, OpenMode mode)
    : m_path(path),
      m_connectionName(QStringLiteral("lantira-%1").arg(connectionCounter.fetchAndAddRelaxed(1)))
{
    // Only SQLite opens the file while it may be in use: closing any other descriptor of it
    // would drop the locks SQLite holds in this process.
    if (mode == OpenMode::ExistingOnly) {
        const QFileInfo info(path);
        if (!info.exists() || info.size() == 0)
            checkFile(path);
    } else if (QFileInfo::exists(path))
        throw Error(QStringLiteral("Файл «%1» уже существует; он не будет заменён.").arg(path));

    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    // mode=rw: the driver must never create a missing file behind our back.
    QUrl uri = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    uri.setScheme(QStringLiteral("file"));
    uri.setQuery(mode == OpenMode::ExistingOnly ? QStringLiteral("mode=rw") : QStringLiteral("mode=rwc"));
    m_db.setDatabaseName(uri.toString(QUrl::FullyEncoded));
    m_db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=15000"));
    if (!m_db.open()) {
        const QString text = m_db.lastError().text();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connectionName);
        if (mode == OpenMode::ExistingOnly)
            checkFile(path);
        throw Error(QStringLiteral("Файл базы данных «%1» нельзя открыть: %2").arg(fileLabel(path), text));
    }
    try {
        // The file is identified before anything is changed in it: a database of another program,
        // or of a schema this build does not know, is left exactly as it was.
        if (mode == OpenMode::ExistingOnly)
            checkIdentity();
        configure();
        registerFunctions();
    } catch (...) {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connectionName);
        throw;
    }
}

namespace {

// The files SQLite keeps for every database this process has open.
QStringList openDatabaseFiles()
{
    QStringList files;
    for (const QString &name : QSqlDatabase::connectionNames()) {
        const QSqlDatabase connection = QSqlDatabase::database(name, false);
        if (!connection.isOpen() || connection.driverName() != QLatin1String("QSQLITE"))
            continue;
        QString path = connection.databaseName();
        if (path.startsWith(QLatin1String("file:")))
            path = QUrl(path).toLocalFile();
        for (const char *suffix : {"", "-wal", "-shm", "-journal"})
            files << path + QLatin1String(suffix);
    }
    return files;
}

// Compared by device and inode, which stat reads without opening anything.
bool sameFile(const QString &a, const QString &b)
{
    struct stat x = {};
    struct stat y = {};
    if (::stat(QFile::encodeName(a).constData(), &x) == 0 && ::stat(QFile::encodeName(b).constData(), &y) == 0)
        return x.st_dev == y.st_dev && x.st_ino == y.st_ino;
    const QFileInfo p(a);
    const QFileInfo q(b);
    return p.fileName() == q.fileName()
        && QFileInfo(p.absolutePath()).canonicalFilePath() == QFileInfo(q.absolutePath()).canonicalFilePath();
}

} // namespace

bool Database::isDatabaseFile(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QStringList files = openDatabaseFiles();
    return std::any_of(files.cbegin(), files.cend(), [&](const QString &file) { return sameFile(path, file); });
}

Database::~Database()
{
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
}

sqlite3 *Database::handle() const
{
    const QVariant v = m_db.driver()->handle();
    if (v.isValid() && qstrcmp(v.typeName(), "sqlite3*") == 0)
        return *static_cast<sqlite3 *const *>(v.data());
    return nullptr;
}

void Database::checkIdentity()
{
    QSqlQuery q(m_db);
    // A file that is not SQLite at all fails on the first read, not on open.
    if (!q.exec(QStringLiteral("PRAGMA application_id")) || !q.next()) {
        const QString why = q.lastError().text();
        q = QSqlQuery();
        // The file's first bytes tell what it is instead (once SQLite has let go of it).
        m_db.close();
        checkFile(m_path);
        throw Error(QStringLiteral("Файл «%1» не является базой данных программы «Лантира» (%2).")
                        .arg(fileLabel(m_path), why));
    }
    const int appId = q.value(0).toInt();
    q = QSqlQuery();
    const int version = scalar(QStringLiteral("PRAGMA user_version")).toInt();
    if (appId != schema::ApplicationId)
        throw Error(QStringLiteral("Файл «%1» не является базой данных программы «Лантира».").arg(fileLabel(m_path)));
    if (version != schema::Version)
        throw Error(QStringLiteral("База данных «%1» имеет версию схемы %2, а эта версия программы "
                                   "работает только с версией %3.")
                        .arg(fileLabel(m_path))
                        .arg(version)
                        .arg(schema::Version));
}

void Database::configure()
{
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral("PRAGMA journal_mode=WAL")))
        throw Error(QStringLiteral("Файл базы данных «%1» нельзя открыть для записи: %2")
                        .arg(fileLabel(m_path), q.lastError().text()));
    // A commit reported as stored survives a power cut too.
    exec(QStringLiteral("PRAGMA synchronous=FULL"));
    // After a large document the log shrinks back once it has been copied into the database.
    exec(QStringLiteral("PRAGMA journal_size_limit=67108864"));
    exec(QStringLiteral("PRAGMA foreign_keys=OFF"));
}

void Database::registerFunctions()
{
    sqlite3 *h = handle();
    if (!h)
        throw Error(QStringLiteral("Драйвер SQLite недоступен."));
    for (int argc : {1, 2}) {
        if (sqlite3_create_function_v2(h, "FORMAT", argc, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                       formatFunction, nullptr, nullptr, nullptr)
            != SQLITE_OK)
            throw Error(QStringLiteral("Не удалось зарегистрировать функцию FORMAT."));
    }
    if (sqlite3_create_collation_v2(h, "RU", SQLITE_UTF8, nullptr, russianCollation, nullptr) != SQLITE_OK)
        throw Error(QStringLiteral("Не удалось зарегистрировать порядок сортировки RU."));
}

QSqlQuery Database::exec(const QString &statement, const QVariantMap &params)
{
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    if (!q.prepare(statement))
        throw Error(readableError(q.lastError()));
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        q.bindValue(QLatin1Char(':') + it.key(), it.value());
    if (!q.exec())
        throw Error(readableError(q.lastError()));
    return q;
}

QVariant Database::scalar(const QString &statement, const QVariantMap &params)
{
    QSqlQuery q = exec(statement, params);
    return q.next() ? q.value(0) : QVariant();
}

void Database::begin()
{
    if (m_depth == 0) {
        exec(QStringLiteral("BEGIN IMMEDIATE"));
        m_rollbackOnly = false;
    }
    ++m_depth;
}

void Database::commit()
{
    if (m_depth <= 0)
        throw Error(QStringLiteral("Нет открытой транзакции."));
    if (m_depth == 1 && m_rollbackOnly) {
        rollback();
        throw Error(QStringLiteral("Транзакция отменена из-за ошибки; ничего не записано."));
    }
    if (m_depth == 1)
        exec(QStringLiteral("COMMIT"));
    --m_depth;
}

void Database::rollback()
{
    if (m_depth <= 0)
        return;
    if (m_depth == 1) {
        m_depth = 0;
        m_rollbackOnly = false;
        exec(QStringLiteral("ROLLBACK"));
        return;
    }
    // An inner failure dooms the whole outer transaction.
    m_rollbackOnly = true;
    --m_depth;
}

} // namespace lantira
