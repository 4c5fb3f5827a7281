#include "postgres.h"

#include "database.h"
#include "schema.h"

#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QUrl>
#include <QUrlQuery>

#include <libpq-fe.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include <pwd.h>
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
    a.database = url.path().mid(1);
    if (a.database.isEmpty())
        throw Error(QStringLiteral("В адресе базы данных на сервере не указано имя базы: "
                                   "postgresql://пользователь@сервер:порт/база."));
    static const QRegularExpression keyword(QStringLiteral("^[a-z_]+$"));
    for (const auto &[key, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded)) {
        if (!keyword.match(key).hasMatch() || key == QLatin1String("password"))
            throw Error(QStringLiteral("Параметр «%1» в адресе базы данных не допускается.").arg(key));
        // Values are quoted as libpq's connection strings expect.
        QString quoted = value;
        quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('\''), QLatin1String("\\'"));
        a.options << QStringLiteral("%1='%2'").arg(key, quoted);
    }
    return a;
}

void connect(QSqlDatabase &db, const ServerAddress &address)
{
    db.setHostName(address.host);
    db.setPort(address.port);
    db.setDatabaseName(address.database);
    if (!address.user.isEmpty())
        db.setUserName(address.user);
    QStringList options = address.options;
    options << QStringLiteral("connect_timeout=10") << QStringLiteral("application_name=lantira");
    db.setConnectOptions(options.join(QLatin1Char(';')));
    if (!db.open())
        throw translate(address, db.lastError());
}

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
    if (!handle.isValid() || (qstrcmp(handle.typeName(), "pg_conn*") != 0 && qstrcmp(handle.typeName(), "PGconn*") != 0))
        return nullptr;
    return *static_cast<PGconn *const *>(handle.constData());
}
} // namespace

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
    if (home.isEmpty())
        if (const passwd *entry = ::getpwuid(::geteuid()))
            home = QString::fromLocal8Bit(entry->pw_dir);
    return home + QStringLiteral("/.pgpass");
}

// The server asked for a password and libpq had none: told by why the password file gave none.
Error noPassword(const ServerAddress &address, const QString &detail)
{
    QString user = address.user;
    if (user.isEmpty())
        user = qEnvironmentVariable("PGUSER");
    if (user.isEmpty())
        if (const passwd *entry = ::getpwuid(::geteuid()))
            user = QString::fromLocal8Bit(entry->pw_name);
    const QString file = passwordFile();
    const QString line = QStringLiteral("%1:%2:%3:%4:ПАРОЛЬ").arg(address.host).arg(address.port).arg(address.database, user);
    const QString asked = QStringLiteral("Сервер базы данных %1 требует пароль пользователя «%2»").arg(address.label(), user);
    const QString where = QStringLiteral("Пароль берётся из файла, который называет переменная PGPASSFILE, иначе из ~/.pgpass");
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

Error translate(const ServerAddress &address, const QSqlError &error, bool lost)
{
    const QString state = error.nativeErrorCode();
    QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    const QString detail = QStringLiteral("PostgreSQL %1: %2").arg(state.isEmpty() ? QStringLiteral("-") : state, text.trimmed());
    const auto says = [&](const QString &message) { return Error(message, detail); };
    const auto matched = [&](const char *pattern) { return QRegularExpression(QString::fromLatin1(pattern)).match(text); };
    if (text.contains(QLatin1String("no password supplied")))
        return noPassword(address, detail);
    if (state == QLatin1String("28P01") || state == QLatin1String("28000")
        || text.contains(QLatin1String("password authentication failed")))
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
    if (state == QLatin1String("55P03") || state == QLatin1String("40P01") || state == QLatin1String("40001"))
        return says(QStringLiteral("База данных занята другой копией программы. Повторите действие позже."));
    // A rule kept in the database itself (a trigger) speaks its own words.
    if (state == QLatin1String("P0001")) {
        const QString own = text.section(QLatin1Char('\n'), 0, 0).remove(QRegularExpression(QStringLiteral("^ERROR:\\s*"))).remove(QRegularExpression(QStringLiteral("\\s*\\(P0001\\)$"))).trimmed();
        return says(QStringLiteral("База данных отклонила запись: %1. Ничего не записано.").arg(own));
    }
    if (state == QLatin1String("23514")) {
        // The server names a column's check "<table>_<column>_check"; column names hold "_" too.
        if (const auto m = matched("relation \"(\\w+)\" violates check constraint \"(\\w+)_check\""); m.hasMatch()) {
            const QString table = m.captured(1);
            for (const schema::Table &t : schema::tables()) {
                if (table != QLatin1String(t.name))
                    continue;
                for (const schema::Column &c : t.columns) {
                    if (c.width > 0 && m.captured(2) == table + QLatin1Char('_') + QLatin1String(c.name))
                        return says(schema::WiderThanColumn.arg(QLatin1String(c.name)).arg(c.width));
                }
            }
        }
        return says(QStringLiteral("Значение не подходит по правилам базы данных. Ничего не записано."));
    }
    if (state == QLatin1String("23502"))
        return says(QStringLiteral("Обязательное поле не заполнено. Ничего не записано."));
    if (state == QLatin1String("23505"))
        return says(QStringLiteral("Такое значение уже есть в базе данных. Ничего не записано."));
    if (state == QLatin1String("53100"))
        return says(QStringLiteral("На сервере базы данных %1 не хватает места на диске.").arg(address.label()));
    if (state == QLatin1String("42P01")) {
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

QString dialect(const QString &statement)
{
    static const QRegularExpression collate(QStringLiteral("\\bCOLLATE\\s+RU\\b"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression format(QStringLiteral("\\bFORMAT\\s*\\("), QRegularExpression::CaseInsensitiveOption);
    QString s = statement;
    s.replace(collate, QStringLiteral("COLLATE lantira_ru"));
    s.replace(format, QStringLiteral("lantira_format("));
    return s;
}

QString keyColumnType() { return QStringLiteral("BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY"); }
QString integerType() { return QStringLiteral("BIGINT"); }
QString dateTimeType() { return QStringLiteral("TIMESTAMP"); }
QString binaryType() { return QStringLiteral("BYTEA"); }

QStringList preludeStatements()
{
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

QString versionStatement(int version)
{
    return QStringLiteral("UPDATE lantira_schema SET version = %1").arg(version);
}

QString writeLockStatement(int application)
{
    return QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(application);
}

namespace {
const QString ChangesChannel = QStringLiteral("lantira_changes");
}

QString listenStatement()
{
    return QStringLiteral("LISTEN %1").arg(ChangesChannel);
}

QString notifyStatement()
{
    return QStringLiteral("NOTIFY %1").arg(ChangesChannel);
}

bool takeNotifications(QSqlDatabase &db, qint64 &fromOthers)
{
    // Read here rather than through the driver's signal, so they are counted without waiting
    // for the event loop.
    PGconn *connection = connectionOf(db);
    if (!connection || PQstatus(connection) != CONNECTION_OK || PQconsumeInput(connection) == 0)
        return false;
    const int self = PQbackendPID(connection);
    while (PGnotify *notice = PQnotifies(connection)) {
        if (notice->be_pid != self)
            ++fromOthers;
        PQfreemem(notice);
    }
    return true;
}

QSqlError execBinary(QSqlDatabase &db, const QString &statement, const QVariantList &values,
                     const std::function<void(QByteArrayView)> &row)
{
    PGconn *connection = connectionOf(db);
    if (!connection)
        return QSqlError(QStringLiteral("QPSQL"), QStringLiteral("no connection"), QSqlError::ConnectionError);
    const auto failed = [connection](PGresult *result) {
        const QString code = result ? QString::fromLatin1(PQresultErrorField(result, PG_DIAG_SQLSTATE)) : QString();
        const QString text = QString::fromUtf8(result ? PQresultErrorMessage(result) : PQerrorMessage(connection));
        return QSqlError(QStringLiteral("QPSQL"), text.trimmed(), QSqlError::StatementError, code);
    };
    QList<QByteArray> texts;
    std::vector<const char *> data;
    std::vector<int> lengths, formats;
    texts.reserve(values.size());
    for (const QVariant &v : values) {
        const bool binary = v.typeId() == QMetaType::QByteArray;
        texts << (binary ? v.toByteArray() : v.toString().toUtf8());
        data.push_back(v.isNull() ? nullptr : texts.last().constData());
        lengths.push_back(int(texts.last().size()));
        formats.push_back(binary ? 1 : 0);
    }
    const QByteArray text = statement.toUtf8();
    // What the driver left unread of an earlier statement is dropped first, as the driver itself
    // does before each statement.
    while (PGresult *left = PQgetResult(connection))
        PQclear(left);
    if (!PQsendQueryParams(connection, text.constData(), int(data.size()), nullptr, data.data(), lengths.data(),
                           formats.data(), 1))
        return failed(nullptr);
    // One row at a time, so a document's parts never sit in memory together.
    if (row)
        PQsetSingleRowMode(connection);
    QSqlError error;
    while (PGresult *result = PQgetResult(connection)) {
        const ExecStatusType status = PQresultStatus(result);
        if (status == PGRES_SINGLE_TUPLE && !error.isValid() && row) {
            try {
                row(QByteArrayView(PQgetvalue(result, 0, 0), PQgetlength(result, 0, 0)));
            } catch (...) {
                PQclear(result);
                while (PGresult *rest = PQgetResult(connection))
                    PQclear(rest);
                throw;
            }
        } else if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK && status != PGRES_SINGLE_TUPLE && !error.isValid()) {
            error = failed(result);
        }
        PQclear(result);
    }
    return error;
}

QString tryWriteLockStatement(int application)
{
    return QStringLiteral("SELECT pg_try_advisory_xact_lock(%1)").arg(application);
}

QStringList resetKeyStatements(const QStringList &tables, const QMap<QString, qint64> &given)
{
    QStringList all;
    for (const QString &t : tables)
        all << QStringLiteral("SELECT setval(pg_get_serial_sequence('%1', 'id'), greatest(coalesce((SELECT max(id) FROM %1), 0), %2) + 1, false)")
                   .arg(t)
                   .arg(given.value(t, 0));
    return all;
}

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

void onServer(const QString &maintenance, const QString &statement)
{
    const ServerAddress address = parse(maintenance);
    const QString connection = QStringLiteral("lantira-maintenance-%1").arg(quintptr(&address));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection);
        try {
            connect(db, address);
            QSqlQuery q(db);
            if (!q.exec(statement))
                throw translate(address, q.lastError());
        } catch (...) {
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(connection);
            throw;
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
}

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
    onServer(maintenance, QStringLiteral("CREATE DATABASE %1 ENCODING 'UTF8' TEMPLATE template0").arg(quotedName(name)));
}

void dropDatabase(const QString &maintenance, const QString &name)
{
    onServer(maintenance, QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(quotedName(name)));
}

QString withDatabase(const QString &location, const QString &name)
{
    QUrl url(location);
    url.setPath(QLatin1Char('/') + name);
    return url.toString();
}

} // namespace lantira::postgres
