#include "database.h"

#include "dates.h"
#include "files.h"
#include "location.h"
#include "postgres.h"
#include "schema.h"

#include <QAtomicInt>
#include <QCollator>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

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

// What a statement of a server transaction that failed before it meets: the server has rolled
// the transaction back.
const QString TransactionUndone = QStringLiteral("Транзакция отменена из-за ошибки; ничего не записано.");

// Whether this process may write into `path` as it is now, with its present rights; 0 or the errno.
int writeDenied(const QString &path)
{
    return ::faccessat(AT_FDCWD, QFile::encodeName(path).constData(), W_OK, AT_EACCESS) == 0 ? 0 : errno;
}

Error folderNotWritable(const QString &path, int systemError, const QString &detail)
{
    return Error(QStringLiteral("В папку «%1», где лежит база данных «%2», %3: %4. Рядом с базой данных программа ведёт "
                                "её служебные файлы («%2-wal», «%2-shm»); дайте право записи в эту папку.")
                     .arg(shown(QFileInfo(path).absolutePath()), fileLabel(path), databaseTexts::NotWritable,
                          files::cause(systemError)),
                 detail);
}

// Creates the empty file `path` before SQLite opens it: for its owner only (0600) or, given a
// group, for the owner and that group (0660). SQLite gives the log and the shared memory it makes
// beside the file the same mode; a file SQLite created itself would be readable by every account
// on the machine under the usual umask.
void createPrivateFile(const QString &path, std::optional<gid_t> group, const QString &groupName)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOCTTY, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        const int e = errno;
        if (const int denied = writeDenied(QFileInfo(path).absolutePath()); denied != 0)
            throw folderNotWritable(path, denied, files::detail(e));
        throw Error(QStringLiteral("Файл базы данных «%1» нельзя создать: %2.").arg(shown(path), files::cause(e)),
                    files::detail(e));
    }
    int e = 0;
    const bool owned = !group || ::fchown(fd, uid_t(-1), *group) == 0;
    if (!owned || ::fchmod(fd, group ? (S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP) : (S_IRUSR | S_IWUSR)) != 0)
        e = errno;
    ::close(fd);
    if (e == 0)
        return;
    ::unlink(name.constData());
    if (!owned)
        throw Error(QStringLiteral("Файл базы данных «%1» нельзя отдать группе «%2»: %3. Назначить файлу группу может "
                                   "только её участник.")
                        .arg(shown(path), groupName, files::cause(e)),
                    files::detail(e));
    throw Error(QStringLiteral("Файлу базы данных «%1» нельзя задать права доступа: %2.").arg(shown(path), files::cause(e)),
                files::detail(e));
}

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
            return says(schema::WiderThanColumn.arg(m.captured(1), m.captured(2)));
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

// FORMAT(x, 'dd.MM.yyyy') of a stored date or date-time written straight from its bytes: the
// lists ask it for every row they read. False when the value needs the general way.
bool formatDayText(const unsigned char *t, int n, char out[10])
{
    const auto digits = [t](int from, int count) {
        int v = 0;
        for (int i = from; i < from + count; ++i) {
            if (t[i] < '0' || t[i] > '9')
                return -1;
            v = v * 10 + (t[i] - '0');
        }
        return v;
    };
    int year = -1, month = -1, day = -1;
    if (n == 10 && t[2] == '.' && t[5] == '.') {
        day = digits(0, 2);
        month = digits(3, 2);
        year = digits(6, 4);
    } else if (n >= 10 && t[4] == '-' && t[7] == '-' && (n == 10 || t[10] == ' ' || t[10] == 'T')) {
        year = digits(0, 4);
        month = digits(5, 2);
        day = digits(8, 2);
    }
    if (year < 1 || month < 0 || day < 0 || !QDate(year, month, day).isValid())
        return false;
    const int parts[] = {day / 10, day % 10, -1, month / 10, month % 10, -1, year / 1000, year / 100 % 10, year / 10 % 10, year % 10};
    for (int i = 0; i < 10; ++i)
        out[i] = parts[i] < 0 ? '.' : char('0' + parts[i]);
    return true;
}

void formatFunction(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (argc < 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    if (argc > 1 && sqlite3_value_type(argv[1]) != SQLITE_NULL) {
        static constexpr char DayText[] = "dd.MM.yyyy";
        char day[10];
        if (sqlite3_value_bytes(argv[1]) == 10 && std::memcmp(sqlite3_value_text(argv[1]), DayText, 10) == 0 &&
            formatDayText(reinterpret_cast<const unsigned char *>(text), sqlite3_value_bytes(argv[0]), day)) {
            sqlite3_result_text(ctx, day, 10, SQLITE_TRANSIENT);
            return;
        }
    }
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
            throw Error(QStringLiteral("Файл базы данных «%1» не найден в рабочей папке (%2). %3")
                            .arg(name, QFileInfo(path).absolutePath(), databaseTexts::HowToCreate));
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

namespace {
// Where a server database is, and who the connection signs in as (signInAs).
postgres::ServerAddress serverAddress(const QString &location, const QString &role, const QString &password)
{
    postgres::ServerAddress address = postgres::parse(location);
    if (!role.isEmpty()) {
        address.user = role;
        address.password = password;
    }
    return address;
}
} // namespace

Error Database::failure(const QSqlError &error) const
{
    if (m_engine == Engine::PostgreSQL) {
        if (m_watch && m_watch->cut()) {
            m_lost = true;
            return m_watch->cutFailure();
        }
        if (postgres::isConnectionLost(error) || postgres::isBroken(m_db))
            m_lost = true;
        return postgres::translate(serverAddress(m_path, m_role, m_password), error, m_lost);
    }
    sqlite3 *h = m_db.isOpen() ? handle() : nullptr;
    return translate(fileLabel(m_path), resultCode(error, h), engineText(error), h ? sqlite3_system_errno(h) : 0);
}

Database::Database(const QString &path, OpenMode mode, const QString &group)
    : m_path(path),
      m_connectionName(QStringLiteral("lantira-%1").arg(connectionCounter.fetchAndAddRelaxed(1)))
{
    // Any other kind of address would be taken for the name of a file that is not there.
    if (isForeignAddress(path))
        throw Error(foreignAddressMessage(path));
    if (isServerLocation(path)) {
        m_engine = Engine::PostgreSQL;
        openServer(mode);
        return;
    }
    // Only SQLite opens the file while it may be in use: closing any other descriptor of it
    // would drop the locks SQLite holds in this process. What is not a regular file is refused
    // by what stat tells: SQLite would wait forever on a FIFO.
    if (mode != OpenMode::CreateNew) {
        if (const QString kind = files::specialKind(path); !kind.isEmpty())
            throw notRegularDatabase(path, kind);
        const QFileInfo info(path);
        if (!info.exists() || info.size() == 0)
            checkFile(path);
    } else if (QFileInfo::exists(path))
        throw Error(databaseTexts::FileExists.arg(path));
    for (const char *suffix : CompanionSuffixes) {
        const QString companion = path + QLatin1String(suffix);
        if (const QString kind = files::specialKind(companion); !kind.isEmpty())
            throw Error(QStringLiteral("Рядом с базой данных «%1» есть «%2», который %3: это %4. Под этим именем "
                                       "программа ведёт служебный файл базы данных; переименуйте или уберите «%2».")
                            .arg(fileLabel(path), fileLabel(companion), files::NotRegularFile, kind));
    }
    if (mode == OpenMode::CreateNew)
        createPrivateFile(path, group.isEmpty() ? std::nullopt : std::optional<gid_t>(gid_t(files::groupId(group))), group);

    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    // mode=rw: the driver must never create a missing file behind our back.
    QUrl uri = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    uri.setScheme(QStringLiteral("file"));
    uri.setQuery(mode != OpenMode::CreateNew ? QStringLiteral("mode=rw") : QStringLiteral("mode=rwc"));
    m_db.setDatabaseName(uri.toString(QUrl::FullyEncoded));
    m_db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(LockWaitMs));
    if (!m_db.open()) {
        const QSqlError error = m_db.lastError();
        try {
            if (mode != OpenMode::CreateNew)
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
        if (mode != OpenMode::CreateNew) {
            ensureWritable();
            checkIdentity(mode);
        }
        configure(mode);
        registerFunctions();
        // Found whatever the file's version: a moved file refuses writes also where its schema is
        // older or newer than this build's.
        if (mode != OpenMode::CreateNew)
            m_markable = scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = :n"),
                                {{QStringLiteral("n"), schema::MovedTable}})
                             .toInt()
                > 0;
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
        files << path << Database::companionFiles(path);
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

QStringList Database::companionFiles(const QString &path)
{
    QStringList names;
    for (const char *suffix : CompanionSuffixes)
        names << path + QLatin1String(suffix);
    return names;
}

bool Database::isDatabaseFile(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QStringList files = openDatabaseFiles();
    return std::any_of(files.cbegin(), files.cend(), [&](const QString &file) { return sameFile(path, file); });
}

Database::~Database()
{
    if (m_watch)
        m_watch->detach();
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

int Database::schemaVersion()
{
    if (m_engine == Engine::PostgreSQL)
        return scalar(QStringLiteral("SELECT version FROM lantira_schema")).toInt();
    return scalar(QStringLiteral("PRAGMA user_version")).toInt();
}

bool Database::isServerLocation(const QString &location)
{
    return postgres::isServerLocation(location);
}

bool Database::signInAs(const QString &role, const QString &password)
{
    if (m_engine != Engine::PostgreSQL || m_depth > 0)
        throw Error(QStringLiteral("Войти под своей ролью можно только в базу данных на сервере и вне транзакции."));
    // The watch knows whom it probes the server as: a new one for the new role.
    const auto reopen = [this] {
        closeServerConnection();
        m_watch = std::make_unique<postgres::Watch>(serverAddress(m_path, m_role, m_password));
        postgres::connect(m_db, serverAddress(m_path, m_role, m_password), m_watch.get());
        startServerSession();
    };
    const QString previousRole = m_role;
    const QString previousPassword = m_password;
    m_role = role;
    m_password = password;
    try {
        reopen();
        return true;
    } catch (const Error &e) {
        m_role = previousRole;
        m_password = previousPassword;
        const bool refused = postgres::isSignInRefusal(e);
        try {
            reopen();
        } catch (const Error &) {
            m_lost = true;
        }
        if (refused)
            return false;
        throw;
    }
}

void Database::openServer(OpenMode mode)
{
    const postgres::ServerAddress address = postgres::parse(m_path);
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_connectionName);
    try {
        m_watch = std::make_unique<postgres::Watch>(address);
        postgres::connect(m_db, address, m_watch.get());
        startServerSession();
        const bool identified = scalar(QStringLiteral("SELECT count(*) FROM information_schema.tables WHERE "
                                                      "table_schema = current_schema() AND table_name = 'lantira_schema'"))
                                    .toInt()
                                == 1;
        const int tables = scalar(QStringLiteral("SELECT count(*) FROM information_schema.tables WHERE table_schema = "
                                                 "current_schema()"))
                               .toInt();
        if (mode == OpenMode::ExistingOrBlank && tables == 0) {
            m_blank = true;
            return;
        }
        if (mode == OpenMode::CreateNew) {
            if (tables > 0)
                throw Error(QStringLiteral("База данных %1 уже содержит таблицы; она не будет изменена. Для новой базы "
                                           "создайте на сервере пустую базу данных.")
                                .arg(address.label()));
            return;
        }
        if (!identified && tables == 0)
            throw Error(QStringLiteral("База данных %1 пуста. Создайте в ней таблицы командой "
                                       "«lantira-admin --database АДРЕС init».")
                            .arg(address.label()));
        if (!identified)
            throw Error(QStringLiteral("База данных %1 не является базой данных программы «Лантира».").arg(address.label()));
        checkIdentity(mode);
    } catch (...) {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connectionName);
        throw;
    }
}

void Database::closeServerConnection()
{
    if (m_watch)
        m_watch->detach();
    m_db.close();
    // Commits made while no connection listened went unheard: they count as a change.
    if (m_listening) {
        m_listening = false;
        ++m_changesByOthers;
    }
}

void Database::reconnectIfLost()
{
    // A lost connection is opened again for the next command, never inside a transaction: what
    // the server had of that one is gone with it.
    const bool cut = m_watch && m_watch->cut();
    if ((!m_lost && !cut) || m_depth > 0)
        return;
    m_lost = false;
    closeServerConnection();
    try {
        postgres::connect(m_db, serverAddress(m_path, m_role, m_password), m_watch.get());
        startServerSession();
    } catch (...) {
        m_lost = true;
        throw;
    }
}

void Database::setServerWaitNotice(ServerWaitNotice notice)
{
    postgres::Watch::setNotice(std::move(notice));
}

void Database::talk(const std::function<void()> &call)
{
    if (!m_watch) {
        call();
        return;
    }
    // A connection cut inside a transaction stays cut until the transaction is over.
    if (m_watch->cut()) {
        m_lost = true;
        throw m_watch->cutFailure();
    }
    // While the server is awaited the window is drawn: nothing it handles meanwhile may start
    // another call on the same connection.
    if (m_talking)
        throw Error(QStringLiteral("Программа ещё ждёт ответа сервера на предыдущую команду; повторите действие позже."));
    m_talking = true;
    const auto over = qScopeGuard([this] { m_talking = false; });
    m_watch->run(call, m_waitsForLock ? postgres::Watch::Wait::Lock : postgres::Watch::Wait::Answer);
}

void Database::startServerSession()
{
    // A writer waits for another copy's lock as long as on the embedded engine, then is told.
    exec(QStringLiteral("SET lock_timeout = '15s'"));
    exec(QStringLiteral("SET client_min_messages = warning"));
}

QString Database::statementFor(const QString &statement) const
{
    return m_engine == Engine::PostgreSQL ? postgres::dialect(statement) : statement;
}

QVariant Database::insertedKey(const QSqlQuery &query)
{
    if (m_engine == Engine::PostgreSQL)
        return scalar(QStringLiteral("SELECT lastval()"));
    return query.lastInsertId();
}

void Database::checkIdentity(OpenMode mode)
{
    if (m_engine == Engine::PostgreSQL) {
        QSqlQuery row = exec(QStringLiteral("SELECT application, version FROM lantira_schema"));
        if (!row.next() || row.value(0).toInt() != schema::ApplicationId)
            throw Error(QStringLiteral("База данных %1 не является базой данных программы «Лантира».")
                            .arg(postgres::parse(m_path).label()));
        const int version = row.value(1).toInt();
        if (version == schema::ServerVersion)
            return;
        // Only the database's owner can upgrade it: a workstation is told to ask the administrator.
        if (version >= schema::OldestUpgradableOnServer && version < schema::ServerVersion) {
            if (mode == OpenMode::ForUpgrade)
                return;
            throw Error(QStringLiteral("База данных %1 создана прежней версией программы (версия схемы %2) и должна быть "
                                       "обновлена до версии %3. Попросите администратора выполнить «%4» на сервере.")
                            .arg(postgres::parse(m_path).label())
                            .arg(version)
                            .arg(schema::ServerVersion)
                            .arg(databaseTexts::UpgradeCommand));
        }
        throw Error(QStringLiteral("База данных %1 имеет версию схемы %2, а эта версия программы работает только с версией %3.")
                        .arg(postgres::parse(m_path).label())
                        .arg(version)
                        .arg(schema::ServerVersion));
    }
    QSqlQuery q(m_db);
    // A file that is not SQLite at all fails on the first read, not on open.
    if (!q.exec(QStringLiteral("PRAGMA application_id")) || !q.next()) {
        const QSqlError error = q.lastError();
        q = QSqlQuery();
        failToOpen(error);
    }
    const int appId = q.value(0).toInt();
    q = QSqlQuery();
    const int version = schemaVersion();
    if (appId != schema::ApplicationId)
        throw Error(QStringLiteral("Файл «%1» не является базой данных программы «Лантира».").arg(fileLabel(m_path)));
    const bool older = version >= schema::OldestUpgradable && version < schema::Version;
    if (older && mode == OpenMode::ForUpgrade)
        return;
    if (older)
        throw OutdatedSchema(QStringLiteral("База данных «%1» создана прежней версией программы (версия схемы %2) и должна "
                                            "быть обновлена до версии %3: %4.")
                                 .arg(fileLabel(m_path))
                                 .arg(version)
                                 .arg(schema::Version)
                                 .arg(databaseTexts::UpgradeCommand));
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
        if (const int e = writeDenied(QFileInfo(m_path).absolutePath()); e != 0)
            throw folderNotWritable(m_path, e, translated.detail());
    }
    throw translated;
}

void Database::configure(OpenMode mode)
{
    QSqlQuery q(m_db);
    // Large pages carry a document in a sixteenth of the pages and their bookkeeping; the size can
    // only be chosen before the file has its first page.
    if (mode == OpenMode::CreateNew)
        exec(QStringLiteral("PRAGMA page_size=65536"));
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
    ensureNotAbandoned();
    for (const QVariant &value : params)
        refuseNulCharacter(value);
    reconnectIfLost();
    QSqlQuery q(m_db);
    // The server's whole answer is read by exec, so that stepping through it never waits.
    q.setForwardOnly(m_engine == Engine::SQLite);
    bool done = false;
    // The server's driver prepares every statement it is given to prepare, and SET, BEGIN and
    // the schema's statements cannot be prepared there: one without values goes as it is.
    // A colon or question mark inside a quoted text (a password verifier) is no placeholder.
    static const QRegularExpression placeholder(QStringLiteral("(?<!:):[A-Za-z_]|\\?"));
    static const QRegularExpression quoted(QStringLiteral("'[^']*'"));
    if (m_engine == Engine::PostgreSQL && params.isEmpty() && !QString(statement).remove(quoted).contains(placeholder)) {
        talk([&] { done = q.exec(statementFor(statement)); });
        if (!done)
            throw failed(q.lastError());
        noticeWriteOutsideTransaction(statement);
        return q;
    }
    talk([&] { done = q.prepare(statementFor(statement)); });
    if (!done)
        throw failed(q.lastError());
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        q.bindValue(QLatin1Char(':') + it.key(), it.value());
    talk([&] { done = q.exec(); });
    if (!done)
        throw failed(q.lastError());
    noticeWriteOutsideTransaction(statement);
    return q;
}

void Database::noticeWriteOutsideTransaction(const QString &statement)
{
    // A write committed by itself tells the other copies as a writing transaction does.
    if (m_engine != Engine::PostgreSQL || m_depth > 0)
        return;
    static const QRegularExpression write(QStringLiteral("^\\s*(INSERT|UPDATE|DELETE)\\b"), QRegularExpression::CaseInsensitiveOption);
    if (write.match(statement).hasMatch())
        exec(postgres::notifyStatement());
}

void Database::copyTo(const QString &target, const std::function<bool(qint64, qint64)> &progress)
{
    if (QFileInfo::exists(target))
        throw Error(databaseTexts::FileExists.arg(shown(target)));
    const QString partial = target + QStringLiteral(".part");
    QFile::remove(partial);
    // Whoever may not read this file may not read its copy either.
    struct stat original = {};
    std::optional<gid_t> group;
    if (::stat(QFile::encodeName(m_path).constData(), &original) == 0 && (original.st_mode & S_IWGRP) != 0)
        group = original.st_gid;
    createPrivateFile(partial, group, QString::number(original.st_gid));
    sqlite3 *dest = nullptr;
    auto cleanUp = [&] {
        if (dest)
            sqlite3_close(dest);
        dest = nullptr;
        QFile::remove(partial);
    };
    if (sqlite3_open_v2(QFile::encodeName(partial).constData(), &dest, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr)
        != SQLITE_OK) {
        const QString why = QString::fromUtf8(dest ? sqlite3_errmsg(dest) : "out of memory");
        cleanUp();
        throw Error(QStringLiteral("Не удалось создать копию базы данных «%1».").arg(shown(target)), why);
    }
    // Read through a connection of its own: the backup refuses a source connection that holds the
    // write lock, and that lock is what keeps the copy equal to what is then converted.
    sqlite3 *source = nullptr;
    const QByteArray sourcePath = QFile::encodeName(QFileInfo(m_path).absoluteFilePath());
    if (sqlite3_open_v2(sourcePath.constData(), &source, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        const QString why = QString::fromUtf8(source ? sqlite3_errmsg(source) : "out of memory");
        sqlite3_close(source);
        cleanUp();
        throw Error(QStringLiteral("Не удалось создать копию базы данных «%1».").arg(shown(target)), why);
    }
    sqlite3_busy_timeout(source, 15000);
    const auto sourceCloser = qScopeGuard([&] { sqlite3_close(source); });
    sqlite3_backup *backup = sqlite3_backup_init(dest, "main", source, "main");
    if (!backup) {
        const QString why = QString::fromUtf8(sqlite3_errmsg(dest));
        cleanUp();
        throw Error(QStringLiteral("Не удалось создать копию базы данных «%1».").arg(shown(target)), why);
    }
    const qint64 pageSize = scalar(QStringLiteral("PRAGMA page_size")).toLongLong();
    int rc = SQLITE_OK;
    bool cancelled = false;
    do {
        // 64 MiB of pages at a time, so progress moves.
        rc = sqlite3_backup_step(backup, int(std::max<qint64>(1, (qint64(64) << 20) / pageSize)));
        const qint64 total = qint64(sqlite3_backup_pagecount(backup)) * pageSize;
        const qint64 done = total - qint64(sqlite3_backup_remaining(backup)) * pageSize;
        if ((rc == SQLITE_OK || rc == SQLITE_DONE) && progress && !progress(done, total))
            cancelled = true;
    } while (rc == SQLITE_OK && !cancelled);
    sqlite3_backup_finish(backup);
    if (rc == SQLITE_DONE && !cancelled)
        rc = sqlite3_close(dest) == SQLITE_OK ? SQLITE_DONE : SQLITE_IOERR;
    else
        sqlite3_close(dest);
    dest = nullptr;
    if (cancelled) {
        cleanUp();
        throw Cancelled();
    }
    if (rc != SQLITE_DONE) {
        cleanUp();
        throw Error(QStringLiteral("Копия базы данных «%1» не записана.").arg(shown(target)), failure(rc).message());
    }
    // Durable before it takes its name, and never over a file that appeared meanwhile.
    const auto sync = [](const QString &path, int flags) {
        const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
        const bool synced = fd >= 0 && ::fsync(fd) == 0;
        const int e = errno;
        if (fd >= 0)
            ::close(fd);
        errno = e;
        return synced;
    };
    if (!sync(partial, O_RDONLY) || ::link(QFile::encodeName(partial).constData(), QFile::encodeName(target).constData()) != 0) {
        const int e = errno;
        cleanUp();
        throw Error(QStringLiteral("Копия базы данных «%1» не записана.").arg(shown(target)), files::detail(e));
    }
    QFile::remove(partial);
    sync(QFileInfo(target).absolutePath(), O_RDONLY | O_DIRECTORY);
}

void Database::streamValue(const QString &table, const QString &column, qint64 rowId, qint64 piece,
                           const std::function<void(const QByteArray &)> &sink)
{
    const QVariant length = scalar(QStringLiteral("SELECT length(%1) FROM %2 WHERE rowid = :id").arg(column, table),
                                   {{QStringLiteral("id"), rowId}});
    if (length.isNull() || !length.isValid())
        return;
    const QByteArray t = table.toUtf8();
    const QByteArray c = column.toUtf8();
    sqlite3_blob *blob = nullptr;
    if (const int rc = sqlite3_blob_open(handle(), "main", t.constData(), c.constData(), rowId, 0, &blob); rc != SQLITE_OK) {
        const Error e = failure(rc);
        sqlite3_blob_close(blob);
        throw e;
    }
    const int total = sqlite3_blob_bytes(blob);
    QByteArray buffer;
    try {
        if (total == 0)
            sink(QByteArray(""));
        for (int done = 0; done < total;) {
            const int n = int(std::min<qint64>(piece, total - done));
            buffer.resize(n);
            if (const int rc = sqlite3_blob_read(blob, buffer.data(), n, done); rc != SQLITE_OK)
                throw failure(rc);
            sink(buffer);
            done += n;
        }
    } catch (...) {
        sqlite3_blob_close(blob);
        throw;
    }
    sqlite3_blob_close(blob);
}

namespace {
QStringList keyedTables()
{
    QStringList keyed;
    for (const schema::Table &t : schema::tables())
        for (const schema::Column &c : t.columns)
            if (c.kind == schema::Kind::Key)
                keyed << QLatin1String(t.name).toString();
    return keyed;
}
} // namespace

void Database::keysFollowRows(const QMap<QString, qint64> &given)
{
    if (m_engine == Engine::PostgreSQL) {
        QStringList tables;
        QMap<QString, qint64> lowered;
        for (const QString &t : keyedTables()) {
            tables << t.toLower();
            lowered.insert(t.toLower(), given.value(t, 0));
        }
        for (const QString &statement : postgres::resetKeyStatements(tables, lowered))
            exec(statement);
        return;
    }
    // SQLite's AUTOINCREMENT follows the rows by itself; only keys given elsewhere are recorded.
    for (auto it = given.cbegin(); it != given.cend(); ++it) {
        const QVariantMap values{{QStringLiteral("t"), it.key()}, {QStringLiteral("v"), it.value()}};
        exec(QStringLiteral("UPDATE sqlite_sequence SET seq = :v WHERE name = :t AND seq < :v"), values);
        exec(QStringLiteral("INSERT INTO sqlite_sequence (name, seq) SELECT :t, :v WHERE NOT EXISTS "
                            "(SELECT 1 FROM sqlite_sequence WHERE name = :t)"),
             values);
    }
}

QMap<QString, qint64> Database::keysGiven()
{
    QMap<QString, qint64> given;
    for (const QString &t : keyedTables()) {
        qint64 highest = scalar(QStringLiteral("SELECT max(id) FROM %1").arg(t)).toLongLong();
        if (m_engine == Engine::PostgreSQL) {
            const QString sequence = scalar(postgres::sequenceStatement(), {{QStringLiteral("t"), t.toLower()}}).toString();
            if (!sequence.isEmpty())
                highest = std::max(highest, scalar(postgres::givenKeyStatement(sequence)).toLongLong());
        } else {
            highest = std::max(highest, scalar(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = :t"),
                                               {{QStringLiteral("t"), t}})
                                            .toLongLong());
        }
        given.insert(t, highest);
    }
    return given;
}

QStringList Database::integrityProblems(bool quick)
{
    QStringList problems;
    if (m_engine == Engine::PostgreSQL) {
        // The server keeps its pages sound itself; what can go wrong here is a row or a part that
        // cannot be read back, so every table is read through.
        for (const schema::Table &t : schema::tables()) {
            exec(QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(t.name)));
            if (t.documents)
                exec(QStringLiteral("SELECT count(*), sum(length(bytes)) FROM %1").arg(documentColumns(*t.documents).store));
        }
        return problems;
    }
    QSqlQuery q = exec(quick ? QStringLiteral("PRAGMA quick_check") : QStringLiteral("PRAGMA integrity_check"));
    while (q.next())
        problems << q.value(0).toString();
    checkDone(q);
    if (problems == QStringList{QStringLiteral("ok")})
        problems.clear();
    return problems;
}

QSqlQuery Database::prepare(const QString &statement)
{
    ensureNotAbandoned();
    reconnectIfLost();
    QSqlQuery q(m_db);
    q.setForwardOnly(m_engine == Engine::SQLite);
    bool done = false;
    talk([&] { done = q.prepare(statementFor(statement)); });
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
    reconnectIfLost();
    if (m_engine == Engine::PostgreSQL) {
        QString numbered = statementFor(statement);
        int n = 0;
        for (qsizetype at = numbered.indexOf(QLatin1Char('?')); at >= 0; at = numbered.indexOf(QLatin1Char('?'), at))
            numbered.replace(at, 1, QStringLiteral("$%1").arg(++n));
        if (const QSqlError error = postgres::execBinary(m_db, numbered, values, row, [this](const std::function<void()> &step) { talk(step); });
            error.isValid())
            throw failed(error);
        return;
    }
    QSqlQuery q = prepare(statement);
    for (qsizetype i = 0; i < values.size(); ++i)
        q.bindValue(int(i), values.at(i));
    run(q);
    if (row) {
        while (q.next()) {
            const QByteArray value = q.value(0).toByteArray();
            row(QByteArrayView(value));
        }
        checkDone(q);
    }
}

void Database::run(QSqlQuery &query)
{
    ensureNotAbandoned();
    for (const QVariant &value : query.boundValues())
        refuseNulCharacter(value);
    bool done = false;
    talk([&] { done = query.exec(); });
    if (!done)
        throw failed(query.lastError());
    noticeWriteOutsideTransaction(query.lastQuery());
}

void Database::checkDone(const QSqlQuery &query) const
{
    if (query.lastError().isValid())
        throw failure(query.lastError());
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
    if (m_engine == Engine::PostgreSQL) {
        reconnectIfLost();
        // Listening starts with the first question: only a connection that watches hears.
        if (!m_listening) {
            exec(postgres::listenStatement());
            m_listening = true;
        }
        // The server sends what it has to tell before it answers a statement, so after one round
        // trip every commit made before this question has been heard.
        exec(QStringLiteral("SELECT 1"));
        if (!postgres::takeNotifications(m_db, m_changesByOthers))
            m_lost = true;
        return m_changesByOthers;
    }
    // SQLite counts the commits of other connections per connection.
    return scalar(QStringLiteral("PRAGMA data_version")).toLongLong();
}

void Database::begin(Access access)
{
    if (m_depth == 0 && m_engine == Engine::PostgreSQL) {
        exec(access == Access::Writing ? QStringLiteral("BEGIN ISOLATION LEVEL READ COMMITTED")
                                       : QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ"));
        if (access == Access::Writing) {
            try {
                // Another copy is writing: tell the user, then wait (up to the session's lock_timeout).
                if (!scalar(postgres::tryWriteLockStatement(schema::ApplicationId)).toBool()) {
                    if (m_lockWaitNotice)
                        m_lockWaitNotice();
                    m_waitsForLock = true;
                    const auto waited = qScopeGuard([this] { m_waitsForLock = false; });
                    exec(postgres::writeLockStatement(schema::ApplicationId));
                }
            } catch (...) {
                try {
                    exec(QStringLiteral("ROLLBACK"));
                } catch (...) {
                }
                throw;
            }
        }
    } else if (m_depth == 0) {
        exec(access == Access::Writing ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"));
        // Read under the write lock: the copy that moves the file commits its mark under it too.
        if (access == Access::Writing && m_markable) {
            std::optional<Moved> mark;
            try {
                mark = moved();
            } catch (...) {
                exec(QStringLiteral("ROLLBACK"));
                throw;
            }
            if (mark) {
                exec(QStringLiteral("ROLLBACK"));
                refuseMoved(*mark);
            }
        }
    }
    if (m_depth == 0) {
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
        if (m_writing && m_engine == Engine::PostgreSQL)
            exec(postgres::notifyStatement());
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
        // A server that lost the connection has dropped the transaction with it; one whose
        // statement failed has been rolled back already.
        if (m_lost || abandoned || (m_watch && m_watch->cut()))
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
    // A rule the server keeps speaks the program's own words, as a refusal.
    if (m_engine == Engine::PostgreSQL && postgres::isRuleRefusal(error)) {
        abandonServerTransaction();
        throw Refused(postgres::ruleMessage(error));
    }
    Error e = failure(error);
    abandonServerTransaction();
    return e;
}

void Database::abandonServerTransaction()
{
    // The server ignores every further statement of a transaction once one failed, even the
    // driver's freeing of its prepared statements (which it then reports in English on standard
    // error): the transaction ends here, and the caller only unwinds what is left of it.
    if (m_engine != Engine::PostgreSQL || m_depth == 0 || m_abandoned || m_lost)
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
    if (m_engine != Engine::SQLite || !m_markable)
        return std::nullopt;
    QSqlQuery q = exec(QStringLiteral("SELECT address, moved_at FROM %1 LIMIT 1").arg(schema::MovedTable));
    if (!q.next()) {
        checkDone(q);
        return std::nullopt;
    }
    return Moved{q.value(0).toString(), QDateTime::fromString(q.value(1).toString(), dates::StorageFormat)};
}

void Database::ensureNotMoved()
{
    if (const std::optional<Moved> mark = moved())
        refuseMoved(*mark);
}

void Database::refuseMoved(const Moved &moved)
{
    throw Refused(databaseTexts::MovedToServer.arg(fileLabel(m_path), moved.address,
                                                   moved.at.toString(QStringLiteral("dd.MM.yyyy 'в' HH:mm"))));
}

void Database::markMoved(const QString &address)
{
    if (m_engine != Engine::SQLite || !m_markable || m_depth == 0 || !m_writing)
        throw Error(QStringLiteral("Отметить перенос можно только в транзакции записи файла базы данных текущей версии."));
    exec(QStringLiteral("INSERT INTO %1 (address, moved_at) VALUES (:a, :t)").arg(schema::MovedTable),
         {{QStringLiteral("a"), address}, {QStringLiteral("t"), QDateTime::currentDateTime().toString(dates::StorageFormat)}});
}

} // namespace lantira
