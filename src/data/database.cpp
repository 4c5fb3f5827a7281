#include "database.h"

#include "dates.h"
#include "files.h"
#include "schema.h"

#include <QAtomicInt>
#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lantira {

namespace {

QAtomicInt connectionCounter;

QString fileLabel(const QString &path)
{
    return QFileInfo(path).fileName().isEmpty() ? path : QFileInfo(path).fileName();
}

QString shown(const QString &path) { return QDir::toNativeSeparators(path); }

// The files SQLite keeps beside a database, named after it.
const char *const CompanionSuffixes[] = {"-wal", "-shm", "-journal"};

Error damaged(const QString &name, const QString &detail = QString())
{
    return Error(QStringLiteral("Файл базы данных «%1» %2. Проверьте его командой «%3» и при необходимости "
                                "восстановите базу данных из резервной копии.")
                     .arg(name, databaseTexts::Damaged, databaseTexts::CheckCommand),
                 detail);
}

Error notRegularDatabase(const QString &path, const QString &kind)
{
    return Error(QStringLiteral("«%1» %2: это %3. На этом месте программа ждёт файл базы данных; переименуйте или "
                                "уберите «%1».")
                     .arg(fileLabel(path), files::NotRegularFile, kind));
}

// Whether this process may write into `path` as it is now, with its present rights; 0 or the errno.
int writeDenied(const QString &path)
{
    return ::faccessat(AT_FDCWD, QFile::encodeName(path).constData(), W_OK, AT_EACCESS) == 0 ? 0 : errno;
}

// The engine's words and codes, kept for the details of a message.
QString engineDetail(int code, const QString &text, int systemError)
{
    QString detail = QStringLiteral("SQLite %1: %2")
                         .arg(code)
                         .arg(text.isEmpty() ? QString::fromUtf8(sqlite3_errstr(code)) : text);
    if (systemError != 0)
        detail += QStringLiteral("; ") + files::detail(systemError);
    return detail;
}

// One translation of the engine's result codes (extended ones included) into what a user can act on.
Error translate(const QString &name, int code, const QString &text, int systemError)
{
    const QString detail = engineDetail(code, text, systemError);
    const auto says = [&](const QString &message) { return Error(message, detail); };
    const auto matched = [&](const char *pattern) {
        return QRegularExpression(QString::fromLatin1(pattern)).match(text);
    };
    const int primary = code & 0xff;
    const bool systemSaysFull = systemError == ENOSPC || systemError == EDQUOT;
    switch (primary) {
    case SQLITE_CONSTRAINT:
        // A rule kept in the database itself speaks its own words.
        if (code == SQLITE_CONSTRAINT_TRIGGER && !text.isEmpty())
            return says(QStringLiteral("База данных отклонила запись: %1. Ничего не записано.").arg(text));
        if (const auto m = matched("CHECK constraint failed: length\\((\\w+)\\) <= (\\d+)"); m.hasMatch())
            return says(QStringLiteral("Значение поля «%1» длиннее допустимых %2 символов. Ничего не записано.")
                            .arg(m.captured(1), m.captured(2)));
        if (const auto m = matched("NOT NULL constraint failed: ([\\w.]+)"); m.hasMatch())
            return says(QStringLiteral("Поле «%1» должно быть заполнено. Ничего не записано.").arg(m.captured(1)));
        if (const auto m = matched("UNIQUE constraint failed: ([\\w., ]+)"); m.hasMatch())
            return says(QStringLiteral("Такое значение поля «%1» уже есть в базе данных. Ничего не записано.")
                            .arg(m.captured(1)));
        return says(QStringLiteral("Значение не подходит по правилам базы данных. Ничего не записано."));
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return says(QStringLiteral("База данных занята другой копией программы. Повторите действие позже."));
    case SQLITE_TOOBIG:
        return says(QStringLiteral("Документ слишком велик для базы данных."));
    case SQLITE_FULL:
        return says(QStringLiteral("Для базы данных «%1» %2: диск заполнен или база данных достигла своего "
                                   "предельного размера. Освободите место на диске и повторите действие.")
                        .arg(name, databaseTexts::Full));
    case SQLITE_IOERR:
        if (systemSaysFull)
            return says(QStringLiteral("Для базы данных «%1» %2: %3. Освободите место на диске и повторите действие.")
                            .arg(name, databaseTexts::Full, files::cause(systemError)));
        if (code == SQLITE_IOERR_NOMEM)
            return says(QStringLiteral("Не хватает памяти для работы с базой данных."));
        return says(QStringLiteral("Ошибка чтения или записи файла базы данных «%1»: %2.")
                        .arg(name, systemError != 0 ? files::cause(systemError)
                                                    : QStringLiteral("ошибка ввода-вывода (возможно, неисправен диск)")));
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return damaged(name, detail);
    case SQLITE_READONLY:
        if (code == SQLITE_READONLY_DBMOVED)
            return says(QStringLiteral("Файл базы данных «%1» переименован, перемещён или удалён, пока программа "
                                       "работала. Перезапустите программу.")
                            .arg(name));
        return says(QStringLiteral("В базу данных «%1» %2: файл базы данных или его папка закрыты для записи. "
                                   "Дайте право записи в файл и в его папку.")
                        .arg(name, databaseTexts::NotWritable));
    case SQLITE_CANTOPEN:
        return says(QStringLiteral("Файл базы данных «%1» или его служебный файл нельзя открыть: %2.")
                        .arg(name, systemError != 0 ? files::cause(systemError)
                                   : code == SQLITE_CANTOPEN_ISDIR ? files::cause(EISDIR)
                                                                  : QStringLiteral("нет доступа или файла нет")));
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return says(QStringLiteral("Нет доступа к базе данных «%1».").arg(name));
    case SQLITE_NOMEM:
        return says(QStringLiteral("Не хватает памяти для работы с базой данных."));
    case SQLITE_INTERRUPT:
    case SQLITE_ABORT:
        return says(QStringLiteral("Действие с базой данных прервано; ничего не записано."));
    case SQLITE_SCHEMA:
        return says(QStringLiteral("Устройство базы данных изменилось во время действия. Повторите его."));
    case SQLITE_PROTOCOL:
        return says(QStringLiteral("Сбой блокировки файла базы данных «%1». Повторите действие.").arg(name));
    case SQLITE_NOLFS:
        return says(QStringLiteral("Файл базы данных «%1» слишком велик для этого диска.").arg(name));
    case SQLITE_MISMATCH:
        return says(QStringLiteral("Значение не подходит по типу к полю базы данных. Ничего не записано."));
    case SQLITE_ERROR:
        if (const auto m = matched("no such table: ([\\w.]+)"); m.hasMatch())
            return says(QStringLiteral("В базе данных «%1» нет таблицы «%2»: файл не подходит к этой версии программы.")
                            .arg(name, m.captured(1)));
        if (const auto m = matched("no such column: ([\\w.]+)"); m.hasMatch())
            return says(QStringLiteral("В базе данных «%1» нет столбца «%2»: файл не подходит к этой версии программы.")
                            .arg(name, m.captured(1)));
        return says(QStringLiteral("Запрос к базе данных «%1» не выполнен: файл не подходит к этой версии программы "
                                   "или запрос неверен.")
                        .arg(name));
    default:
        return says(QStringLiteral("Непредвиденная ошибка базы данных «%1» (код %2).").arg(name).arg(code));
    }
}

// The engine's code of a failure, extended when the connection can tell it.
int resultCode(const QSqlError &error, sqlite3 *handle)
{
    bool ok = false;
    const int reported = error.nativeErrorCode().toInt(&ok);
    if (!handle)
        return ok ? reported : SQLITE_ERROR;
    const int extended = sqlite3_extended_errcode(handle);
    if (!ok || reported == 0 || (extended & 0xff) == (reported & 0xff))
        return extended != SQLITE_OK ? extended : (ok ? reported : SQLITE_ERROR);
    return reported;
}

QString engineText(const QSqlError &error)
{
    return error.databaseText().isEmpty() ? error.text() : error.databaseText();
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
    struct stat st = {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        const int e = errno;
        if (e == ENOENT)
            throw Error(QStringLiteral("Файл базы данных «%1» не найден в рабочей папке (%2).")
                            .arg(name, QFileInfo(path).absolutePath()));
        throw Error(QStringLiteral("Файл базы данных «%1» нельзя открыть: %2.").arg(name, files::cause(e)),
                    files::detail(e));
    }
    if (!S_ISREG(st.st_mode))
        throw notRegularDatabase(path, files::specialKind(path));
    // Its own descriptor: callers get here only once SQLite has let go of the file (see isDatabaseFile).
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int e = errno;
        throw Error(QStringLiteral("Файл базы данных «%1» нельзя открыть: %2.").arg(name, files::cause(e)),
                    files::detail(e));
    }
    QByteArray head(100, '\0');
    const ssize_t got = ::pread(fd, head.data(), size_t(head.size()), 0);
    ::close(fd);
    head.resize(got > 0 ? qsizetype(got) : 0);
    if (head.mid(4, 15) == "Standard Jet DB" || head.mid(4, 15) == "Standard ACE DB")
        throw Error(QStringLiteral("Файл «%1» — база данных прежней версии программы (Microsoft Jet). "
                                   "Преобразуйте её в базу «Лантиры» командой "
                                   "«lantira-admin import-jet СТАРЫЙ_ФАЙЛ --database res.dat», "
                                   "предварительно переименовав старый файл.")
                        .arg(name));
    if (!head.startsWith(QByteArrayLiteral("SQLite format 3")))
        throw Error(QStringLiteral("Файл «%1» не является базой данных программы «Лантира».").arg(name));
    // An SQLite file cut short within its header.
    if (head.size() < 100)
        throw damaged(name);
}

Error Database::failure(int code) const
{
    sqlite3 *h = handle();
    const QString text = QString::fromUtf8(h ? sqlite3_errmsg(h) : sqlite3_errstr(code));
    return translate(fileLabel(m_path), code, text, h ? sqlite3_system_errno(h) : 0);
}

Error Database::failure(const QSqlError &error) const
{
    sqlite3 *h = m_db.isOpen() ? handle() : nullptr;
    return translate(fileLabel(m_path), resultCode(error, h), engineText(error), h ? sqlite3_system_errno(h) : 0);
}

Database::Database(const QString &path, OpenMode mode)
    : m_path(path),
      m_connectionName(QStringLiteral("lantira-%1").arg(connectionCounter.fetchAndAddRelaxed(1)))
{
    // Only SQLite opens the file while it may be in use: closing any other descriptor of it
    // would drop the locks SQLite holds in this process. What is not a regular file is refused
    // by what stat tells: SQLite would wait forever on a FIFO.
    if (mode == OpenMode::ExistingOnly) {
        if (const QString kind = files::specialKind(path); !kind.isEmpty())
            throw notRegularDatabase(path, kind);
        const QFileInfo info(path);
        if (!info.exists() || info.size() == 0)
            checkFile(path);
    } else if (QFileInfo::exists(path))
        throw Error(QStringLiteral("Файл «%1» уже существует; он не будет заменён.").arg(path));
    for (const char *suffix : CompanionSuffixes) {
        const QString companion = path + QLatin1String(suffix);
        if (const QString kind = files::specialKind(companion); !kind.isEmpty())
            throw Error(QStringLiteral("Рядом с базой данных «%1» есть «%2», который %3: это %4. Под этим именем "
                                       "программа ведёт служебный файл базы данных; переименуйте или уберите «%2».")
                            .arg(fileLabel(path), fileLabel(companion), files::NotRegularFile, kind));
    }

    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    // mode=rw: the driver must never create a missing file behind our back.
    QUrl uri = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    uri.setScheme(QStringLiteral("file"));
    uri.setQuery(mode == OpenMode::ExistingOnly ? QStringLiteral("mode=rw") : QStringLiteral("mode=rwc"));
    m_db.setDatabaseName(uri.toString(QUrl::FullyEncoded));
    m_db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(LockWaitMs));
    if (!m_db.open()) {
        const QSqlError error = m_db.lastError();
        try {
            if (mode == OpenMode::ExistingOnly)
                checkFile(path);
            failToOpen(error);
        } catch (...) {
            m_db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_connectionName);
            throw;
        }
    }
    try {
        // Failures then carry the extended codes that tell a full disk from a moved file.
        sqlite3_extended_result_codes(handle(), 1);
        // The file is identified before anything is changed in it: a database of another program,
        // or of a schema this build does not know, is left exactly as it was.
        if (mode == OpenMode::ExistingOnly) {
            ensureWritable();
            checkIdentity();
        }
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
        const QSqlError error = q.lastError();
        q = QSqlQuery();
        failToOpen(error);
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

void Database::ensureWritable()
{
    // SQLite quietly opens a file it may not write for reading only; the program would then fail
    // at the first change somebody makes. Asked before the first read, which would leave behind
    // companion files that this connection may not remove.
    if (sqlite3_db_readonly(handle(), "main") != 1)
        return;
    m_db.close();
    // A file that is not a database at all is told as such first.
    checkFile(m_path);
    const int e = writeDenied(m_path);
    throw Error(QStringLiteral("Файл базы данных «%1» %2 (%3). Программа не может работать, не записывая в базу "
                               "данных: дайте право записи в этот файл.")
                    .arg(fileLabel(m_path), databaseTexts::ReadOnly,
                         e != 0 ? files::cause(e) : QStringLiteral("так его открыла система")),
                e != 0 ? files::detail(e) : QString());
}

void Database::failToOpen(const QSqlError &error)
{
    const int code = resultCode(error, m_db.isOpen() ? handle() : nullptr);
    const Error translated = failure(error);
    if (m_db.isOpen())
        m_db.close();
    const int primary = code & 0xff;
    if (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT) {
        // The first bytes tell what the file is instead (now that SQLite has let go of it).
        checkFile(m_path);
        throw damaged(fileLabel(m_path), translated.detail());
    }
    if (primary == SQLITE_READONLY || primary == SQLITE_CANTOPEN || primary == SQLITE_IOERR
        || primary == SQLITE_PERM) {
        // The engine keeps its log and shared memory beside the file and cannot start without them.
        const QString folder = QFileInfo(m_path).absolutePath();
        if (const int e = writeDenied(folder); e != 0)
            throw Error(QStringLiteral("В папку «%1», где лежит база данных «%2», %3: %4. Рядом с базой данных "
                                       "программа ведёт её служебные файлы («%2-wal», «%2-shm»); дайте право записи "
                                       "в эту папку.")
                            .arg(shown(folder), fileLabel(m_path), databaseTexts::NotWritable, files::cause(e)),
                        translated.detail());
    }
    throw translated;
}

void Database::configure()
{
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral("PRAGMA journal_mode=WAL"))) {
        const QSqlError error = q.lastError();
        q = QSqlQuery();
        failToOpen(error);
    }
    q = QSqlQuery();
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
    // Waits as the busy timeout does, and tells the window when a wait begins.
    sqlite3_busy_handler(h, &Database::onBusy, this);
}

QSqlQuery Database::exec(const QString &statement, const QVariantMap &params)
{
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    if (!q.prepare(statement))
        throw failure(q.lastError());
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        q.bindValue(QLatin1Char(':') + it.key(), it.value());
    if (!q.exec())
        throw failure(q.lastError());
    return q;
}

QVariant Database::scalar(const QString &statement, const QVariantMap &params)
{
    QSqlQuery q = exec(statement, params);
    return q.next() ? q.value(0) : QVariant();
}

int Database::onBusy(void *self, int attempt)
{
    auto *db = static_cast<Database *>(self);
    if (attempt == 0) {
        db->m_lockWait.start();
        if (db->m_lockWaitNotice)
            db->m_lockWaitNotice();
    }
    const qint64 left = LockWaitMs - db->m_lockWait.elapsed();
    if (left <= 0)
        return 0;
    sqlite3_sleep(int(std::min<qint64>(left, attempt < 10 ? 5 : 25)));
    return 1;
}

qint64 Database::changesByOthers()
{
    // SQLite counts the commits of other connections per connection.
    return scalar(QStringLiteral("PRAGMA data_version")).toLongLong();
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
