/*
 * Connects to a PostgreSQL server, keeps waits for it bounded and supplies the SQL that differs
 * there. A location is parsed into a ServerAddress, from which both the driver's connection and
 * libpq's own are built. Watch runs blocking calls on a worker thread while the caller's thread
 * reports progress, and a watchdog thread looks at the socket, probes the server and cuts a wait
 * that has lost its point. These threads share one Shared record under its mutex. Failures pass
 * through translate, which turns server states and texts into messages for the user.
 */
#include "postgres.h"

#include "serverrights.h"

#include "database.h"
#include "schema.h"

#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QUrl>
#include <QUrlQuery>

#include <libpq-fe.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cstring>
#include <vector>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lantira::postgres {

bool isServerLocation(const QString &location)
{
    return location.startsWith(QLatin1String("postgresql://")) || location.startsWith(QLatin1String("postgres://"));
}

QString ServerAddress::label() const
{
    return QStringLiteral("«%1» на сервере %2:%3").arg(database, host).arg(port);
}

ServerAddress parse(const QString &location)
{
    // Strict mode rejects a malformed address instead of repairing it, so a typing slip does not
    // silently lead to another server.
    const QUrl url(location, QUrl::StrictMode);
    if (!url.isValid() || !isServerLocation(location))
        throw Error(QStringLiteral("Адрес базы данных на сервере не понят. Ожидается "
                                   "postgresql://пользователь@сервер:порт/база."));
    if (!url.password().isEmpty())
        throw Error(QStringLiteral("В адресе базы данных указан пароль. Пароль хранится не в адресе, а в файле "
                                   "~/.pgpass (или в переменной PGPASSWORD); уберите его из адреса."));
    ServerAddress a;
    a.host = url.host().isEmpty() ? QStringLiteral("localhost") : url.host();
    a.port = url.port(5432);
    a.user = url.userName();
    // The path comes with its leading slash: "/stock" gives "stock", while both "/" and no path at
    // all give an empty name, refused next.
    a.database = url.path().mid(1);
    if (a.database.isEmpty())
        throw Error(QStringLiteral("В адресе базы данных на сервере не указано имя базы: "
                                   "postgresql://пользователь@сервер:порт/база."));
    // Keys go into the connection string unquoted, so they are limited to lower-case letters and
    // "_". A password given as a parameter is refused just like one in front of the host.
    static const QRegularExpression keyword(QStringLiteral("^[a-z_]+$"));
    for (const auto &[key, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded)) {
        if (!keyword.match(key).hasMatch() || key == QLatin1String("password"))
            throw Error(QStringLiteral("Параметр «%1» в адресе базы данных не допускается.").arg(key));
        // Values are quoted as libpq's connection strings expect.
        QString quoted = value;
        // Backslashes are doubled first; the other way round, the ones added before apostrophes
        // would be doubled as well. The value a'b\c becomes a\'b\\c.
        quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('\''), QLatin1String("\\'"));
        a.options << QStringLiteral("%1='%2'").arg(key, quoted);
    }
    return a;
}

// Reads up to three comma-separated numbers of seconds over the defaults: "5,60,10" gives noticeMs
// 5000, limitMs 60000 and connectMs 10000. Text that is no number, zero and negative values leave
// the default. Empty parts are dropped before counting, so ",60" sets noticeMs.
WaitBounds waitBounds()
{
    WaitBounds bounds;
    const QStringList given = qEnvironmentVariable("LANTIRA_SERVER_WAITS").split(QLatin1Char(','), Qt::SkipEmptyParts);
    int *const fields[] = {&bounds.noticeMs, &bounds.limitMs, &bounds.connectMs};
    for (qsizetype i = 0; i < given.size() && i < 3; ++i) {
        bool ok = false;
        const double seconds = given.at(i).trimmed().toDouble(&ok);
        if (ok && seconds > 0)
            *fields[i] = int(seconds * 1000);
    }
    // The two bounds without a setting of their own follow a shortened noticeMs. With 0.5 s given,
    // connectNoticeMs is at most 500, while probeMs may still be up to 2000, as a probe needs time
    // for a connection of its own.
    bounds.connectNoticeMs = std::min(bounds.connectNoticeMs, bounds.noticeMs);
    bounds.probeMs = std::min(bounds.probeMs, std::max(bounds.noticeMs, 2000));
    return bounds;
}

namespace {

// The libpq keywords of every connection; the address's own come after them and win.
QStringList connectionOptions(const ServerAddress &address, const WaitBounds &bounds)
{
    // libpq takes whole seconds here, so the milliseconds are rounded up: 1500 becomes 2, and a
    // bound below one second becomes 1 rather than 0, which would mean no timeout.
    QStringList options{QStringLiteral("connect_timeout=%1").arg((bounds.connectMs + 999) / 1000),
                        QStringLiteral("application_name=lantira"),
                        // A peer that is gone (a cut network, a machine switched off) ends the
                        // connection within about half a minute instead of never.
                        QStringLiteral("keepalives=1"), QStringLiteral("keepalives_idle=10"),
                        QStringLiteral("keepalives_interval=5"), QStringLiteral("keepalives_count=3"),
                        QStringLiteral("tcp_user_timeout=30000")};
    return options + address.options;
}

// Quotes a value for a libpq connection string, so blanks, apostrophes and backslashes in names or
// passwords do not end it early. An empty value becomes '' and remains a value.
QString quotedValue(const QString &value)
{
    QString quoted = value;
    quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('\''), QLatin1String("\\'"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// The connection string the driver builds from the same settings, for libpq's own connections.
QByteArray connectionString(const ServerAddress &address, const WaitBounds &bounds)
{
    QStringList parts{QStringLiteral("host=") + quotedValue(address.host), QStringLiteral("port=%1").arg(address.port),
                      QStringLiteral("dbname=") + quotedValue(address.database)};
    // Without a user the keyword is left out altogether, so that libpq picks its own default;
    // likewise a missing password leaves libpq to look in PGPASSWORD and the password file.
    if (!address.user.isEmpty())
        parts << QStringLiteral("user=") + quotedValue(address.user);
    if (!address.password.isEmpty())
        parts << QStringLiteral("password=") + quotedValue(address.password);
    return (parts + connectionOptions(address, bounds)).join(QLatin1Char(' ')).toUtf8();
}

} // namespace

// Fills in the settings and opens the connection, throwing a translated error on failure. With a
// watch, the opening and its errors are left to Watch::open, which may also throw Cancelled.
void connect(QSqlDatabase &db, const ServerAddress &address, Watch *watch)
{
    db.setHostName(address.host);
    db.setPort(address.port);
    db.setDatabaseName(address.database);
    if (!address.user.isEmpty())
        db.setUserName(address.user);
    db.setPassword(address.password);
    // Qt separates connect options by semicolons, libpq's own string by blanks; connectionString
    // joins the same list the other way.
    db.setConnectOptions(connectionOptions(address, waitBounds()).join(QLatin1Char(';')));
    if (watch)
        watch->open(db);
    else if (!db.open())
        throw translate(address, db.lastError());
}

// Recognises the refusal by the WrongPassword text that translate puts into its message. The two
// must keep using the same constant, or a wrong password is no longer told from other failures.
bool isSignInRefusal(const Error &error)
{
    return error.message().contains(serverTexts::WrongPassword);
}

bool isRuleRefusal(const QSqlError &error)
{
    return error.nativeErrorCode() == rights::RuleState;
}

// Keeps the first line and strips the severity in front and the state code behind it: "ERROR:
// Period closed (LN001)" becomes "Period closed". Later lines hold the server's context, not the
// rule's words.
QString ruleMessage(const QSqlError &error)
{
    QString text = error.databaseText().section(QLatin1Char('\n'), 0, 0).trimmed();
    text.remove(QRegularExpression(QStringLiteral("^(ERROR|ОШИБКА):\\s*")));
    text.remove(QRegularExpression(QStringLiteral("\\s*\\(LN001\\)$")));
    return text;
}

// SQLSTATE class 08 stands for connection failures, and 57P for a server shutting down, crashed or
// not yet accepting connections. Both arrive on ordinary statements too, so the error type alone
// does not tell.
bool isConnectionLost(const QSqlError &error)
{
    return error.type() == QSqlError::ConnectionError || error.nativeErrorCode().startsWith(QLatin1String("08"))
        || error.nativeErrorCode().startsWith(QLatin1String("57P"));
}

namespace {
PGconn *connectionOf(const QSqlDatabase &db)
{
    // The driver hands out its libpq connection under the name of the structure behind PGconn.
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    // The type name is checked before the cast below, since the variant's data is an untyped
    // pointer. Another driver or a closed database yields null, which callers have to handle.
    if (!handle.isValid() || (qstrcmp(handle.typeName(), "pg_conn*") != 0 && qstrcmp(handle.typeName(), "PGconn*") != 0))
        return nullptr;
    // The connection is borrowed: the driver owns it and closes it, so callers must not finish it
    // or keep the pointer past a close.
    return *static_cast<PGconn *const *>(handle.constData());
}
} // namespace

// Looks at the state libpq has already noticed and sends nothing. A connection cut without a word
// therefore still counts as whole until a read or write on it fails.
bool isBroken(const QSqlDatabase &db)
{
    PGconn *connection = connectionOf(db);
    return !db.isOpen() || !connection || PQstatus(connection) != CONNECTION_OK;
}

namespace {

// The file libpq reads passwords from: the one PGPASSFILE names, else ~/.pgpass.
QString passwordFile()
{
    if (const QString named = qEnvironmentVariable("PGPASSFILE"); !named.isEmpty())
        return named;
    QString home = qEnvironmentVariable("HOME");
    // Without HOME the account's own directory is used, looked up by the effective user.
    if (home.isEmpty())
        if (const passwd *entry = ::getpwuid(::geteuid()))
            home = QString::fromLocal8Bit(entry->pw_dir);
    return home + QStringLiteral("/.pgpass");
}

// The server asked for a password and libpq had none: told by why the password file gave none.
Error noPassword(const ServerAddress &address, const QString &detail)
{
    // The user is worked out in libpq's order (the address, PGUSER, the system account), so the
    // message and the suggested line name the one the server was really asked for.
    QString user = address.user;
    if (user.isEmpty())
        user = qEnvironmentVariable("PGUSER");
    if (user.isEmpty())
        if (const passwd *entry = ::getpwuid(::geteuid()))
            user = QString::fromLocal8Bit(entry->pw_name);
    const QString file = passwordFile();
    // The suggested line has the password file's field order, for example "db1:5432:stock:anna:"
    // followed by the password.
    const QString line = QStringLiteral("%1:%2:%3:%4:ПАРОЛЬ").arg(address.host).arg(address.port).arg(address.database, user);
    const QString asked = QStringLiteral("Сервер базы данных %1 требует пароль пользователя «%2»").arg(address.label(), user);
    const QString where = QStringLiteral("Пароль берётся из файла, который называет переменная PGPASSFILE, иначе из ~/.pgpass");
    // The checks go from a missing file through one open to others to an unreadable one. Each
    // returns, so the last message may take it that the file was usable and lacked a fitting line.
    struct stat st = {};
    if (::stat(QFile::encodeName(file).constData(), &st) != 0)
        return Error(QStringLiteral("%1, а %2 «%3». %4: создайте его со строкой «%5» и закройте от других командой «%6 %3».")
                         .arg(asked, serverTexts::NoPasswordFile, file, where, line, serverTexts::ChmodCommand),
                     detail);
    // libpq ignores a file others may read or write, and says so only on stderr.
    if (!S_ISREG(st.st_mode) || (st.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        return Error(QStringLiteral("%1, а файл паролей «%2» не используется: он %3 (права %4). Закройте его от "
                                    "других командой «%5 %2».")
                         .arg(asked, file, serverTexts::PasswordFileOpen)
                         .arg(st.st_mode & 07777, 4, 8, QLatin1Char('0'))
                         .arg(serverTexts::ChmodCommand),
                     detail);
    if (::access(QFile::encodeName(file).constData(), R_OK) != 0)
        return Error(QStringLiteral("%1, а файл паролей «%2» нельзя прочитать: %3.").arg(asked, file, QString::fromLocal8Bit(std::strerror(errno))),
                     detail);
    return Error(QStringLiteral("%1, а в файле паролей «%2» %3: добавьте строку «%4». %5.")
                     .arg(asked, file, serverTexts::NoPasswordLine, line, where),
                 detail);
}

} // namespace

// Picks a message by SQLSTATE, or by the server's text where no state came along, as with failed
// connects. The order matters: sign-in refusals and a missing database also arrive as connection
// errors, so they are tested before the lost connection. `lost` lets the caller declare the
// connection gone whatever the error says.
Error translate(const ServerAddress &address, const QSqlError &error, bool lost)
{
    const QString state = error.nativeErrorCode();
    QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    // The server's own words travel as the detail beside the friendly message, for example
    // "PostgreSQL 23505: duplicate key ...", with "-" in place of an absent state.
    const QString detail = QStringLiteral("PostgreSQL %1: %2").arg(state.isEmpty() ? QStringLiteral("-") : state, text.trimmed());
    const auto says = [&](const QString &message) { return Error(message, detail); };
    const auto matched = [&](const char *pattern) { return QRegularExpression(QString::fromLatin1(pattern)).match(text); };
    if (text.contains(QLatin1String("no password supplied")))
        return noPassword(address, detail);
    if (state == QLatin1String("28P01") || state == QLatin1String("28000")
        || text.contains(QLatin1String("password authentication failed"))
        || text.contains(QLatin1String("is not permitted to log in")))
        return says(QStringLiteral("Сервер базы данных %1 не пустил пользователя «%2»: %3 или нет права "
                                   "входа. Пароль берётся из файла ~/.pgpass (или того, что называет переменная "
                                   "PGPASSFILE) или из переменной PGPASSWORD.")
                        .arg(address.label(), address.user, serverTexts::WrongPassword));
    if (state == QLatin1String("3D000") || (text.contains(QLatin1String("does not exist")) && text.contains(QLatin1String("database"))))
        return says(QStringLiteral("На сервере нет базы данных %1.").arg(address.label()));
    if (lost || isConnectionLost(error))
        return says(QStringLiteral("Нет связи с сервером базы данных %1. Проверьте сеть и что сервер запущен, "
                                   "и повторите действие.")
                        .arg(address.label()));
    // A lock not obtained, a deadlock and a serialization failure have one thing in common: the
    // same action may succeed when repeated.
    if (state == QLatin1String("55P03") || state == QLatin1String("40P01") || state == QLatin1String("40001"))
        return says(QStringLiteral("База данных занята другой копией программы. Повторите действие позже."));
    // A rule kept in the database itself (a trigger) speaks its own words.
    if (state == QLatin1String("P0001")) {
        // The trigger's sentence is cut out of the error text: "ERROR:  Day is closed (P0001)"
        // with context lines below becomes "Day is closed".
        const QString own = text.section(QLatin1Char('\n'), 0, 0).remove(QRegularExpression(QStringLiteral("^ERROR:\\s*"))).remove(QRegularExpression(QStringLiteral("\\s*\\(P0001\\)$"))).trimmed();
        return says(QStringLiteral("База данных отклонила запись: %1. Ничего не записано.").arg(own));
    }
    if (state == QLatin1String("23514")) {
        // The server names a column's check "<table>_<column>_check"; column names hold "_" too.
        if (const auto m = matched("relation \"(\\w+)\" violates check constraint \"(\\w+)_check\""); m.hasMatch()) {
            // The server folds the names to lower case: S_razdel is s_razdel there.
            const QString table = m.captured(1);
            for (const schema::Table &t : schema::tables()) {
                if (table.compare(QLatin1String(t.name), Qt::CaseInsensitive) != 0)
                    continue;
                for (const schema::Column &c : t.columns) {
                    // The whole name is compared instead of being split at "_". For
                    // "s_razdel_full_name_check" the capture is "s_razdel_full_name", which fits
                    // table s_razdel and column full_name without guessing where one ends. Columns
                    // without a width are passed over.
                    if (c.width > 0 && m.captured(2).compare(table + QLatin1Char('_') + QLatin1String(c.name), Qt::CaseInsensitive) == 0)
                        return says(schema::WiderThanColumn.arg(QLatin1String(c.name)).arg(c.width));
                }
            }
        }
        // Reached for checks that are not about a column's width, and when the text did not fit
        // the pattern.
        return says(QStringLiteral("Значение не подходит по правилам базы данных. Ничего не записано."));
    }
    if (state == QLatin1String("23502"))
        return says(QStringLiteral("Обязательное поле не заполнено. Ничего не записано."));
    if (state == QLatin1String("23505"))
        return says(QStringLiteral("Такое значение уже есть в базе данных. Ничего не записано."));
    if (state == QLatin1String("53100"))
        return says(QStringLiteral("На сервере базы данных %1 не хватает места на диске.").arg(address.label()));
    if (state == QLatin1String("42P01")) {
        // The name is taken from the English wording; a server that words it otherwise gets the
        // message without a table name.
        if (const auto m = matched("relation \"(\\w+)\" does not exist"); m.hasMatch())
            return says(QStringLiteral("В базе данных %1 нет таблицы «%2»: база не подходит к этой версии программы.")
                            .arg(address.label(), m.captured(1)));
        return says(QStringLiteral("В базе данных %1 нет нужной таблицы: база не подходит к этой версии программы.")
                        .arg(address.label()));
    }
    if (state == QLatin1String("25006"))
        return says(QStringLiteral("В базу данных %1 %2: сервер открывает её только для чтения. Попросите "
                                   "администратора сервера дать право записи.")
                        .arg(address.label(), databaseTexts::NotWritable));
    if (state == QLatin1String("42703"))
        return says(QStringLiteral("В базе данных %1 нет нужного столбца: база не подходит к этой версии программы.")
                        .arg(address.label()));
    if (state == QLatin1String("42501"))
        return says(QStringLiteral("У пользователя «%1» нет права на это действие в базе данных %2.")
                        .arg(address.user, address.label()));
    return says(QStringLiteral("Запрос к базе данных %1 не выполнен.").arg(address.label()));
}

// ---- Bounded waits -------------------------------------------------------------------------

namespace {

using Clock = std::chrono::steady_clock;

// Measured on the steady clock, so setting the system time neither shortens nor stretches a wait.
qint64 millisecondsSince(Clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// One notice serves the whole process. While it is empty, Watch runs calls on the caller's own
// thread and reports nothing.
ServerWaitNotice &notice()
{
    static ServerWaitNotice set;
    return set;
}

// What the kernel knows of a connection's traffic: how long ago data last came in and went out.
struct Traffic
{
    // Stays false when the kernel gave no figures, and awaited() is then false too. With figures,
    // sent 3000 ms ago and received 9000 ms ago means an answer is awaited; the reverse means it
    // has come.
    bool known = false;
    qint64 sinceReceived = 0;
    qint64 sinceSent = 0;
    // A request went out after the last answer came in: something is awaited.
    bool awaited() const { return known && sinceSent < sinceReceived; }
};

// Asks TCP itself, so traffic the driver causes on its own is seen as well. A Unix-domain socket
// has no such figures and comes back as not known.
Traffic trafficOf(int socket)
{
    Traffic t;
    tcp_info info = {};
    socklen_t length = sizeof info;
    if (socket >= 0 && ::getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &length) == 0) {
        t.known = true;
        t.sinceReceived = info.tcpi_last_data_recv;
        t.sinceSent = info.tcpi_last_data_sent;
    }
    return t;
}

// Waits until `socket` can be read (or written) or `deadline` passes, in slices, so that `stop`
// is heard; false when not ready in time or stopped.
bool waitForSocket(int socket, bool reading, Clock::time_point deadline, const std::function<bool()> &stop)
{
    while (true) {
        if (stop && stop())
            return false;
        const qint64 left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd p = {socket, short(reading ? POLLIN : POLLOUT), 0};
        // Sleeps at most 40 ms at a time, which bounds how late `stop` is noticed. A timeout or an
        // interrupting signal goes round again; a socket error counts as ready, and the libpq call
        // that follows finds it.
        const int ready = ::poll(&p, 1, int(std::min<qint64>(left, 40)));
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return false;
    }
}

// Drives a non-blocking connection until it is made, it fails, or `waiting` gives up; `waiting`
// is called between steps with the time waited so far.
PostgresPollingStatusType reachServer(PGconn *connection, const std::function<bool(qint64)> &waiting)
{
    const Clock::time_point start = Clock::now();
    // libpq wants a fresh connection treated as if it had last asked to write.
    PostgresPollingStatusType status = PGRES_POLLING_WRITING;
    while (status != PGRES_POLLING_OK && status != PGRES_POLLING_FAILED) {
        // The socket is fetched anew on every round, because libpq may open another one when it
        // moves on to the host's next address.
        const int socket = PQsocket(connection);
        if (socket < 0)
            return PGRES_POLLING_FAILED;
        pollfd p = {socket, short(status == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
        const int ready = ::poll(&p, 1, 40);
        if (ready < 0 && errno != EINTR)
            return PGRES_POLLING_FAILED;
        if (ready > 0)
            status = PQconnectPoll(connection);
        // `waiting` is not asked once the outcome is settled, so a connection made at the last
        // moment is not thrown away. The ACTIVE status is returned in no other case and lets
        // callers tell giving up from failing.
        if (status != PGRES_POLLING_OK && status != PGRES_POLLING_FAILED && !waiting(millisecondsSince(start)))
            return PGRES_POLLING_ACTIVE; // given up
    }
    return status;
}

// NotAnswering leads to a cut, so doubtful cases are counted as Working.
enum class Verdict { Working, NotAnswering };

// Asks the server on a connection of its own whether `backend` is at work on a statement. A
// backend that sits idle (or is gone) while its client has waited for an answer for seconds will
// never answer; a server that does not let the probe in, or does not answer it, does not answer
// at all. A busy backend, or any answer the probe cannot read, counts as working.
Verdict probe(const QByteArray &connection, int backend, int ms, const std::function<bool()> &ending)
{
    // The watched connection cannot be used for the question: another thread is blocked in it, and
    // libpq allows one thread at a time on a connection.
    PGconn *c = PQconnectStart(connection.constData());
    const auto finish = qScopeGuard([c] { PQfinish(c); });
    // A failure before anything was sent, such as bad settings or no memory, says nothing about
    // the server.
    if (!c || PQstatus(c) == CONNECTION_BAD)
        return Verdict::Working;
    // Reaching the server and getting the answer share this one budget of `ms`; the second step
    // gets what the first left over.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(ms);
    const PostgresPollingStatusType reached = reachServer(c, [&](qint64 waited) { return waited < ms && !ending(); });
    if (reached == PGRES_POLLING_FAILED)
        // The server's own refusal ("FATAL:  too many clients") shows it answers.
        return QByteArray(PQerrorMessage(c)).contains("FATAL") ? Verdict::Working : Verdict::NotAnswering;
    // Given up for lack of time means no answer; given up because the watch is ending must not
    // lead to a cut.
    if (reached != PGRES_POLLING_OK)
        return ending() ? Verdict::Working : Verdict::NotAnswering;
    const QByteArray pid = QByteArray::number(backend);
    const char *values[] = {pid.constData()};
    if (!PQsendQueryParams(c, "SELECT state FROM pg_stat_activity WHERE pid = $1", 1, nullptr, values, nullptr, nullptr, 0))
        return Verdict::NotAnswering;
    while (PQisBusy(c)) {
        if (!waitForSocket(PQsocket(c), true, deadline, ending))
            return ending() ? Verdict::Working : Verdict::NotAnswering;
        if (!PQconsumeInput(c))
            return Verdict::NotAnswering;
    }
    Verdict verdict = Verdict::Working;
    PGresult *result = PQgetResult(c);
    if (PQresultStatus(result) == PGRES_TUPLES_OK) {
        // A row whose state is null, as the server shows to a user without the right to see it,
        // gives an empty text here and so counts as working. No row at all means the backend is
        // gone.
        const QByteArray state = PQntuples(result) == 0 || PQgetisnull(result, 0, 0) ? QByteArray() : QByteArray(PQgetvalue(result, 0, 0));
        // The prefix covers "idle in transaction" as well as "idle": in both the backend waits for
        // its client, while the client waits for it. "active" stays Working.
        if (PQntuples(result) == 0 || state.startsWith("idle"))
            verdict = Verdict::NotAnswering;
    }
    PQclear(result);
    while (PGresult *rest = PQgetResult(c))
        PQclear(rest);
    return verdict;
}

} // namespace

struct Watch::Shared
{
    // Guards the fields below, except that `ending` may also be read without it. Each of the three
    // conditions has a single kind of waiter, so a wake-up reaches the right thread.
    std::mutex mutex;
    std::condition_variable watching; // the watchdog waits on it
    std::condition_variable jobs;     // the worker
    std::condition_variable done;     // the thread that waits for the worker
    // Atomic because the probe reads it while the watchdog has let go of the mutex.
    std::atomic<bool> ending = false;

    // The connection: its socket, its server process and how to cancel its statement.
    int socket = -1;
    int backend = 0;
    // Shared with the detached thread that sends the cancel request, which may still be using it
    // after detach() or after the Watch is gone.
    std::shared_ptr<PGcancel> cancel;
    QByteArray probeConnection;

    // A call of ours under way.
    bool waiting = false;
    Clock::time_point since;
    Wait wait = Wait::Answer;
    bool stopAsked = false;
    // Counts calls, so that a probe's verdict on one call is not applied to the next.
    quint64 generation = 0;

    // A cut: a cancel request sent, then the socket shut.
    bool cutting = false;
    bool stopped = false; // by the user
    // Set by shutSocket so that the shutdown is done once per connection; open() clears it.
    bool shut = false;
    Clock::time_point cutAt;
    qint64 cutAfterMs = 0;

    // The worker's one job.
    const std::function<void()> *job = nullptr;
    // False from the handing over of a job until the worker has finished it; run() waits for it to
    // turn true.
    bool jobDone = true;
    std::exception_ptr jobFailure;

    // Sends the cancel request on a thread of its own (libpq's waits for the server to take it,
    // without a bound), and shuts the socket at once when there is nothing to cancel with.
    void startCut(qint64 waitedMs, bool byUser)
    {
        // The caller holds the mutex and has checked that no cut is under way, since a second one
        // would restart the grace period.
        cutting = true;
        stopped = byUser;
        cutAt = Clock::now();
        cutAfterMs = waitedMs;
        // A cancelled statement normally comes back as an error on a connection that still works.
        // Shutting the socket is the harsher step, taken after graceMs if the call has not
        // returned by then.
        if (cancel) {
            std::thread([request = cancel] {
                char error[256];
                PQcancel(request.get(), error, int(sizeof error));
            }).detach();
        } else {
            shutSocket();
        }
    }
    void shutSocket()
    {
        // Shuts the connection down without closing the descriptor, which belongs to libpq. A
        // thread blocked in a read wakes up with an end of data, and the number cannot be given to
        // another file meanwhile.
        if (socket >= 0 && !shut)
            ::shutdown(socket, SHUT_RDWR);
        shut = true;
    }
};

namespace {

// Looks at the connection about ten times a second and chooses one step: nothing, a probe, a
// cancel request or shutting the socket. It holds the mutex except while sleeping and probing, so
// the fields it reads in one round belong together.
void watchdog(const std::shared_ptr<Watch::Shared> &shared, WaitBounds bounds)
{
    Watch::Shared &s = *shared;
    std::unique_lock lock(s.mutex);
    quint64 probedGeneration = 0;
    Clock::time_point probedAt;
    bool probed = false;
    while (!s.ending) {
        s.watching.wait_for(lock, std::chrono::milliseconds(100));
        // No socket means not connected or still connecting; the connect has its own bounds.
        if (s.ending || s.socket < 0)
            continue;
        const Traffic traffic = trafficOf(s.socket);
        // How long the server has kept silent about what is awaited: a call of ours, or a request
        // the driver sent by itself (freeing a statement), seen on the socket.
        qint64 silent = -1;
        qint64 shift = 0;
        if (s.waiting) {
            silent = millisecondsSince(s.since);
            // Arriving data restarts the count, so a long answer that keeps flowing is not taken
            // for silence: a call 50 s old whose last bytes came 2 s ago has 2 s of silence.
            if (traffic.known)
                silent = std::min(silent, traffic.sinceReceived);
            // Another copy's lock is waited for up to the lock timeout, as on the embedded engine.
            if (s.wait == Watch::Wait::Lock)
                shift = Database::LockWaitMs;
        } else if (traffic.awaited()) {
            // Counted from the last sending, as there is no call of ours whose start could be
            // used.
            silent = traffic.sinceSent;
        }
        // Nothing is awaited, so the next wait starts with no probe made.
        if (silent < 0) {
            probed = false;
            continue;
        }
        // Once a cut has begun, the grace period is all that matters; probing or cutting again
        // would disturb it.
        if (s.cutting) {
            if (millisecondsSince(s.cutAt) >= bounds.graceMs)
                s.shutSocket();
            continue;
        }
        if (s.waiting && s.stopAsked) {
            s.startCut(millisecondsSince(s.since), true);
            continue;
        }
        // The hard limit needs no probe: even a backend that is at work is cancelled after so much
        // silence. For a lock the limit is moved out by LockWaitMs.
        if (silent >= bounds.limitMs + shift) {
            s.startCut(silent, false);
            continue;
        }
        // A probe is due at the first long silence, for a new call, or when the last one is old
        // enough. With noticeMs 2000 it repeats every 5 s, with 8000 every 8 s.
        const bool again = !probed || probedGeneration != s.generation || millisecondsSince(probedAt) >= std::max(bounds.noticeMs, 5000);
        if (silent >= bounds.noticeMs + shift && again) {
            probed = true;
            probedGeneration = s.generation;
            probedAt = Clock::now();
            // Copied while the mutex is held, as the probe runs without it. Holding it for up to
            // probeMs would keep run() from starting, ending or stopping a call.
            const quint64 generation = s.generation;
            const QByteArray connection = s.probeConnection;
            const int backend = s.backend;
            lock.unlock();
            const Verdict verdict = probe(connection, backend, bounds.probeMs, [&s] { return s.ending.load(); });
            lock.lock();
            // The answer may have come while the probe ran. The verdict counts only if the same
            // call, or a request of the driver's, is still awaited, and if nobody has cut or
            // detached in the meantime.
            const bool same = s.generation == generation && (s.waiting || trafficOf(s.socket).awaited());
            if (verdict == Verdict::NotAnswering && same && !s.cutting && s.socket >= 0)
                s.startCut(s.waiting ? millisecondsSince(s.since) : trafficOf(s.socket).sinceSent, false);
        }
    }
}

// Runs jobs one after another on a thread kept for the life of the Watch. It leaves only when
// ending with no job set, so one already handed over is still carried out and its waiter released.
void worker(const std::shared_ptr<Watch::Shared> &shared)
{
    Watch::Shared &s = *shared;
    std::unique_lock lock(s.mutex);
    while (true) {
        s.jobs.wait(lock, [&] { return s.ending || s.job; });
        if (!s.job)
            return;
        const std::function<void()> *job = s.job;
        // Taken off before it runs, so the next round does not find it again.
        s.job = nullptr;
        lock.unlock();
        std::exception_ptr failure;
        try {
            (*job)();
        } catch (...) {
            // An exception leaving a thread's function would end the program; it is carried over
            // and thrown again in run().
            failure = std::current_exception();
        }
        lock.lock();
        // The failure is stored before jobDone is set, under the same lock, so the waiting thread
        // sees both together.
        s.jobFailure = failure;
        s.jobDone = true;
        s.done.notify_all();
    }
}

} // namespace

void Watch::setNotice(ServerWaitNotice n)
{
    notice() = std::move(n);
}

Watch::Watch(const ServerAddress &address)
    : m_shared(std::make_shared<Shared>()), m_address(address), m_bounds(waitBounds())
{
    // With a keyword given twice libpq takes the last, so the probe keeps this name even if the
    // address sets its own.
    m_shared->probeConnection = connectionString(address, m_bounds) + " application_name='lantira probe'";
    // Started last, since the thread reads the shared record at once. It gets its own copies of
    // the pointer and the bounds.
    m_watchdog = std::thread(watchdog, m_shared, m_bounds);
}

Watch::~Watch()
{
    {
        // Set under the mutex, so the worker cannot miss it between checking its condition and
        // falling asleep. Dropping the socket keeps the watchdog from cutting anything more.
        const std::lock_guard lock(m_shared->mutex);
        m_shared->ending = true;
        m_shared->socket = -1;
    }
    m_shared->watching.notify_all();
    m_shared->jobs.notify_all();
    // A probe under way polls `ending` between its steps, so this join need not wait out the whole
    // probe time. The worker exists only if run() once needed it.
    m_watchdog.join();
    if (m_worker.joinable())
        m_worker.join();
}

void Watch::reach()
{
    // The driver's connect blocks without a word for up to the connect timeout: the server is
    // reached here first, step by step, with the user told and free to give up.
    const ServerWaitNotice &tell = notice();
    // This connection merely shows that the server can be reached and lets the user in; it is
    // closed on leaving, and the driver then makes its own.
    PGconn *c = PQconnectStart(connectionString(m_address, m_bounds).constData());
    const auto finish = qScopeGuard([c] { PQfinish(c); });
    if (!c)
        throw Error(QStringLiteral("Не хватает памяти для подключения к серверу."));
    ServerWait wait;
    wait.kind = ServerWait::Kind::Connecting;
    wait.host = QStringLiteral("%1:%2").arg(m_address.host).arg(m_address.port);
    wait.server = m_address.label();
    bool told = false;
    bool stopped = false;
    bool late = false;
    // A connection bad from the start must not be driven further. The callback ends the wait for
    // two reasons, kept apart in `stopped` and `late` because both come back as the same status.
    const PostgresPollingStatusType status = PQstatus(c) == CONNECTION_BAD ? PGRES_POLLING_FAILED : reachServer(c, [&](qint64 waited) {
        wait.waitedMs = waited;
        wait.tell = waited >= m_bounds.connectNoticeMs;
        told = told || wait.tell;
        late = waited >= m_bounds.connectMs;
        stopped = !tell(wait);
        return !stopped && !late;
    });
    // A closing notice is sent only if the wait had been shown, so a quick connect makes nothing
    // appear or vanish.
    if (told) {
        wait.finished = true;
        tell(wait);
    }
    // The user's stop comes before the timeout when both fall in one round, so no error is shown
    // for a wait that was given up.
    if (stopped)
        throw Cancelled();
    if (late)
        throw Error(QStringLiteral("%1 Подключиться к базе данных %2 не удалось за %3 с. Проверьте сеть и что сервер "
                                   "запущен, и повторите попытку.")
                        .arg(databaseTexts::ServerNotAnswering, m_address.label())
                        .arg(m_bounds.connectMs / 1000));
    // Dressed as the driver's own connect error, so translate sees one form for both and still
    // finds a wrong password by its text.
    if (status == PGRES_POLLING_FAILED)
        throw translate(m_address, QSqlError(QStringLiteral("QPSQL: Unable to connect"), QString::fromUtf8(PQerrorMessage(c)),
                                             QSqlError::ConnectionError));
}

void Watch::open(QSqlDatabase &db)
{
    // The old socket must be forgotten before the driver closes it: its number may be reused, and
    // the watchdog would then shut a stranger.
    detach();
    if (notice())
        reach();
    bool opened = false;
    // False means the user gave up while the driver was connecting. The connection may have been
    // made all the same, so it is closed before Cancelled is thrown.
    if (!run([&] { opened = db.open(); }, Wait::Connecting)) {
        db.close();
        throw Cancelled();
    }
    if (!opened)
        throw translate(m_address, db.lastError());
    PGconn *connection = connectionOf(db);
    const std::lock_guard lock(m_shared->mutex);
    Shared &s = *m_shared;
    // From here on the watchdog has a socket to look at. Everything is read after the opening, as
    // each connection has its own socket, server process and cancel key.
    s.socket = connection ? PQsocket(connection) : -1;
    s.backend = connection ? PQbackendPID(connection) : 0;
    if (PGcancel *cancel = connection ? PQgetCancel(connection) : nullptr)
        s.cancel = std::shared_ptr<PGcancel>(cancel, PQfreeCancel);
    // These flags tell of the previous connection; left set, they would make cut() report the new
    // one as cut.
    s.cutting = false;
    s.stopped = false;
    s.shut = false;
}

void Watch::detach()
{
    // The cut's flags and its duration stay as they are, so cut() and cutFailure() can still
    // explain the old connection until the next open().
    const std::lock_guard lock(m_shared->mutex);
    m_shared->socket = -1;
    m_shared->backend = 0;
    m_shared->cancel.reset();
}

// Runs one blocking call under the watchdog's eye. It returns false when the user asked to stop,
// even if the call finished after all, and passes on what the call throws. The caller learns from
// cut() whether the connection was given up.
bool Watch::run(const std::function<void()> &call, Wait wait)
{
    Shared &s = *m_shared;
    {
        const std::lock_guard lock(s.mutex);
        s.waiting = true;
        s.since = Clock::now();
        s.wait = wait;
        s.stopAsked = false;
        ++s.generation;
    }
    // Clears the mark on every way out, exceptions included; otherwise the watchdog would go on
    // counting and cut an idle connection.
    const auto over = qScopeGuard([&s] {
        const std::lock_guard lock(s.mutex);
        s.waiting = false;
    });
    const ServerWaitNotice &tell = notice();
    // With nobody to tell, the call runs right here. The watchdog still bounds it, but there is no
    // way to stop it by hand.
    if (!tell) {
        call();
        return true;
    }
    // The call goes to the worker; this thread tells the user meanwhile.
    if (!m_worker.joinable())
        m_worker = std::thread(worker, m_shared);
    {
        const std::lock_guard lock(s.mutex);
        // The worker gets a pointer to the caller's function, which refers to the caller's
        // variables. That is why a stop does not leave the loop below: it breaks only once jobDone
        // is set.
        s.job = &call;
        s.jobDone = false;
        s.jobFailure = nullptr;
    }
    s.jobs.notify_one();
    ServerWait state;
    state.kind = wait == Wait::Connecting ? ServerWait::Kind::Connecting : ServerWait::Kind::Answer;
    state.host = QStringLiteral("%1:%2").arg(m_address.host).arg(m_address.port);
    state.server = m_address.label();
    // Waiting for a lock is normal up to LockWaitMs, so the user is told only noticeMs after that.
    const qint64 tellAfter = wait == Wait::Connecting ? m_bounds.connectNoticeMs
                           : wait == Wait::Lock       ? Database::LockWaitMs + m_bounds.noticeMs
                                                      : m_bounds.noticeMs;
    const Clock::time_point start = Clock::now();
    bool told = false;
    bool stopped = false;
    std::exception_ptr failure;
    while (true) {
        {
            std::unique_lock lock(s.mutex);
            // Wakes as soon as the job is done, otherwise after 40 ms to give the notice its turn.
            if (s.done.wait_for(lock, std::chrono::milliseconds(40), [&s] { return s.jobDone; })) {
                failure = s.jobFailure;
                break;
            }
        }
        state.waitedMs = millisecondsSince(start);
        state.tell = state.waitedMs >= tellAfter;
        told = told || state.tell;
        // The notice is called in every round, also after a stop, but only the first refusal
        // starts a cut.
        const bool stop = !tell(state) && !stopped;
        // The user's word acts at once, also while the watchdog waits for a probe.
        const std::lock_guard lock(s.mutex);
        if (stop) {
            stopped = true;
            s.stopAsked = true;
            // While connecting there is no socket yet, so nothing is cut; the result is discarded
            // when the opening returns.
            if (!s.cutting && s.socket >= 0)
                s.startCut(millisecondsSince(s.since), true);
        }
        // The watchdog makes the same check, but it may be inside a probe just then; shutSocket
        // acts once, whoever comes first.
        if (s.cutting && millisecondsSince(s.cutAt) >= m_bounds.graceMs)
            s.shutSocket();
    }
    if (told) {
        state.finished = true;
        tell(state);
    }
    // A failure of the call goes before the stop: an exception is thrown again even if the user
    // gave up.
    if (failure)
        std::rethrow_exception(failure);
    return !stopped;
}

bool Watch::cut() const
{
    const std::lock_guard lock(m_shared->mutex);
    return m_shared->cutting;
}

Error Watch::cutFailure() const
{
    const std::lock_guard lock(m_shared->mutex);
    // Rounded to the nearest second, but at least 1: 2600 ms is told as 3, and 400 ms as 1 instead
    // of 0.
    const qint64 seconds = std::max<qint64>(1, (m_shared->cutAfterMs + 500) / 1000);
    const QString what = m_shared->stopped
        ? QStringLiteral("ожидание ответа базы данных %1 прекращено через %2 с").arg(m_address.label()).arg(seconds)
        : QStringLiteral("база данных %1 не ответила за %2 с").arg(m_address.label()).arg(seconds);
    return Error(QStringLiteral("%1 %2; команда не выполнена, соединение с сервером закрыто. Следующая команда "
                                "подключится к серверу заново.")
                     .arg(databaseTexts::ServerNotAnswering, what.left(1).toUpper() + what.mid(1)));
}

// Rewrites the two spots where the embedded engine's SQL differs: "ORDER BY fio COLLATE RU" ends
// in "COLLATE lantira_ru", and "FORMAT (d," becomes "lantira_format(d,". The word boundaries leave
// names that merely contain these words alone, so a second pass changes nothing.
QString dialect(const QString &statement)
{
    static const QRegularExpression collate(QStringLiteral("\\bCOLLATE\\s+RU\\b"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression format(QStringLiteral("\\bFORMAT\\s*\\("), QRegularExpression::CaseInsensitiveOption);
    QString s = statement;
    s.replace(collate, QStringLiteral("COLLATE lantira_ru"));
    s.replace(format, QStringLiteral("lantira_format("));
    return s;
}

// BY DEFAULT lets rows be inserted with keys of their own, as when copying. Such inserts do not
// move the generator, which resetKeyStatements has to do afterwards.
QString keyColumnType() { return QStringLiteral("BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY"); }
QString integerType() { return QStringLiteral("BIGINT"); }
QString dateTimeType() { return QStringLiteral("TIMESTAMP"); }
QString binaryType() { return QStringLiteral("BYTEA"); }

// Creates what the other statements rely on: the collation and the function names dialect()
// writes, and the table identityStatement and versionStatement fill. The two functions share a
// name and differ by argument type, so the server picks one by the column; both ignore the
// pattern.
QStringList preludeStatements()
{
    // Traced through the text version: "2024-02-05 10:00" gives "05.02.2024", while "2024-02-30"
    // comes back unchanged, since the month's last day works out as 29.
    return {
        // By alphabet, case ignored, as the embedded engine's RU order.
        QStringLiteral("CREATE COLLATION IF NOT EXISTS lantira_ru (provider = icu, locale = 'ru-RU-u-ks-level2')"),
        QStringLiteral("CREATE TABLE lantira_schema (application INTEGER NOT NULL, version INTEGER NOT NULL)"),
        QStringLiteral("CREATE FUNCTION lantira_format(value TIMESTAMP, pattern TEXT) RETURNS TEXT IMMUTABLE "
                       "LANGUAGE sql AS $$ SELECT to_char(value, 'DD.MM.YYYY') $$"),
        // As dates::format: a real day written dd.MM.yyyy or yyyy-MM-dd (with a time after a blank
        // or T), blanks around it ignored, is shown dd.MM.yyyy; anything else stays as stored.
        // Checked by hand, as a failed cast would end the whole statement.
        QStringLiteral("CREATE FUNCTION lantira_format(value TEXT, pattern TEXT) RETURNS TEXT IMMUTABLE "
                       "LANGUAGE plpgsql AS $$ DECLARE t TEXT := regexp_replace(value, '^\\s+|\\s+$', '', 'g'); "
                       "y INTEGER; m INTEGER; d INTEGER; BEGIN "
                       "IF t ~ '^[0-9]{2}\\.[0-9]{2}\\.[0-9]{4}$' THEN "
                       "y := substr(t, 7, 4)::integer; m := substr(t, 4, 2)::integer; d := substr(t, 1, 2)::integer; "
                       "ELSIF t ~ '^[0-9]{4}-[0-9]{2}-[0-9]{2}([ T]|$)' THEN "
                       "y := substr(t, 1, 4)::integer; m := substr(t, 6, 2)::integer; d := substr(t, 9, 2)::integer; "
                       "ELSE RETURN value; END IF; "
                       "IF y < 1 OR m NOT BETWEEN 1 AND 12 OR d < 1 "
                       "OR d > extract(day FROM make_date(y, m, 1) + interval '1 month - 1 day') THEN RETURN value; END IF; "
                       "RETURN to_char(make_date(y, m, d), 'DD.MM.YYYY'); END $$"),
    };
}

// Removes the rows a deleted record owns in `store`. The function has to come first, as the
// trigger names it. Both names are put in unquoted, so the server folds them to lower case.
QStringList deleteTrigger(const QString &store, const QString &table)
{
    return {QStringLiteral("CREATE FUNCTION %1_delete() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                           "DELETE FROM %1 WHERE owner = old.id; RETURN old; END $$")
                .arg(store),
            QStringLiteral("CREATE TRIGGER %1_delete AFTER DELETE ON %2 FOR EACH ROW EXECUTE FUNCTION %1_delete()")
                .arg(store, table)};
}

QString identityStatement(int application, int version)
{
    return QStringLiteral("INSERT INTO lantira_schema (application, version) VALUES (%1, %2)").arg(application).arg(version);
}

// Has no WHERE: the table is taken to hold the single row identityStatement put there.
QString versionStatement(int version)
{
    return QStringLiteral("UPDATE lantira_schema SET version = %1").arg(version);
}

// Waits until no other transaction holds the lock for this number, and keeps it until commit or
// rollback; there is nothing to unlock. Outside a transaction it would end with its own statement.
// It holds off only those who ask for the same lock.
QString writeLockStatement(int application)
{
    return QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(application);
}

namespace {
const QString ChangesChannel = QStringLiteral("lantira_changes");
}

// Listening belongs to the session, so it has to be asked for again after each reconnect.
QString listenStatement()
{
    return QStringLiteral("LISTEN %1").arg(ChangesChannel);
}

// The server delivers it at commit and drops it on rollback, so listeners do not hear of changes
// that were undone.
QString notifyStatement()
{
    return QStringLiteral("NOTIFY %1").arg(ChangesChannel);
}

bool takeNotifications(QSqlDatabase &db, qint64 &fromOthers)
{
    // Read here rather than through the driver's signal, so they are counted without waiting
    // for the event loop.
    PGconn *connection = connectionOf(db);
    // Takes in what has already arrived without waiting for more. False tells the caller that the
    // connection is missing or broken, not that there was no news.
    if (!connection || PQstatus(connection) != CONNECTION_OK || PQconsumeInput(connection) == 0)
        return false;
    const int self = PQbackendPID(connection);
    while (PGnotify *notice = PQnotifies(connection)) {
        // The server sends a notification to its sender too; the process number sorts out our own.
        // The count is added to, so the caller sets its start.
        if (notice->be_pid != self)
            ++fromOthers;
        PQfreemem(notice);
    }
    return true;
}

// Sends one statement straight through libpq, bypassing the driver, and hands the first column of
// each row to `row` as raw bytes. An invalid QSqlError means success. `talk`, if given, wraps each
// step that may block, so a watched caller can bound it.
QSqlError execBinary(QSqlDatabase &db, const QString &statement, const QVariantList &values,
                     const std::function<void(QByteArrayView)> &row,
                     const std::function<void(const std::function<void()> &)> &talk)
{
    const auto waitFor = [&talk](const std::function<void()> &step) {
        if (talk)
            talk(step);
        else
            step();
    };
    PGconn *connection = connectionOf(db);
    if (!connection)
        return QSqlError(QStringLiteral("QPSQL"), QStringLiteral("no connection"), QSqlError::ConnectionError);
    // Without a result there is no state code, and the text comes from the connection instead.
    const auto failed = [connection](PGresult *result) {
        const QString code = result ? QString::fromLatin1(PQresultErrorField(result, PG_DIAG_SQLSTATE)) : QString();
        const QString text = QString::fromUtf8(result ? PQresultErrorMessage(result) : PQerrorMessage(connection));
        return QSqlError(QStringLiteral("QPSQL"), text.trimmed(), QSqlError::StatementError, code);
    };
    // Owns the bytes that `data` points into, so it has to live until the statement is sent.
    QList<QByteArray> texts;
    std::vector<const char *> data;
    std::vector<int> lengths, formats;
    texts.reserve(values.size());
    for (const QVariant &v : values) {
        // Byte arrays travel as they are (format 1), the rest as text, which the server converts
        // to the parameter's type. A null goes as a null pointer, unlike an empty text, which
        // keeps its pointer and length 0.
        const bool binary = v.typeId() == QMetaType::QByteArray;
        texts << (binary ? v.toByteArray() : v.toString().toUtf8());
        data.push_back(v.isNull() ? nullptr : texts.last().constData());
        lengths.push_back(int(texts.last().size()));
        formats.push_back(binary ? 1 : 0);
    }
    const QByteArray text = statement.toUtf8();
    // What the driver left unread of an earlier statement is dropped first, as the driver itself
    // does before each statement.
    const auto drain = [connection] {
        while (PGresult *left = PQgetResult(connection))
            PQclear(left);
    };
    // libpq refuses to send while results of an earlier statement are pending.
    waitFor(drain);
    bool sent = false;
    // The last argument asks for binary results, so BYTEA comes without hex coding.
    waitFor([&] { sent = PQsendQueryParams(connection, text.constData(), int(data.size()), nullptr, data.data(),
                                           lengths.data(), formats.data(), 1) != 0; });
    if (!sent)
        return failed(nullptr);
    // One row at a time, so a document's parts never sit in memory together.
    if (row)
        PQsetSingleRowMode(connection);
    QSqlError error;
    const auto next = [&] {
        PGresult *result = nullptr;
        waitFor([&] { result = PQgetResult(connection); });
        return result;
    };
    // Goes on to the final null even after an error, or the connection would stay busy. The first
    // error is kept. It can come after rows were already handed out, so those do not prove that
    // the statement succeeded.
    while (PGresult *result = next()) {
        const ExecStatusType status = PQresultStatus(result);
        if (status == PGRES_SINGLE_TUPLE && !error.isValid() && row) {
            try {
                // The view points into the result and is valid only during this call; a null
                // column arrives as an empty one.
                row(QByteArrayView(PQgetvalue(result, 0, 0), PQgetlength(result, 0, 0)));
            } catch (...) {
                PQclear(result);
                try {
                    // The remaining rows are read off so that the connection can be used again. A
                    // failure in doing so is swallowed, because the exception from `row` is the
                    // one to report.
                    waitFor(drain);
                } catch (...) {
                }
                throw;
            }
        } else if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK && status != PGRES_SINGLE_TUPLE && !error.isValid()) {
            error = failed(result);
        }
        PQclear(result);
    }
    return error;
}

// The same lock as writeLockStatement takes, but it answers true or false at once instead of
// waiting.
QString tryWriteLockStatement(int application)
{
    return QStringLiteral("SELECT pg_try_advisory_xact_lock(%1)").arg(application);
}

// Moves each key generator past both the largest key present and the largest ever given. With a
// maximum of 40 and 57 given, the next key is 58, so a deleted record's key is not used again; an
// empty table with nothing given starts at 1.
QStringList resetKeyStatements(const QStringList &tables, const QMap<QString, qint64> &given)
{
    QStringList all;
    for (const QString &t : tables)
        all << QStringLiteral("SELECT setval(pg_get_serial_sequence('%1', 'id'), greatest(coalesce((SELECT max(id) FROM %1), 0), %2) + 1, false)")
                   .arg(t)
                   .arg(given.value(t, 0));
    return all;
}

// Fits the `given` map of resetKeyStatements: after setval to 58 with false it reads 57, and a
// generator not yet used reads 0.
QString givenKeyStatement(const QString &sequence)
{
    // A generator set to continue at n has given n - 1.
    return QStringLiteral("SELECT CASE WHEN is_called THEN last_value ELSE last_value - 1 END FROM %1").arg(sequence);
}

QString sequenceStatement()
{
    return QStringLiteral("SELECT pg_get_serial_sequence(:t, 'id')");
}

namespace {

// Runs one statement on a connection of its own, outside a transaction, as the server demands for
// creating and dropping databases. The address of a local variable makes the connection name
// unique among calls under way at once.
void onServer(const QString &maintenance, const QString &statement)
{
    const ServerAddress address = parse(maintenance);
    const QString connection = QStringLiteral("lantira-maintenance-%1").arg(quintptr(&address));
    {
        // The inner block ends the life of the handle and the query before the connection is
        // removed, which Qt requires.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection);
        try {
            connect(db, address);
            QSqlQuery q(db);
            if (!q.exec(statement))
                throw translate(address, q.lastError());
        } catch (...) {
            // Here the handle is still alive, so it is closed and replaced by an empty one before
            // the removal.
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(connection);
            throw;
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
}

// Adds no quotes but admits only names that need none, and throws otherwise. A database name
// cannot be bound as a parameter, so this check stands in front of putting it into the statement.
QString quotedName(const QString &name)
{
    static const QRegularExpression plain(QStringLiteral("^[a-z_][a-z0-9_]*$"));
    if (!plain.match(name).hasMatch())
        throw Error(QStringLiteral("Имя базы данных «%1» не подходит: только строчные латинские буквы, цифры и «_».").arg(name));
    return name;
}

} // namespace

void createDatabase(const QString &maintenance, const QString &name)
{
    // template0 is copied because it accepts an encoding other than its own, which template1 does
    // not.
    onServer(maintenance, QStringLiteral("CREATE DATABASE %1 ENCODING 'UTF8' TEMPLATE template0").arg(quotedName(name)));
}

void dropDatabase(const QString &maintenance, const QString &name)
{
    // A missing database is no error, and FORCE ends the sessions of others still in it. The
    // maintenance address must name a different database, as the server does not drop the one it
    // is connected to.
    onServer(maintenance, QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(quotedName(name)));
}

// Replaces the path alone; user, host, port and parameters stay, so one address can serve for
// several databases.
QString withDatabase(const QString &location, const QString &name)
{
    QUrl url(location);
    url.setPath(QLatin1Char('/') + name);
    return url.toString();
}

QString withUser(const QString &location, const QString &user)
{
    QUrl url(location);
    url.setUserName(user);
    return url.toString();
}

} // namespace lantira::postgres
