/*
 * Builds a throw-away database for one test and fills it with rows through the program's own
 * schema, access and document code. The constructor chooses a file or a server database, creates
 * the schema over a short-lived connection, opens the connection the builders share and moves the
 * process into the folder; the destructor takes this apart. Builders return keys that later
 * builders take: section and supervisor come before an event, event and executor before a task,
 * task before a report. Document bytes are written after the row is inserted, because
 * documents::write needs its key.
 */
#include "workspace.h"

#include "data/access.h"
#include "data/people.h"

#include "data/documents.h"
#include "data/engineface.h"
#include "data/location.h"
#include "data/passwords.h"
#include "data/schema.h"

#include <QBuffer>
#include <QSettings>
#include <QSqlQuery>
#include <QCoreApplication>
#include <QRandomGenerator>
#include <QFile>

namespace lantira::test {

// An unset variable reads as an empty string, which selects the file database. The destructor
// reads it again, so the variable must keep its value while a workspace lives.
QString Workspace::testServer()
{
    return qEnvironmentVariable("LANTIRA_TEST_DATABASE");
}

// The initializer takes the current folder before anything can change it. If the body throws, the
// destructor does not run, so the change of folder comes last and a failure leaves the process
// where it was.
Workspace::Workspace() : m_previousDir(QDir::currentPath())
{
    if (!m_dir.isValid())
        throw Error(QStringLiteral("temporary folder"));
    if (const QString server = testServer(); !server.isEmpty()) {
        // Each workspace gets a database of its own on the test server.
        m_serverDatabase = QStringLiteral("lantira_test_%1_%2").arg(QCoreApplication::applicationPid()).arg(QRandomGenerator::global()->generate());
        // The address returned here already names the new database. The builders and the settings
        // file use it, while the destructor goes back to the server's address to drop the
        // database.
        m_location = EngineFace::forLocation(server)->createDatabase(m_serverDatabase);
        // The program finds it as a workstation does: through the settings file in its folder.
        QSettings settings(filePath(SettingsFileName), QSettings::IniFormat);
        settings.setValue(QStringLiteral("database/url"), m_location);
    } else {
        // m_serverDatabase stays empty on this path, which tells the destructor that there is
        // nothing to drop; the file goes with the temporary folder.
        m_location = filePath(QStringLiteral("res.dat"));
    }
    {
        // The inner block closes the creating connection before the lasting one is opened below.
        Database created(m_location, Database::OpenMode::CreateNew);
        schema::create(created);
    }
    m_db = std::make_unique<Database>(m_location);
    QDir::setCurrent(m_dir.path());
}

Workspace::~Workspace()
{
    // The process must leave the folder before m_dir removes it after this body; some systems
    // refuse to delete a current folder.
    QDir::setCurrent(m_previousDir);
    // The connection has to be closed before the drop, since PostgreSQL refuses to drop a database
    // that is in use.
    m_db.reset();
    if (!m_serverDatabase.isEmpty()) {
        // An exception leaving a destructor would end the whole test run, so a failed drop is
        // ignored.
        try {
            EngineFace::forLocation(testServer())->dropDatabase(m_serverDatabase);
        } catch (...) {
        }
    }
}

qint64 Workspace::addSection(const QString &name)
{
    return m_db->insertedKey(m_db->exec(QStringLiteral("INSERT INTO S_razdel (tip_name) VALUES (:n)"), {{QStringLiteral("n"), name}}))
        .toLongLong();
}

qint64 Workspace::addDocType(const QString &name)
{
    return m_db->insertedKey(m_db->exec(QStringLiteral("INSERT INTO s_file_opis (file_opis) VALUES (:n)"), {{QStringLiteral("n"), name}}))
        .toLongLong();
}

// The password is used twice: hashed for the pass column and as plain text for
// access::personAdded. A null or empty password is not hashed. The row and the work of personAdded
// share one transaction, so the key is returned after both are committed.
qint64 Workspace::addUser(const QString &fio, const QVariant &pror, const QVariant &mon, const QVariant &password)
{
    QVariant pass = password;
    if (!password.isNull() && !password.toString().isEmpty())
        pass = passwords::hash(password.toString());
    Transaction tx(*m_db);
    const qint64 id = m_db->insertedKey(m_db
        ->exec(QStringLiteral("INSERT INTO users (fio, mon, pror, pass) VALUES (:f, :m, :p, :s)"),
               {{QStringLiteral("f"), fio}, {QStringLiteral("m"), mon}, {QStringLiteral("p"), pror},
                {QStringLiteral("s"), m_db->engine().keepsPasswordHashes() ? pass : QVariant()}}))
        .toLongLong();
    // On a server the person signs in with a role of their own, as `user add` makes it.
    access::personAdded(*m_db, id, people::isSupervisor(pror), !mon.isNull() && mon.toInt() == int(people::Login::Allowed),
                        password.toString());
    tx.commit();
    return id;
}

qint64 Workspace::addEvent(qint64 section, const QString &name, qint64 supervisor, const QString &planIso,
                           const QVariant &doneText, const QVariant &url, const QByteArray &order,
                           const QVariant &orderName)
{
    const qint64 id = m_db->insertedKey(m_db
                          ->exec(QStringLiteral("INSERT INTO proekti (id_tip, name, dat_isp_plan, url, id_prorektor, "
                                                "dat, prikaz_file, dat_isp_fact) VALUES (:t, :n, :d, :u, :s, '01.01.2026', :f, :x)"),
                                 {{QStringLiteral("t"), section},
                                  {QStringLiteral("n"), name},
                                  {QStringLiteral("d"), planIso},
                                  {QStringLiteral("u"), url},
                                  {QStringLiteral("s"), supervisor},
                                  {QStringLiteral("f"), orderName},
                                  {QStringLiteral("x"), doneText}}))
                          .toLongLong();
    // The default argument is a null array and stores no document, while an empty but non-null
    // array is written. The file name is bound separately, so a row can have a name without bytes.
    if (!order.isNull())
        documents::write(*m_db, DocumentSlot::EventOrder, id, order);
    return id;
}

SectionPeople Workspace::addSectionPeople(const QString &supervisor, const QStringList &executors,
                                          const QString &section)
{
    SectionPeople made;
    made.boss = addUser(supervisor, 1);
    for (const QString &executor : executors)
        made.executors << addUser(executor);
    made.section = addSection(section);
    return made;
}

qint64 Workspace::addTask(qint64 event, qint64 user, const QString &task, const QString &deadline)
{
    return m_db->insertedKey(m_db
        ->exec(QStringLiteral("INSERT INTO ispolniteli (id_proekti, id_users, opis, dat) VALUES (:e, :u, :o, :d)"),
               {{QStringLiteral("e"), event}, {QStringLiteral("u"), user}, {QStringLiteral("o"), task}, {QStringLiteral("d"), deadline}}))
        .toLongLong();
}

qint64 Workspace::addReport(qint64 task, qint64 user, const QVariant &good, const QVariant &ver, const QByteArray &file,
                            const QVariant &fileName, qint64 docType, const QString &date, const QString &description)
{
    const qint64 id = m_db->insertedKey(m_db
                          ->exec(QStringLiteral("INSERT INTO otcet (id_ispoln, id_users, dat, id_file_opis, opis, "
                                                "file_name, ver, good) VALUES (:t, :u, :d, :k, :o, :f, :v, :g)"),
                                 {{QStringLiteral("t"), task},
                                  {QStringLiteral("u"), user},
                                  {QStringLiteral("d"), date},
                                  {QStringLiteral("k"), docType},
                                  {QStringLiteral("o"), description},
                                  {QStringLiteral("f"), fileName},
                                  {QStringLiteral("v"), ver},
                                  {QStringLiteral("g"), good}}))
                          .toLongLong();
    // Unlike addEvent, this writes the document even when `file` is the default null array.
    documents::write(*m_db, DocumentSlot::ReportFile, id, file);
    return id;
}

QByteArray Workspace::readDocument(DocumentSlot slot, qint64 rowId)
{
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    documents::read(*m_db, slot, rowId, out);
    return out.data();
}

// Values come in the statement's own order, so a stable result needs an ORDER BY. A NULL gives an
// empty place: 1, NULL, 3 become "1,,3". No rows and one empty value both give an empty string.
QString Workspace::joined(const QString &statement, const QVariantMap &params)
{
    QStringList values;
    QSqlQuery q = m_db->exec(statement, params);
    while (q.next())
        values << q.value(0).toString();
    return values.join(QLatin1Char(','));
}

// The trigger's name and table must match those in acceptTasks, which removes it by them.
void Workspace::refuseTasks(const QString &task, const QString &message)
{
    for (const QString &statement : m_db->engine().refusingTrigger(QStringLiteral("refuse"), QStringLiteral("ispolniteli"),
                                                                   QStringLiteral("opis"), task, message))
        m_db->exec(statement);
}

void Workspace::acceptTasks()
{
    for (const QString &statement : m_db->engine().droppingTrigger(QStringLiteral("refuse"), QStringLiteral("ispolniteli")))
        m_db->exec(statement);
}

// Opening for writing empties an existing file, so a second call with the same name replaces it. A
// failed write returns -1 and a short one a smaller count; both differ from the size and throw.
QString Workspace::writeFile(const QString &name, const QByteArray &bytes) const
{
    const QString p = filePath(name);
    QFile f(p);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        throw Error(QStringLiteral("cannot write %1").arg(p));
    return p;
}

// Throws when the file cannot be opened, so a missing file is not mistaken for an empty one.
QByteArray Workspace::readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("cannot read %1").arg(path));
    return f.readAll();
}

bool signsIn(const QString &location, qint64 person, const QString &password)
{
    Database db(location);
    return access::signIn(db, person, password);
}

} // namespace lantira::test
