/*
 * Keeps the program's database in one SQLite file, using Qt's driver for ordinary statements and
 * the raw handle of the same connection for blobs, fast row reading, functions and error codes.
 * `open` first refuses unsuitable files, then connects, checks whose file it is, and only after
 * that changes settings and registers functions. Failures of the connection pass through
 * `translate`, which turns engine codes into messages for the user. `begin` looks under the write
 * lock for the mark of a moved file, and `upgrade` converts older files inside the caller's
 * transaction, after a copy where stored documents are rewritten.
 */
#include "sqliteengine.h"

#include "access.h"
#include "dates.h"
#include "files.h"
#include "people.h"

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
#include <memory>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lantira {

namespace {

QString fileLabel(const QString &path)
{
    // A path ending in a slash has no file name, so the whole path stands in: «/data/res.dat»
    // gives «res.dat», «/data/» stays as it is.
    return QFileInfo(path).fileName().isEmpty() ? path : QFileInfo(path).fileName();
}

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// The files SQLite keeps beside a database, named after it.
const char *const CompanionSuffixes[] = {"-wal", "-shm", "-journal"};

// What a statement of a server transaction that failed before it meets: the server has rolled
// Whether this process may write into `path` as it is now, with its present rights; 0 or the errno.
int writeDenied(const QString &path)
{
    // AT_EACCESS tests the effective user and group, the ones a real open would go by; without it
    // the call would test the real ones. A read-only file system is reported here as well, through
    // its own errno.
    return ::faccessat(AT_FDCWD, QFile::encodeName(path).constData(), W_OK, AT_EACCESS) == 0 ? 0 : errno;
}

// Takes the path of the database, not of the folder, and derives the folder itself. The values go
// into one `arg` call, which replaces the markers in a single pass, so a file name that contains
// «%3» is not filled in again.
Error folderNotWritable(const QString &path, int systemError, const QString &detail)
{
    return Error(
        QStringLiteral("В папку «%1», где лежит база данных «%2», %3: %4. Рядом с базой данных программа ведёт "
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
    // O_EXCL makes the call fail if the name is already taken, even by a symbolic link. The file
    // starts out for its owner only, also when a group is given, so nobody else can open it before
    // its group and mode are settled.
    const int fd = ::open(name.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOCTTY, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        // Saved at once, because the folder test that follows may overwrite errno. A closed folder
        // is told in preference to the plain reason, since it is what the user has to change.
        const int e = errno;
        if (const int denied = writeDenied(QFileInfo(path).absolutePath()); denied != 0)
            throw folderNotWritable(path, denied, files::detail(e));
        throw Error(QStringLiteral("Файл базы данных «%1» нельзя создать: %2.").arg(shown(path), files::cause(e)),
                    files::detail(e));
    }
    int e = 0;
    // The group is set before the mode: the other way round, the file's first group would briefly
    // have write access. A user id of -1 leaves the owner as it is. Without a group the call is
    // skipped and `owned` is true.
    const bool owned = !group || ::fchown(fd, uid_t(-1), *group) == 0;
    if (!owned)
        e = errno;
    else if (::fchmod(fd, group ? (S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP) : (S_IRUSR | S_IWUSR)) != 0)
        e = errno;
    ::close(fd);
    // Past this point the file is unlinked, so a second attempt is not refused because of a
    // half-prepared file left by the first.
    if (e == 0)
        return;
    ::unlink(name.constData());
    if (!owned)
        throw Error(QStringLiteral("Файл базы данных «%1» нельзя отдать группе «%2»: %3. Назначить файлу группу может "
                                   "только её участник.")
                        .arg(shown(path), groupName, files::cause(e)),
                    files::detail(e));
    throw Error(
        QStringLiteral("Файлу базы данных «%1» нельзя задать права доступа: %2.").arg(shown(path), files::cause(e)),
        files::detail(e));
}

// SQLite would store a text holding U+0000 and the server refuses it, and whatever reads the text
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
    // Example: code 13 with an empty text gives «SQLite 13: database or disk is full», the words
    // coming from SQLite's own table. The system error is added only when there is one.
    QString detail =
        QStringLiteral("SQLite %1: %2").arg(code).arg(text.isEmpty() ? QString::fromUtf8(sqlite3_errstr(code)) : text);
    if (systemError != 0)
        detail += QStringLiteral("; ") + files::detail(systemError);
    return detail;
}

// One translation of the engine's result codes (extended ones included) into what a user can act on.
Error translate(const QString &name, int code, const QString &text, int systemError)
{
    // The engine's words go into the details of each message made by `says`, while the message
    // itself is written for the user.
    const QString detail = engineDetail(code, text, systemError);
    const auto says = [&](const QString &message) { return Error(message, detail); };
    // Searches anywhere in the engine's English text, since the names of columns and tables are
    // found there and nowhere else.
    const auto matched = [&](const char *pattern) {
        return QRegularExpression(QString::fromLatin1(pattern)).match(text);
    };
    // An extended code keeps its primary code in the low byte: SQLITE_CONSTRAINT_TRIGGER is 1811,
    // and 1811 & 0xff is 19, SQLITE_CONSTRAINT. The switch goes by the primary code, and branches
    // that need the finer reason compare `code`.
    const int primary = code & 0xff;
    // An exhausted quota counts as a full disk: the user has to free space in both cases.
    const bool systemSaysFull = systemError == ENOSPC || systemError == EDQUOT;
    switch (primary) {
    case SQLITE_CONSTRAINT:
        // A rule kept in the database itself speaks its own words.
        if (code == SQLITE_CONSTRAINT_TRIGGER && !text.isEmpty())
            return says(QStringLiteral("База данных отклонила запись: %1. Ничего не записано.").arg(text));
        // For «CHECK constraint failed: length(name) <= 50» the captures are «name» and «50». The
        // pattern depends on the width checks being written in just this form; another check falls
        // through to the general message.
        if (const auto m = matched("CHECK constraint failed: length\\((\\w+)\\) <= (\\d+)"); m.hasMatch())
            return says(schema::WiderThanColumn.arg(m.captured(1), m.captured(2)));
        if (const auto m = matched("NOT NULL constraint failed: ([\\w.]+)"); m.hasMatch())
            return says(QStringLiteral("Поле «%1» должно быть заполнено. Ничего не записано.").arg(m.captured(1)));
        // The class includes comma and space, so a key over several columns, as in «t.a, t.b», is
        // captured whole.
        if (const auto m = matched("UNIQUE constraint failed: ([\\w., ]+)"); m.hasMatch())
            return says(QStringLiteral("Такое значение поля «%1» уже есть в базе данных. Ничего не записано.")
                            .arg(m.captured(1)));
        return says(QStringLiteral("Значение не подходит по правилам базы данных. Ничего не записано."));
    // The busy handler has normally waited by now. SQLite can also answer BUSY without calling it,
    // where waiting would end in a deadlock.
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
        // SQLite may report a full disk as a failed write, so the system's errno is asked before
        // the error is blamed on the disk itself.
        if (systemSaysFull)
            return says(QStringLiteral("Для базы данных «%1» %2: %3. Освободите место на диске и повторите действие.")
                            .arg(name, databaseTexts::Full, files::cause(systemError)));
        if (code == SQLITE_IOERR_NOMEM)
            return says(QStringLiteral("Не хватает памяти для работы с базой данных."));
        return says(QStringLiteral("Ошибка чтения или записи файла базы данных «%1»: %2.")
                        .arg(name, systemError != 0
                                       ? files::cause(systemError)
                                       : QStringLiteral("ошибка ввода-вывода (возможно, неисправен диск)")));
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return damaged(name, detail);
    case SQLITE_READONLY:
        // This finer code tells a renamed or deleted file from one closed for writing. The two
        // need different advice: restart the program, or change the rights.
        if (code == SQLITE_READONLY_DBMOVED)
            return says(QStringLiteral("Файл базы данных «%1» переименован, перемещён или удалён, пока программа "
                                       "работала. Перезапустите программу.")
                            .arg(name));
        return says(QStringLiteral("В базу данных «%1» %2: файл базы данных или его папка закрыты для записи. "
                                   "Дайте право записи в файл и в его папку.")
                        .arg(name, databaseTexts::NotWritable));
    // The system's reason comes first, then SQLite's own code for a directory in place of the
    // file, and the general words only when neither is known.
    case SQLITE_CANTOPEN:
        return says(QStringLiteral("Файл базы данных «%1» или его служебный файл нельзя открыть: %2.")
                        .arg(name, systemError != 0                ? files::cause(systemError)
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
        // A statement that names a table or column the file lacks is told as a mismatch of file
        // and program. Other SQL errors share the general message below.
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
    // Qt hands the code over as text, and `ok` stays false when it is empty or no number. Without
    // a handle that text is the sole source, with SQLITE_ERROR as the last resort.
    bool ok = false;
    const int reported = error.nativeErrorCode().toInt(&ok);
    if (!handle)
        return ok ? reported : SQLITE_ERROR;
    // The connection keeps the code of its latest call, which may no longer be the failure in
    // `error`. It is taken when the low bytes agree: reported 10 with 778 on the connection gives
    // 778, but reported 10 with 5 on the connection stays 10.
    const int extended = sqlite3_extended_errcode(handle);
    if (!ok || reported == 0 || (extended & 0xff) == (reported & 0xff))
        return extended != SQLITE_OK ? extended : (ok ? reported : SQLITE_ERROR);
    return reported;
}

QString engineText(const QSqlError &error)
{
    // The driver's general text is used only if the database said nothing.
    return error.databaseText().isEmpty() ? error.text() : error.databaseText();
}

// FORMAT(x, 'dd.MM.yyyy') of a stored date or date-time written straight from its bytes: the
// lists ask it for every row they read. False when the value needs the general way.
bool formatDayText(const unsigned char *t, int n, char out[10])
{
    // Gives -1 at the first character that is no digit, which the check of the parts below turns
    // into a refusal.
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
    // The length is tested before any byte is read, so a short or missing text is not indexed. Two
    // shapes pass: 05.03.2024, and 2024-03-05 alone or followed by a space or T and a time, which
    // is not looked at.
    if (n == 10 && t[2] == '.' && t[5] == '.') {
        day = digits(0, 2);
        month = digits(3, 2);
        year = digits(6, 4);
    } else if (n >= 10 && t[4] == '-' && t[7] == '-' && (n == 10 || t[10] == ' ' || t[10] == 'T')) {
        year = digits(0, 4);
        month = digits(5, 2);
        day = digits(8, 2);
    }
    // QDate refuses days the calendar lacks, such as 31.02.2024; the value then goes the general
    // way instead of being written out wrongly.
    if (year < 1 || month < 0 || day < 0 || !QDate(year, month, day).isValid())
        return false;
    // One entry per output character, with -1 standing for a dot: 5 March 2024 becomes 0, 5, -1,
    // 0, 3, -1, 2, 0, 2, 4, written as 05.03.2024.
    const int parts[] = {day / 10,        day % 10,       -1,       month / 10, month % 10, -1, year / 1000,
                         year / 100 % 10, year / 10 % 10, year % 10};
    for (int i = 0; i < 10; ++i)
        out[i] = parts[i] < 0 ? '.' : char('0' + parts[i]);
    return true;
}

// SQL function FORMAT(value) or FORMAT(value, pattern). A NULL value gives NULL, and a NULL
// pattern counts as a missing one.
void formatFunction(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (argc < 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    // The text is fetched before its length is asked for, so the length used below is that of the
    // UTF-8 form even when the value was stored as a number or in another encoding.
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    if (argc > 1 && sqlite3_value_type(argv[1]) != SQLITE_NULL) {
        static constexpr char DayText[] = "dd.MM.yyyy";
        char day[10];
        // The quick way applies only to this exact pattern and to a value `formatDayText`
        // recognises. Its result must match what `dates::format` would give, since a column may
        // mix values that go either way.
        if (sqlite3_value_bytes(argv[1]) == 10 && std::memcmp(sqlite3_value_text(argv[1]), DayText, 10) == 0 &&
            formatDayText(reinterpret_cast<const unsigned char *>(text), sqlite3_value_bytes(argv[0]), day)) {
            // SQLITE_TRANSIENT makes SQLite copy the bytes; `day` is gone when the function
            // returns.
            sqlite3_result_text(ctx, day, 10, SQLITE_TRANSIENT);
            return;
        }
    }
    // A call with one argument comes through here too, with the day pattern as its default.
    QString format = QStringLiteral("dd.MM.yyyy");
    if (argc > 1 && sqlite3_value_type(argv[1]) != SQLITE_NULL)
        format = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(argv[1])));
    const QVariant result = dates::format(QString::fromUtf8(text), format);
    // A null result becomes SQL NULL, not an empty text.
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
    // Built on the first comparison and kept, since a sort calls this function many times.
    static const QCollator collator = [] {
        QCollator c{QLocale(QLocale::Russian, QLocale::Russia)};
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    // The lengths are in bytes and the texts carry no terminator, so both are passed on
    // explicitly.
    const QString x = QString::fromUtf8(static_cast<const char *>(a), lengthA);
    const QString y = QString::fromUtf8(static_cast<const char *>(b), lengthB);
    const int c = collator.compare(x, y);
    // Texts that differ in letter case alone are equal to the collator; the plain comparison then
    // decides. So 0 comes back only for identical texts, and the order of such rows does not
    // change from one query to the next.
    return c != 0 ? c : x.compare(y);
}

} // namespace
// Returns quietly if the file begins as an SQLite database does, and otherwise throws the most
// exact reason it can find. It is used to explain a failure, not to prove that the whole file is
// sound.
void SqliteEngine::checkFile(const QString &path)
{
    const QString name = fileLabel(path);
    struct stat st = {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        const int e = errno;
        // A missing file is told together with how to create one; other reasons, such as a closed
        // folder on the way, are told as the system gives them.
        if (e == ENOENT)
            throw Error(QStringLiteral("Файл базы данных «%1» не найден в рабочей папке (%2). %3")
                            .arg(name, QFileInfo(path).absolutePath(), databaseTexts::HowToCreate));
        throw Error(QStringLiteral("Файл базы данных «%1» нельзя открыть: %2.").arg(name, files::cause(e)),
                    files::detail(e));
    }
    // Decided from stat alone, before the open below, which could otherwise touch a device or a
    // pipe.
    if (!S_ISREG(st.st_mode))
        throw notRegularDatabase(path, files::specialKind(path));
    // Its own descriptor: callers get here only once SQLite has let go of the file (see isDatabaseFile).
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int e = errno;
        throw Error(QStringLiteral("Файл базы данных «%1» нельзя открыть: %2.").arg(name, files::cause(e)),
                    files::detail(e));
    }
    // An SQLite header is 100 bytes long. After the read `head` is cut to what really arrived, so
    // a short file is seen as short and a failed read as empty.
    QByteArray head(100, '\0');
    const ssize_t got = ::pread(fd, head.data(), size_t(head.size()), 0);
    ::close(fd);
    head.resize(got > 0 ? qsizetype(got) : 0);
    // Jet and ACE files carry this 15-character name from the fifth byte on. They are recognised
    // so that the user is shown the import command instead of a bare refusal.
    if (head.mid(4, 15) == "Standard Jet DB" || head.mid(4, 15) == "Standard ACE DB")
        throw Error(QStringLiteral("Файл «%1» — база данных прежней версии программы (Microsoft Jet). "
                                   "Преобразуйте её в базу «Лантиры» командой "
                                   "«lantira-admin import-jet СТАРЫЙ_ФАЙЛ --database res.dat», "
                                   "предварительно переименовав старый файл.")
                        .arg(name));
    // An empty file ends here as well, because an empty `head` does not start with the signature.
    if (!head.startsWith(QByteArrayLiteral("SQLite format 3")))
        throw Error(QStringLiteral("Файл «%1» не является базой данных программы «Лантира».").arg(name));
    // An SQLite file cut short within its header.
    if (head.size() < 100)
        throw damaged(name);
}

// The text and the system error are read from the connection, which remembers only its latest
// call. It therefore has to be called before another statement runs or the connection is closed.
Error SqliteEngine::failure(int code) const
{
    sqlite3 *h = handle();
    const QString text = QString::fromUtf8(h ? sqlite3_errmsg(h) : sqlite3_errstr(code));
    return translate(fileLabel(m_location), code, text, h ? sqlite3_system_errno(h) : 0);
}

Error SqliteEngine::failure(const QSqlError &error) const
{
    // The handle is asked for only while the connection is open. Afterwards the codes and words
    // stored in `error` have to do.
    const QSqlDatabase &sql = db().m_db;
    sqlite3 *h = sql.isOpen() ? handle() : nullptr;
    return translate(fileLabel(m_location), resultCode(error, h), engineText(error), h ? sqlite3_system_errno(h) : 0);
}

SqliteEngine::SqliteEngine(const QString &path, Database *db)
    : EngineFace(path, db)
{}

SqliteEngine::~SqliteEngine() = default;

void SqliteEngine::open(Database::OpenMode mode, const QString &group)
{
    const QString &path = m_location;
    // Only SQLite opens the file while it may be in use: closing any other descriptor of it
    // would drop the locks SQLite holds in this process. What is not a regular file is refused
    // by what stat tells: SQLite would wait forever on a FIFO.
    if (mode != Database::OpenMode::CreateNew) {
        // `files::specialKind` gives an empty text for what may go on, and otherwise the words for
        // the message.
        if (const QString kind = files::specialKind(path); !kind.isEmpty())
            throw notRegularDatabase(path, kind);
        const QFileInfo info(path);
        // In both cases `checkFile` throws: a missing file fails at stat, an empty one lacks the
        // signature. SQLite itself would accept an empty file as a new database.
        if (!info.exists() || info.size() == 0)
            checkFile(path);
    } else if (QFileInfo::exists(path))
        throw Error(databaseTexts::FileExists.arg(path));
    // Also done for a new database, since something may already stand under a companion's name
    // before the database exists.
    for (const char *suffix : CompanionSuffixes) {
        const QString companion = path + QLatin1String(suffix);
        if (const QString kind = files::specialKind(companion); !kind.isEmpty())
            throw Error(QStringLiteral("Рядом с базой данных «%1» есть «%2», который %3: это %4. Под этим именем "
                                       "программа ведёт служебный файл базы данных; переименуйте или уберите «%2».")
                            .arg(fileLabel(path), fileLabel(companion), files::NotRegularFile, kind));
    }
    // Done before the connection exists, so SQLite finds the empty file with its rights already
    // set. The group's name is turned into its number here; no name means a file for its owner
    // alone.
    if (mode == Database::OpenMode::CreateNew)
        createPrivateFile(path, group.isEmpty() ? std::nullopt : std::optional<gid_t>(gid_t(files::groupId(group))),
                          group);

    sql() = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), db().connectionName());
    // mode=rw: the driver must never create a missing file behind our back.
    QUrl uri = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    uri.setScheme(QStringLiteral("file"));
    uri.setQuery(mode != Database::OpenMode::CreateNew ? QStringLiteral("mode=rw") : QStringLiteral("mode=rwc"));
    // Full encoding keeps characters of the path from being read as parts of the address:
    // «a#b.dat» is passed as «a%23b.dat», where a bare # would end the file name.
    sql().setDatabaseName(uri.toString(QUrl::FullyEncoded));
    // This timeout covers the statements that run until `registerFunctions` installs `onBusy`,
    // which takes its place: a connection has one busy handler.
    sql().setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(Database::LockWaitMs));
    if (!sql().open()) {
        const QSqlError error = sql().lastError();
        try {
            // A plain reason found in the file itself goes before SQLite's. If `checkFile` finds
            // nothing, `failToOpen` throws, so this block is always left through the catch.
            if (mode != Database::OpenMode::CreateNew)
                checkFile(path);
            failToOpen(error);
        } catch (...) {
            // Our copy of the connection is released first, because Qt warns that a connection is
            // still in use if it is removed while a copy exists.
            sql() = QSqlDatabase();
            QSqlDatabase::removeDatabase(db().connectionName());
            throw;
        }
    }
    try {
        // Failures then carry the extended codes that tell a full disk from a moved file.
        sqlite3_extended_result_codes(handle(), 1);
        // The file is identified before anything is changed in it: a database of another program,
        // or of a schema this build does not know, is left exactly as it was.
        if (mode != Database::OpenMode::CreateNew) {
            // Writability is settled before identity: `checkIdentity` makes the first read, and
            // that is what may leave companion files behind.
            ensureWritable();
            checkIdentity(mode);
        }
        // From here on the file may be changed. Switching the journal mode writes to the file, so
        // it has to follow the identity check.
        configure(mode);
        registerFunctions();
        // Found whatever the file's version: a moved file refuses writes also where its schema is
        // older or newer than this build's.
        if (mode != Database::OpenMode::CreateNew)
            m_markable =
                db().scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = :n"),
                            {{QStringLiteral("n"), schema::MovedTable}})
                    .toInt() > 0;
    } catch (...) {
        // A connection refused halfway is closed and unregistered, so the same name can be used
        // for another attempt.
        sql().close();
        sql() = QSqlDatabase();
        QSqlDatabase::removeDatabase(db().connectionName());
        throw;
    }
}

namespace {

// The files SQLite keeps for every database this process has open.
QStringList openDatabaseFiles()
{
    QStringList files;
    for (const QString &name : QSqlDatabase::connectionNames()) {
        // The second argument, false, keeps Qt from opening a connection merely because it is
        // asked about.
        const QSqlDatabase connection = QSqlDatabase::database(name, false);
        if (!connection.isOpen() || connection.driverName() != QLatin1String("QSQLITE"))
            continue;
        QString path = connection.databaseName();
        // `open` stores the database name as a file address with a query, so it is turned back
        // into a path. Other connections may hold a plain path, which is used as it stands.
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
    // Symbolic and hard links to a database are recognised this way, whatever their names are.
    if (::stat(QFile::encodeName(a).constData(), &x) == 0 && ::stat(QFile::encodeName(b).constData(), &y) == 0)
        return x.st_dev == y.st_dev && x.st_ino == y.st_ino;
    // Reached when at least one of the two cannot be read by stat, such as a log SQLite has not
    // made yet. Then the same file name in the same folder counts as the same file, with the
    // folder's links resolved.
    const QFileInfo p(a);
    const QFileInfo q(b);
    return p.fileName() == q.fileName() &&
           QFileInfo(p.absolutePath()).canonicalFilePath() == QFileInfo(q.absolutePath()).canonicalFilePath();
}

} // namespace

// Gives names only, whether the files exist or not: «res.dat» yields «res.dat-wal», «res.dat-shm»
// and «res.dat-journal».
QStringList SqliteEngine::companionFiles(const QString &path)
{
    QStringList names;
    for (const char *suffix : CompanionSuffixes)
        names << path + QLatin1String(suffix);
    return names;
}

// Lets callers keep away from a file SQLite is using in this process: opening and closing it
// elsewhere would drop SQLite's locks. Companion files count as well.
bool SqliteEngine::isDatabaseFile(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QStringList files = openDatabaseFiles();
    return std::any_of(files.cbegin(), files.cend(), [&](const QString &file) { return sameFile(path, file); });
}

sqlite3 *SqliteEngine::handle() const
{
    const QVariant v = sql().driver()->handle();
    // The driver wraps its pointer in a QVariant; the type name is checked before the cast, so
    // another kind of handle gives nullptr.
    if (v.isValid() && qstrcmp(v.typeName(), "sqlite3*") == 0)
        return *static_cast<sqlite3 *const *>(v.data());
    return nullptr;
}

void SqliteEngine::checkIdentity(Database::OpenMode mode)
{
    QSqlQuery q(sql());
    // A file that is not SQLite at all fails on the first read, not on open.
    if (!q.exec(QStringLiteral("PRAGMA application_id")) || !q.next()) {
        // The error is copied and the query released before `failToOpen`, which closes the
        // connection: a query still alive would hold on to it.
        const QSqlError error = q.lastError();
        q = QSqlQuery();
        failToOpen(error);
    }
    const int appId = q.value(0).toInt();
    q = QSqlQuery();
    const int version = schemaVersion();
    // The application id is judged before the version, because the version number in another
    // program's file says nothing about this schema.
    if (appId != schema::ApplicationId)
        throw Error(
            QStringLiteral("Файл «%1» не является базой данных программы «Лантира».").arg(fileLabel(m_location)));
    const bool older = version >= schema::OldestUpgradable && version < schema::Version;
    if (older && mode == Database::OpenMode::ForUpgrade)
        return;
    // A type of its own lets a caller tell a file that can be upgraded from one that cannot be
    // used. With `ForUpgrade` the same file has already been accepted above.
    if (older)
        throw OutdatedSchema(
            QStringLiteral("База данных «%1» создана прежней версией программы (версия схемы %2) и должна "
                           "быть обновлена до версии %3: %4.")
                .arg(fileLabel(m_location))
                .arg(version)
                .arg(schema::Version)
                .arg(databaseTexts::UpgradeCommand));
    // What is left here is either newer than this build or too old to be upgraded.
    if (version != schema::Version)
        throw Error(QStringLiteral("База данных «%1» имеет версию схемы %2, а эта версия программы "
                                   "работает только с версией %3.")
                        .arg(fileLabel(m_location))
                        .arg(version)
                        .arg(schema::Version));
}

void SqliteEngine::ensureWritable()
{
    // SQLite quietly opens a file it may not write for reading only; the program would then fail
    // at the first change somebody makes. Asked before the first read, which would leave behind
    // companion files that this connection may not remove.
    if (sqlite3_db_readonly(handle(), "main") != 1)
        return;
    // Closed before `checkFile` opens a descriptor of its own; closing that one while SQLite had
    // the file open would drop SQLite's locks.
    sql().close();
    // A file that is not a database at all is told as such first.
    checkFile(m_location);
    // May be 0 when the system would allow writing although SQLite opened the file for reading;
    // the message then uses general words and has no details.
    const int e = writeDenied(m_location);
    throw Error(QStringLiteral("Файл базы данных «%1» %2 (%3). Программа не может работать, не записывая в базу "
                               "данных: дайте право записи в этот файл.")
                    .arg(fileLabel(m_location), databaseTexts::ReadOnly,
                         e != 0 ? files::cause(e) : QStringLiteral("так его открыла система")),
                e != 0 ? files::detail(e) : QString());
}

// Does not return: it throws the most useful reason there is. The connection is closed on the way,
// so callers must have released their queries.
void SqliteEngine::failToOpen(const QSqlError &error)
{
    // Code and translation are taken while the connection is still open, since closing it loses
    // the extended code and the system error.
    const int code = resultCode(error, sql().isOpen() ? handle() : nullptr);
    const Error translated = failure(error);
    if (sql().isOpen())
        sql().close();
    const int primary = code & 0xff;
    // If `checkFile` finds a proper header and returns, the file is SQLite but broken further in,
    // and is reported as damaged.
    if (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT) {
        // The first bytes tell what the file is instead (now that SQLite has let go of it).
        checkFile(m_location);
        throw damaged(fileLabel(m_location), translated.detail());
    }
    // These codes can also mean that the folder is closed, even when the database file itself may
    // be written. The folder is therefore tested before the general message is used.
    if (primary == SQLITE_READONLY || primary == SQLITE_CANTOPEN || primary == SQLITE_IOERR || primary == SQLITE_PERM) {
        // The engine keeps its log and shared memory beside the file and cannot start without them.
        if (const int e = writeDenied(QFileInfo(m_location).absolutePath()); e != 0)
            throw folderNotWritable(m_location, e, translated.detail());
    }
    throw translated;
}

void SqliteEngine::configure(Database::OpenMode mode)
{
    QSqlQuery q(sql());
    // Large pages carry a document in a sixteenth of the pages and their bookkeeping; the size can
    // only be chosen before the file has its first page.
    if (mode == Database::OpenMode::CreateNew)
        db().exec(QStringLiteral("PRAGMA page_size=65536"));
    // Comes after the page size, which can no longer be changed once the file is in WAL mode. It
    // runs on its own query so that a failure reaches `failToOpen` with its explanations.
    if (!q.exec(QStringLiteral("PRAGMA journal_mode=WAL"))) {
        const QSqlError error = q.lastError();
        q = QSqlQuery();
        failToOpen(error);
    }
    q = QSqlQuery();
    // A commit reported as stored survives a power cut too.
    db().exec(QStringLiteral("PRAGMA synchronous=FULL"));
    // After a large document the log shrinks back once it has been copied into the database.
    db().exec(QStringLiteral("PRAGMA journal_size_limit=67108864"));
    // SQLite does not enforce foreign keys on this connection, so nothing is deleted through them.
    // Document parts go with their row by the trigger from `partsFollowRow`.
    db().exec(QStringLiteral("PRAGMA foreign_keys=OFF"));
    // A negative size is a number of KiB; a positive one would be a number of pages and so depend
    // on the page size.
    db().exec(QStringLiteral("PRAGMA cache_size=-%1").arg(CacheKiB));
}


void SqliteEngine::registerFunctions()
{
    sqlite3 *h = handle();
    if (!h)
        throw Error(QStringLiteral("Драйвер SQLite недоступен."));
    // Registered for each count of arguments. SQLite prefers an exact count, so these win over a
    // built-in function of that name that takes any number. The deterministic flag lets it skip
    // repeated calls with constant arguments.
    for (int argc : {1, 2}) {
        if (sqlite3_create_function_v2(h, "FORMAT", argc, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, formatFunction,
                                       nullptr, nullptr, nullptr) != SQLITE_OK)
            throw Error(QStringLiteral("Не удалось зарегистрировать функцию FORMAT."));
    }
    // Functions and collations belong to the connection, not the file: a query ordering by RU
    // fails on a connection without this step.
    if (sqlite3_create_collation_v2(h, "RU", SQLITE_UTF8, nullptr, russianCollation, nullptr) != SQLITE_OK)
        throw Error(QStringLiteral("Не удалось зарегистрировать порядок сортировки RU."));
    // Waits as the busy timeout does, and tells the window when a wait begins.
    sqlite3_busy_handler(h, &SqliteEngine::onBusy, this);
}

// Writes a full copy under a temporary name and gives it the final one only when it is complete
// and on the disk. `progress` gets bytes done and in total; returning false stops the copy and
// removes what was written.
void SqliteEngine::copyTo(const QString &target, const std::function<bool(qint64, qint64)> &progress)
{
    if (QFileInfo::exists(target))
        throw Error(databaseTexts::FileExists.arg(shown(target)));
    const QString partial = target + QStringLiteral(".part");
    // A remainder of an interrupted copy would make `createPrivateFile` fail, as it insists on a
    // new file.
    QFile::remove(partial);
    // Whoever may not read this file may not read its copy either.
    struct stat original = {};
    // The group is carried over only if the original lets its group write. Otherwise the copy is
    // for its owner alone. The group's number stands in for its name in a message.
    std::optional<gid_t> group;
    if (::stat(QFile::encodeName(m_location).constData(), &original) == 0 && (original.st_mode & S_IWGRP) != 0)
        group = original.st_gid;
    createPrivateFile(partial, group, QString::number(original.st_gid));
    sqlite3 *dest = nullptr;
    // SQLite may hand over a connection even when opening failed, so it is closed in that case
    // too. `dest` is cleared so that it is not closed twice.
    auto cleanUp = [&] {
        if (dest)
            sqlite3_close(dest);
        dest = nullptr;
        QFile::remove(partial);
    };
    if (sqlite3_open_v2(QFile::encodeName(partial).constData(), &dest, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK) {
        const QString why = QString::fromUtf8(dest ? sqlite3_errmsg(dest) : "out of memory");
        cleanUp();
        throw Error(QStringLiteral("Не удалось создать копию базы данных «%1».").arg(shown(target)), why);
    }
    // Read through a connection of its own: the backup refuses a source connection that holds the
    // write lock, and that lock is what keeps the copy equal to what is then converted.
    sqlite3 *source = nullptr;
    const QByteArray sourcePath = QFile::encodeName(QFileInfo(m_location).absoluteFilePath());
    if (sqlite3_open_v2(sourcePath.constData(), &source, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        const QString why = QString::fromUtf8(source ? sqlite3_errmsg(source) : "out of memory");
        sqlite3_close(source);
        cleanUp();
        throw Error(QStringLiteral("Не удалось создать копию базы данных «%1».").arg(shown(target)), why);
    }
    // This separate connection has no `onBusy`; it waits up to 15 seconds by itself when the file
    // is locked.
    sqlite3_busy_timeout(source, 15000);
    // Closes the source however the function is left from here on, including by the exceptions
    // below.
    const auto sourceCloser = qScopeGuard([&] { sqlite3_close(source); });
    sqlite3_backup *backup = sqlite3_backup_init(dest, "main", source, "main");
    if (!backup) {
        const QString why = QString::fromUtf8(sqlite3_errmsg(dest));
        cleanUp();
        throw Error(QStringLiteral("Не удалось создать копию базы данных «%1».").arg(shown(target)), why);
    }
    // Pages are turned into bytes for `progress`, and the size of a step is worked out from it: 64
    // MiB at 65536 bytes a page is 1024 pages.
    const qint64 pageSize = db().scalar(QStringLiteral("PRAGMA page_size")).toLongLong();
    int rc = SQLITE_OK;
    bool cancelled = false;
    do {
        // 64 MiB of pages at a time, so progress moves.
        rc = sqlite3_backup_step(backup, int(std::max<qint64>(1, (qint64(64) << 20) / pageSize)));
        // SQLite updates both counts at each step. With 3000 pages and 1976 remaining after the
        // first step, 1024 pages are done.
        const qint64 total = qint64(sqlite3_backup_pagecount(backup)) * pageSize;
        const qint64 done = total - qint64(sqlite3_backup_remaining(backup)) * pageSize;
        // Also asked after the last step, so a refusal there still cancels a copy that is already
        // complete.
        if ((rc == SQLITE_OK || rc == SQLITE_DONE) && progress && !progress(done, total))
            cancelled = true;
    } while (rc == SQLITE_OK && !cancelled);
    // The backup has to be finished before `dest` is closed; SQLite refuses to close a connection
    // with a backup still running.
    sqlite3_backup_finish(backup);
    // The copy counts as written only if closing it succeeds too. Anything other than DONE at the
    // end of the loop, such as a busy source, is treated as a failure below.
    if (rc == SQLITE_DONE && !cancelled)
        rc = sqlite3_close(dest) == SQLITE_OK ? SQLITE_DONE : SQLITE_IOERR;
    else
        sqlite3_close(dest);
    // Already closed on either path, so `cleanUp` has only the file to remove.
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
        // The caller reads errno after this returns, and `close` could change it; hence it is kept
        // and put back.
        const int e = errno;
        if (fd >= 0)
            ::close(fd);
        errno = e;
        return synced;
    };
    // `link` fails if the target exists, where a rename would replace it. Syncing first means the
    // final name cannot lead to contents that are not yet on the disk.
    if (!sync(partial, O_RDONLY) ||
        ::link(QFile::encodeName(partial).constData(), QFile::encodeName(target).constData()) != 0) {
        const int e = errno;
        cleanUp();
        throw Error(QStringLiteral("Копия базы данных «%1» не записана.").arg(shown(target)), files::detail(e));
    }
    // Removes only the temporary name; the data stays under the target's name, which is a second
    // link to the same file.
    QFile::remove(partial);
    // The new name is an entry of the folder, so the folder is synced too, or a power cut could
    // lose the name although the contents were stored.
    sync(QFileInfo(target).absolutePath(), O_RDONLY | O_DIRECTORY);
}

// Hands a stored value to `sink` in pieces of up to `piece` bytes, so a large document need not be
// in memory whole. `piece` must be above 0, or the loop would not move on.
void SqliteEngine::streamValue(const QString &table, const QString &column, qint64 rowId, qint64 piece,
                               const std::function<void(const QByteArray &)> &sink)
{
    const QVariant length =
        db().scalar(QStringLiteral("SELECT length(%1) FROM %2 WHERE rowid = :id").arg(column, table),
                    {{QStringLiteral("id"), rowId}});
    // For a missing row or a NULL value `sink` is not called at all, unlike for an empty value.
    if (length.isNull() || !length.isValid())
        return;
    const QByteArray t = table.toUtf8();
    const QByteArray c = column.toUtf8();
    sqlite3_blob *blob = nullptr;
    if (const int rc = sqlite3_blob_open(handle(), "main", t.constData(), c.constData(), rowId, 0, &blob);
        rc != SQLITE_OK) {
        // The error is built before the blob is closed, which would change what the connection
        // remembers. Closing a null blob does nothing.
        const Error e = failure(rc);
        sqlite3_blob_close(blob);
        throw e;
    }
    const int total = sqlite3_blob_bytes(blob);
    QByteArray buffer;
    try {
        // An empty value reaches `sink` once as an empty but non-null array, so a copy made from
        // it is empty too and not NULL.
        if (total == 0)
            sink(QByteArray(""));
        for (int done = 0; done < total;) {
            // 2500 bytes in pieces of 1000 arrive as 1000, 1000 and 500.
            const int n = int(std::min<qint64>(piece, total - done));
            buffer.resize(n);
            if (const int rc = sqlite3_blob_read(blob, buffer.data(), n, done); rc != SQLITE_OK)
                throw failure(rc);
            // `buffer` is used again for the next piece. A QByteArray copy kept by `sink` still
            // holds its own bytes, because writing to `buffer` detaches it from the copy.
            sink(buffer);
            done += n;
        }
    } catch (...) {
        // `sink` may throw as well, as it does when an upgrade is cancelled; an open blob would
        // otherwise hold its statement.
        sqlite3_blob_close(blob);
        throw;
    }
    sqlite3_blob_close(blob);
}

void SqliteEngine::keysFollowRows(const QMap<QString, qint64> &given)
{
    // SQLite's AUTOINCREMENT follows the rows by itself; only keys given elsewhere are recorded.
    for (auto it = given.cbegin(); it != given.cend(); ++it) {
        const QVariantMap values{{QStringLiteral("t"), it.key()}, {QStringLiteral("v"), it.value()}};
        // Raises the counter but does not lower it: with 7 stored, a given 12 makes it 12 and a
        // given 5 leaves 7. Lowering it could give a deleted row's key to a new one.
        db().exec(QStringLiteral("UPDATE sqlite_sequence SET seq = :v WHERE name = :t AND seq < :v"), values);
        // A table that has had no row yet has no entry in `sqlite_sequence`, so the update above
        // finds nothing and the entry is made here.
        db().exec(QStringLiteral("INSERT INTO sqlite_sequence (name, seq) SELECT :t, :v WHERE NOT EXISTS "
                                 "(SELECT 1 FROM sqlite_sequence WHERE name = :t)"),
                  values);
    }
}

QMap<QString, qint64> SqliteEngine::keysGiven()
{
    QMap<QString, qint64> given;
    for (const QString &t : keyedTables()) {
        // An empty table gives NULL, which becomes 0. The counter is compared next because it
        // remembers rows deleted since: with ids up to 8 and a counter of 12, the answer is 12.
        qint64 highest = db().scalar(QStringLiteral("SELECT max(id) FROM %1").arg(t)).toLongLong();
        highest = std::max(highest, db().scalar(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = :t"),
                                                {{QStringLiteral("t"), t}})
                                        .toLongLong());
        given.insert(t, highest);
    }
    return given;
}

QStringList SqliteEngine::integrityProblems(bool quick)
{
    QStringList problems;
    QSqlQuery q = db().exec(quick ? QStringLiteral("PRAGMA quick_check") : QStringLiteral("PRAGMA integrity_check"));
    while (q.next())
        problems << q.value(0).toString();
    // Tells the real end of the results from a read that broke off, which would otherwise pass for
    // a short list of problems.
    db().checkDone(q);
    // A sound file answers with the single row «ok»; callers get an empty list instead.
    if (problems == QStringList{QStringLiteral("ok")})
        problems.clear();
    return problems;
}

namespace {

// Binds a value as the driver binds it; false for a kind of value left to the driver.
bool bindAsDriver(sqlite3_stmt *statement, int index, const QVariant &value)
{
    if (value.isNull())
        return sqlite3_bind_null(statement, index) == SQLITE_OK;
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::Bool:
        return sqlite3_bind_int(statement, index, value.toInt()) == SQLITE_OK;
    // An unsigned int may exceed the range of int, so it is bound with 64 bits.
    case QMetaType::UInt:
    case QMetaType::LongLong:
        return sqlite3_bind_int64(statement, index, value.toLongLong()) == SQLITE_OK;
    case QMetaType::QString: {
        const QString text = value.toString();
        // A null text is bound as NULL, an empty one as ''.
        if (text.isNull())
            return sqlite3_bind_null(statement, index) == SQLITE_OK;
        // The length is in bytes, two for each QChar. SQLite copies the text, which is gone when
        // this block ends.
        return sqlite3_bind_text16(statement, index, text.utf16(), int(text.size() * sizeof(QChar)), SQLITE_TRANSIENT)
            == SQLITE_OK;
    }
    default:
        return false;
    }
}

} // namespace

// Reads a SELECT without the driver's overhead for each value. An empty optional means nothing was
// read and the caller should use the driver; errors of the engine are thrown.
std::optional<RowStore> SqliteEngine::readRows(const QString &statement, const QVariantMap &params)
{
    sqlite3 *h = handle();
    if (!h)
        return std::nullopt;
    const QByteArray text = statement.toUtf8();
    sqlite3_stmt *raw = nullptr;
    if (const int rc = sqlite3_prepare_v2(h, text.constData(), int(text.size()), &raw, nullptr); rc != SQLITE_OK)
        throw failure(rc);
    // Finalizes the statement on every way out, the early returns included.
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> stmt(raw, sqlite3_finalize);
    // Only a SELECT whose every parameter is named and given: anything else is the driver's.
    if (!stmt || !sqlite3_stmt_readonly(stmt.get()))
        return std::nullopt;
    // SQLite counts parameters from 1. A bare ? has no name, and names beginning with @ or $ are
    // not matched, so such statements are left to the driver.
    for (int i = 1; i <= sqlite3_bind_parameter_count(stmt.get()); ++i) {
        const char *name = sqlite3_bind_parameter_name(stmt.get(), i);
        if (!name || name[0] != ':')
            return std::nullopt;
        // The name SQLite gives includes the colon, which the keys of `params` lack: «:id» is
        // looked up as «id».
        const auto given = params.constFind(QString::fromUtf8(name + 1));
        if (given == params.cend() || !bindAsDriver(stmt.get(), i, *given))
            return std::nullopt;
    }
    const int columns = sqlite3_column_count(stmt.get());
    QStringList names;
    for (int i = 0; i < columns; ++i)
        // Named as the driver names them: without double quotes.
        names << QString::fromUtf8(sqlite3_column_name(stmt.get(), i)).remove(QLatin1Char('"'));
    RowStore rows(names);
    RowStore::Filler fill(rows);
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
        // Each value as the driver hands it over.
        for (int i = 0; i < columns; ++i) {
            switch (sqlite3_column_type(stmt.get(), i)) {
            case SQLITE_INTEGER:
                fill.number(i, sqlite3_column_int64(stmt.get(), i));
                break;
            case SQLITE_FLOAT:
                fill.value(i, QVariant(sqlite3_column_double(stmt.get(), i)));
                break;
            case SQLITE_BLOB:
                // SQLite's pointer is good only until the next step, so the bytes are copied into
                // the array.
                fill.value(i, QVariant(QByteArray(static_cast<const char *>(sqlite3_column_blob(stmt.get(), i)),
                                                  sqlite3_column_bytes(stmt.get(), i))));
                break;
            case SQLITE_NULL:
                // A null that still has a type, so `isNull` holds for it and `compareCells` ranks
                // it first.
                fill.value(i, QVariant(QMetaType::fromType<QString>()));
                break;
            default:
                fill.text(i, reinterpret_cast<const char *>(sqlite3_column_text(stmt.get(), i)),
                          sqlite3_column_bytes(stmt.get(), i));
                break;
            }
        }
        fill.endRow();
    }
    // A failure partway throws, so a cut-off result is not returned as if it were complete.
    if (rc != SQLITE_DONE)
        throw failure(rc);
    return rows;
}

void SqliteEngine::execBytes(const QString &statement, const QVariantList &values,
                             const std::function<void(QByteArrayView)> &row)
{
    QSqlQuery q = db().prepare(statement);
    // Values are bound by position, the first to the first question mark.
    for (qsizetype i = 0; i < values.size(); ++i)
        q.bindValue(int(i), values.at(i));
    db().run(q);
    // Without `row` the results are left unread. With it, the first column of each row is handed
    // over, and the view is good only during the call.
    if (row) {
        while (q.next()) {
            const QByteArray value = q.value(0).toByteArray();
            row(QByteArrayView(value));
        }
        db().checkDone(q);
    }
}

int SqliteEngine::onBusy(void *self, int attempt)
{
    auto *engine = static_cast<SqliteEngine *>(self);
    // SQLite counts attempts from 0 for each wait, so the clock starts and the notice is given
    // once per wait, not once per retry.
    if (attempt == 0) {
        engine->m_lockWait.start();
        if (engine->db().m_lockWaitNotice)
            engine->db().m_lockWaitNotice();
    }
    const qint64 left = Database::LockWaitMs - engine->m_lockWait.elapsed();
    // Returning 0 makes SQLite give up and report BUSY; 1 makes it try the lock again.
    if (left <= 0)
        return 0;
    // The first ten waits are 5 ms long, to catch short locks quickly, and later ones 25 ms. With
    // 3 ms left it sleeps 3, so the limit is kept.
    sqlite3_sleep(int(std::min<qint64>(left, attempt < 10 ? 5 : 25)));
    return 1;
}

// The number means nothing by itself: a change between two calls says that another connection has
// committed. This connection's own commits do not alter it.
qint64 SqliteEngine::changesByOthers()
{
    // SQLite counts the commits of other connections per connection.
    return db().scalar(QStringLiteral("PRAGMA data_version")).toLongLong();
}

void SqliteEngine::begin(Database::Access access)
{
    const bool writing = access == Database::Access::Writing;
    // IMMEDIATE takes the write lock at once, so a busy file is met here and not at some later
    // change, with work already half done.
    db().exec(writing ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"));
    // Read under the write lock: the copy that moves the file commits its mark under it too.
    if (writing && m_markable) {
        std::optional<Database::Moved> mark;
        try {
            mark = moved();
        } catch (...) {
            // The transaction is already open, so it has to be rolled back before the exception
            // leaves, or the write lock would stay held.
            db().exec(QStringLiteral("ROLLBACK"));
            throw;
        }
        if (mark) {
            // Reading a moved file stays possible; writing ends here, and `refuseMoved` throws.
            db().exec(QStringLiteral("ROLLBACK"));
            refuseMoved(*mark);
        }
    }
}

std::optional<Database::Moved> SqliteEngine::moved()
{
    if (!m_markable)
        return std::nullopt;
    QSqlQuery q = db().exec(QStringLiteral("SELECT address, moved_at FROM %1 LIMIT 1").arg(schema::MovedTable));
    if (!q.next()) {
        // Sorts out an empty table, which means the file was not moved, from a read that failed.
        db().checkDone(q);
        return std::nullopt;
    }
    return Database::Moved{q.value(0).toString(), QDateTime::fromString(q.value(1).toString(), dates::StorageFormat)};
}

void SqliteEngine::refuseMoved(const Database::Moved &moved)
{
    throw Refused(databaseTexts::MovedToServer.arg(fileLabel(m_location), moved.address,
                                                   moved.at.toString(QStringLiteral("dd.MM.yyyy 'в' HH:mm"))));
}

void SqliteEngine::markMoved(const QString &address)
{
    // Requiring a write transaction means that `begin` has already looked for an earlier mark, and
    // that the mark takes effect together with the caller's commit.
    if (!m_markable || db().m_depth == 0 || !db().m_writing)
        throw Error(
            QStringLiteral("Отметить перенос можно только в транзакции записи файла базы данных текущей версии."));
    db().exec(QStringLiteral("INSERT INTO %1 (address, moved_at) VALUES (:a, :t)").arg(schema::MovedTable),
              {{QStringLiteral("a"), address},
               {QStringLiteral("t"), QDateTime::currentDateTime().toString(dates::StorageFormat)}});
}

int SqliteEngine::schemaVersion()
{
    // SQLite keeps this number in the file's header, and it is 0 until something sets it.
    // `schemaStamp` and `upgrade` are the ones that write it here.
    return db().scalar(QStringLiteral("PRAGMA user_version")).toInt();
}

QString SqliteEngine::label() const
{
    return fileLabel(m_location);
}

int SqliteEngine::currentSchemaVersion() const
{
    return schema::Version;
}

QString SqliteEngine::createDatabase(const QString &)
{
    // The engine's common interface has this call, but one file is one database, so it refuses
    // instead of doing nothing silently.
    throw Error(QStringLiteral("Рядом с файлом базы данных «%1» отдельные базы данных не создаются.").arg(label()));
}

void SqliteEngine::dropDatabase(const QString &)
{
    throw Error(QStringLiteral("Рядом с файлом базы данных «%1» отдельные базы данных не удаляются.").arg(label()));
}

QVariant SqliteEngine::insertedKey(const QSqlQuery &query)
{
    // For SQLite this is the rowid of the connection's latest insert, so it has to be asked before
    // another row is inserted.
    return query.lastInsertId();
}

bool SqliteEngine::signInAs(const QString &, const QString &)
{
    throw Error(QStringLiteral("Войти под своей ролью можно только в базу данных на сервере и вне транзакции."));
}

QString SqliteEngine::columnType(schema::Kind kind) const
{
    switch (kind) {
    case schema::Kind::Key:
        // AUTOINCREMENT keeps keys of deleted rows from being given again, and it maintains
        // `sqlite_sequence`, on which `keysGiven` and `keysFollowRows` rely.
        return QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
    case schema::Kind::Integer:
        return QStringLiteral("INTEGER");
    case schema::Kind::Text:
    case schema::Kind::TextDate:
    case schema::Kind::Password:
        return QStringLiteral("TEXT");
    case schema::Kind::DateTime:
        // SQLite has no such type; the name gives the column numeric affinity, and a date text,
        // being no number, is stored unchanged.
        return QStringLiteral("DATETIME");
    case schema::Kind::Document:
    case schema::Kind::LongBinary:
        return QStringLiteral("BLOB");
    }
    return QStringLiteral("TEXT");
}

QStringList SqliteEngine::partsFollowRow(const QString &store, const QString &table) const
{
    // `owner` in the store holds the id of the row in `table`. The trigger's name follows from the
    // store's, and `splitDocuments` uses that to remove it.
    return {QStringLiteral("CREATE TRIGGER %1_delete AFTER DELETE ON %2 BEGIN "
                           "DELETE FROM %1 WHERE owner = old.id; END")
                .arg(store, table)};
}

QStringList SqliteEngine::schemaStamp() const
{
    // These are the two numbers `checkIdentity` reads; a file without them would be refused at the
    // next opening.
    return {schema::movedTableStatement(), QStringLiteral("PRAGMA application_id = %1").arg(schema::ApplicationId),
            QStringLiteral("PRAGMA user_version = %1").arg(schema::Version)};
}

// A judgement in progress is a row of a table of its own: the file's triggers read nothing else
// of the connection. The row lives only inside the judging transaction.
QStringList SqliteEngine::journalTriggers(const std::vector<schema::JournalTrigger> &triggers) const
{
    QStringList all{QStringLiteral("CREATE TABLE IF NOT EXISTS lantira_judging (person INTEGER, note TEXT)")};
    for (const schema::JournalTrigger &t : triggers)
        all << QStringLiteral("CREATE TRIGGER %1 AFTER %2 ON %3 FOR EACH ROW WHEN EXISTS (SELECT 1 FROM lantira_judging) "
                              "AND (%4) BEGIN %5; END")
                   .arg(t.name, t.event, t.table, t.condition, t.insert);
    return all;
}

QString SqliteEngine::judgementPerson() const
{
    // Gives NULL if the table is empty. A trigger runs only while it has a row, so there it yields
    // the person being recorded.
    return QStringLiteral("(SELECT person FROM lantira_judging)");
}

QString SqliteEngine::judgementNote() const
{
    return QStringLiteral("(SELECT note FROM lantira_judging)");
}

QString SqliteEngine::currentTimeText() const
{
    // Local time in the form 2024-03-05 14:30:00, computed when the statement runs.
    return QStringLiteral("strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime')");
}

QString SqliteEngine::dayText(const QString &expression) const
{
    // `arg` replaces only markers with digits, so %d, %m and %Y reach SQLite untouched. A NULL
    // expression gives NULL.
    return QStringLiteral("strftime('%d.%m.%Y', %1)").arg(expression);
}

void SqliteEngine::beginRecordedChange(qint64 person, const QString &note)
{
    // Clears the table first, so it holds exactly one row afterwards and the subqueries for person
    // and note have one answer.
    db().exec(QStringLiteral("DELETE FROM lantira_judging"));
    db().exec(QStringLiteral("INSERT INTO lantira_judging (person, note) VALUES (:p1, :p2)"),
              {{QStringLiteral("p1"), person}, {QStringLiteral("p2"), note.isEmpty() ? QVariant() : QVariant(note)}});
}

void SqliteEngine::endRecordedChange()
{
    // With the table empty the journal's triggers fall silent again; a row left behind would
    // credit later changes in the transaction to this person.
    db().exec(QStringLiteral("DELETE FROM lantira_judging"));
}

namespace {

// Version 1 kept each document as one value in a table (id, bytes).
void splitDocuments(Database &db, const DocumentColumns &d, qint64 &done, qint64 total, const Progress &progress)
{
    // The old table is renamed out of the way, because the new store takes over its name.
    const QString old = d.store + QStringLiteral("_whole");
    // The trigger goes before the renaming: it would otherwise follow the old table, and the new
    // store's trigger needs the same name.
    db.exec(QStringLiteral("DROP TRIGGER IF EXISTS %1_delete").arg(d.store));
    db.exec(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(d.store, old));
    for (const QString &statement : schema::documentStoreStatements(d, db.engine()))
        db.exec(statement);
    QSqlQuery insert = db.prepare(QStringLiteral("INSERT INTO %1 (owner, part, bytes) VALUES (?, ?, ?)").arg(d.store));
    // The ids are read to the end and their query closed before anything is written. A SELECT
    // still open on the old table would keep SQLite from dropping it.
    std::vector<qint64> owners;
    {
        QSqlQuery ids = db.exec(QStringLiteral("SELECT id FROM %1 ORDER BY id").arg(old));
        while (ids.next())
            owners.push_back(ids.value(0).toLongLong());
        db.checkDone(ids);
    }
    for (const qint64 owner : owners) {
        // Parts are numbered from 0 for each owner: a document of two and a half chunks becomes
        // parts 0, 1 and 2. An empty document gets one empty part, a NULL one none.
        int part = 0;
        db.streamValue(old, QStringLiteral("bytes"), owner, documents::ChunkSize, [&](const QByteArray &piece) {
            insert.bindValue(0, owner);
            insert.bindValue(1, part++);
            insert.bindValue(2, piece);
            db.run(insert);
            // `done` belongs to the caller and runs on across the stores, so progress does not
            // start again with the second one.
            done += piece.size();
            // The exception passes through `streamValue`, which closes its blob, and the caller's
            // transaction undoes the parts already written.
            if (progress && !progress(done, total))
                throw Cancelled();
        });
    }
    db.exec(QStringLiteral("DROP TABLE %1").arg(old));
}

} // namespace

// Brings a file of schema version `from` up to the current one inside the caller's transaction
// `tx`, and commits it. Versions are not made one after another as files: the steps missing since
// `from` run together.
schema::Upgraded SqliteEngine::upgrade(Transaction &tx, int from,
                                       const std::function<bool(schema::Stage, qint64, qint64)> &progress)
{
    // Only the split of documents rewrites what is stored; adding a table is undone by the
    // transaction alone, and a copy of a large file would cost its size again on the disk.
    const bool rewrites = from < 2;
    // Stays empty if no copy is made, and the later code goes by that.
    const QString copy = rewrites ? schema::upgradeCopyName(m_location, from) : QString();
    if (rewrites)
        copyTo(copy,
               [&](qint64 done, qint64 total) { return !progress || progress(schema::Stage::Copy, done, total); });

    try {
        // The total is worked out beforehand so that progress can be shown as a share. Where
        // nothing is rewritten it stays 0 and the store list empty.
        qint64 total = 0;
        std::vector<DocumentColumns> stores;
        if (rewrites) {
            // The document stores version 1 had.
            for (const DocumentSlot slot : {DocumentSlot::EventOrder, DocumentSlot::ReportFile})
                stores.push_back(documentColumns(slot));
            // The sum over an empty table is NULL, hence the coalesce.
            for (const DocumentColumns &d : stores)
                total += db().scalar(QStringLiteral("SELECT coalesce(sum(length(bytes)), 0) FROM %1").arg(d.store))
                             .toLongLong();
        }
        qint64 done = 0;
        const Progress converting = [&](qint64 n, qint64 all) {
            return !progress || progress(schema::Stage::Convert, n, all);
        };
        // A first call with nothing done shows the new stage at once and lets the user stop before
        // the conversion begins.
        if (!converting(0, total))
            throw Cancelled();
        for (const DocumentColumns &d : stores)
            splitDocuments(db(), d, done, total, converting);
        if (from < 3)
            db().exec(schema::movedTableStatement());
        // The steps add up: a file of version 5 gets the correction and reminder statements, one
        // of version 3 the journal and edit statements before them. Their order is that of the
        // versions, as a later step may build on an earlier one.
        QStringList steps;
        if (from < 4)
            steps << schema::journalUpgradeStatements(*this);
        if (from < 5)
            steps << schema::editJournalStatements(*this);
        if (from < 6)
            steps << schema::correctionStatements(*this);
        if (from < 7)
            steps << schema::reminderStatements(*this);
        for (const QString &statement : steps)
            db().exec(statement);
        // The version is part of the same transaction, so a failed upgrade leaves the old number
        // together with the old tables.
        db().exec(QStringLiteral("PRAGMA user_version = %1").arg(schema::Version));
        // Inside the try, so a commit that fails also removes the copy.
        tx.commit();
    } catch (...) {
        // Nothing was changed, so the copy would only be a stale duplicate.
        if (!copy.isEmpty())
            QFile::remove(copy);
        throw;
    }
    // The copy's path is returned for the caller to tell the user; it is empty if none was made.
    return {true, copy, {}};
}

QStringList SqliteEngine::refusingTrigger(const QString &name, const QString &table, const QString &column,
                                          const QString &value, const QString &message) const
{
    // RAISE(ABORT) undoes the inserting statement, and its message comes back through `translate`
    // as a trigger's own words. Value and message are quoted here; names go in as they are and
    // must be plain identifiers.
    return {QStringLiteral("CREATE TRIGGER %1 BEFORE INSERT ON %2 WHEN NEW.%3 = %4 BEGIN SELECT RAISE(ABORT, %5); END")
                .arg(name, table, column, quotedText(value), quotedText(message))};
}

QStringList SqliteEngine::droppingTrigger(const QString &name, const QString &) const
{
    // Trigger names are unique in the whole SQLite file, so the table's name is not needed.
    return {QStringLiteral("DROP TRIGGER %1").arg(name)};
}

namespace {

// A file keeps its people in `users` alone: each with a password hash the program checks, and
// no rights of their own to keep.
class FileRights final : public Rights
{
public:
    // The empty methods let the shared code tell either engine about people without asking which
    // one it has.
    void install(Database &) override {}
    QStringList giveRoles(Database &) override { return {}; }
    void personAdded(Database &, qint64, bool, bool, const QString &) override {}
    void passwordChanged(Database &, qint64, const QString &) override {}
    void loginChanged(Database &, qint64, bool) override {}
    void kindChanged(Database &, qint64, bool) override {}
    QString directoryRole(Database &) override { return {}; }
    // There is no separate directory of names to log in to, so the file itself is the place.
    QString directoryLocation(Database &db) override { return db.path(); }
    void setDirectoryPassword(Database &, const QString &) override
    {
        throw Error(QStringLiteral("Роль для списка входа есть только у базы данных на сервере."));
    }
    bool signIn(Database &db, qint64 person, const QString &password) override
    {
        // The check is made by the program against the hash in the file; the connection's rights
        // do not change with the person who signs in.
        return people::passwordMatches(db, person, password);
    }
    QMap<qint64, access::ServerLogin> serverLogins(Database &) override { return {}; }
    // SQLite has no row-level policies, so every connection to the file sees each row.
    bool readsEverything(Database &) override { return true; }
};

} // namespace

Rights &SqliteEngine::rights()
{
    // The object holds no state, so one instance serves all engines in the process; callers must
    // not delete it.
    static FileRights rights;
    return rights;
}

} // namespace lantira
