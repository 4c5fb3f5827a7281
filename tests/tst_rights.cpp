// Rights on a server database, as the server itself enforces them: what each person's own role,
// and the role the workstations keep for the login list, may do with plain SQL, as anybody with
// psql and the workstation's credentials would try it.
#include "admin/copy.h"
#include "data/access.h"
#include "data/database.h"
#include "data/assignments.h"
#include "data/documents.h"
#include "data/events.h"
#include "data/reports.h"
#include "data/reportstatus.h"
#include "support/admintool.h"
#include "support/workspace.h"

#include "data/engineface.h"
#include "data/schema.h"

#include <QBuffer>
#include <QDir>
#include <QScopeGuard>
#include <QSqlError>
#include <QTemporaryDir>
#include <QSqlQuery>
#include <QTest>

using namespace lantira;
using test::Workspace;

namespace {

// The capital letter, blanks and Cyrillic matter: a password that was trimmed, cut at a space or
// encoded differently on the way to the server would fail the sign-in, and signingIn changes just
// the case of its first letter.
const QString Password = QStringLiteral("Пароль с пробелами 1");

// Everything a row of the table needs; keys filled in by the fixture.
struct Scene
{
    // Declared before the keys and filled through its own connection, which sets the scene and
    // later looks at the results without the limits that a signed-in person meets.
    Workspace ws;
    qint64 section = 0, boss = 0, otherBoss = 0, me = 0, colleague = 0, gone = 0;
    qint64 event = 0, otherEvent = 0, doneEvent = 0;
    qint64 myTask = 0, colleagueTask = 0, otherEventTask = 0, doneTask = 0;
    qint64 waitingReport = 0, rejectedReport = 0;
    // A task without reports, one with an accepted report, and an event in the bin with a task.
    qint64 freeTask = 0, acceptedTask = 0, binnedEvent = 0, binnedTask = 0;

    // Builds the scene from the top down, because each level needs the keys of the one above:
    // people, events, tasks, reports. The counts in signingIn and the expected texts below depend
    // on exactly these rows, so an added person or report may change them.
    Scene()
    {
        section = ws.addSection(QStringLiteral("Наука"));
        // The two numbers are the supervisor flag and the permission to log in, pror and mon in
        // the users table.
        boss = ws.addUser(QStringLiteral("Руководитель"), 1, 1, Password);
        otherBoss = ws.addUser(QStringLiteral("Другой руководитель"), 1, 1, Password);
        me = ws.addUser(QStringLiteral("Исполнитель"), 0, 1, Password);
        colleague = ws.addUser(QStringLiteral("Коллега"), 0, 1, Password);
        // Has a password but no permission to log in, the reverse of the next person. The login
        // list leaves out both.
        gone = ws.addUser(QStringLiteral("Уволенный"), 0, 0, Password);
        // Allowed to log in, but without a password the server never lets them: not on the login list.
        ws.addUser(QStringLiteral("Без пароля"), 0, 1);
        event = ws.addEvent(section, QStringLiteral("Своё"), boss);
        otherEvent = ws.addEvent(section, QStringLiteral("Чужое"), otherBoss);
        doneEvent = ws.addEvent(section, QStringLiteral("Выполненное"), boss, QStringLiteral("2026-03-01 00:00:00"),
                                QStringLiteral("01.03.2026"));
        myTask = ws.addTask(event, me, QStringLiteral("Моя задача"));
        colleagueTask = ws.addTask(event, colleague, QStringLiteral("Задача коллеги"));
        otherEventTask = ws.addTask(otherEvent, me, QStringLiteral("Задача по чужому"));
        doneTask = ws.addTask(doneEvent, me, QStringLiteral("Задача по выполненному"));
        // Version 1 without a verdict: it blocks a second version of myTask, may not be deleted by
        // itself, and keeps the task from being given to another person.
        waitingReport = ws.addReport(myTask, me, int(ReportStatus::New), 1, QByteArray("pdf"));
        // A rejected version 1 leaves the colleague free to attach version 2, which the allowed
        // case of the attach rows needs.
        rejectedReport = ws.addReport(colleagueTask, colleague, int(ReportStatus::Rejected), 1, QByteArray("pdf"));
        // Gives the executor a second report in all, under another supervisor's event; signingIn
        // expects to count these two.
        ws.addReport(otherEventTask, me, int(ReportStatus::Accepted));
        freeTask = ws.addTask(event, colleague, QStringLiteral("Свободная задача"));
        acceptedTask = ws.addTask(event, colleague, QStringLiteral("Принятая задача"));
        ws.addReport(acceptedTask, colleague, int(ReportStatus::Accepted));
        binnedEvent = ws.addEvent(section, QStringLiteral("В корзине"), boss);
        binnedTask = ws.addTask(binnedEvent, me, QStringLiteral("Задача в корзине"));
        // The task goes in before the event is moved, since an event in the bin is expected to
        // take no new tasks. The call also writes the bin row that the restore and erase cases act
        // on.
        events::remove(ws.db(), binnedEvent, boss);
        // A row of the journal, as the supervisor's judgement leaves it.
        reports::setStatus(ws.db(), rejectedReport, ReportStatus::Rejected, boss, QStringLiteral("Нет подписи"));
        // Without a password the directory role could not connect, and signedIn would stop the run
        // for the login-list cases.
        access::setDirectoryPassword(ws.db(), Password);
    }

    // Who tries, by the name the table uses.
    qint64 person(const QString &who) const
    {
        if (who == QStringLiteral("директория"))
            return 0;
        if (who == QStringLiteral("исполнитель"))
            return me;
        if (who == QStringLiteral("коллега"))
            return colleague;
        if (who == QStringLiteral("руководитель"))
            return boss;
        return otherBoss;
    }

    // Every row of every table, for "nothing changed".
    QString everything()
    {
        // Rows are cast to text and sorted before hashing, so the result depends on their contents
        // and not on the order the server reads them in. The count of tables is there to notice a
        // table created or dropped. A table left out of this list would change unnoticed.
        return ws.joined(QStringLiteral(
            "SELECT md5(string_agg(r, '|' ORDER BY r)) FROM (SELECT users::text AS r FROM users UNION ALL "
            "SELECT proekti::text FROM proekti UNION ALL SELECT ispolniteli::text FROM ispolniteli UNION ALL "
            "SELECT otcet::text FROM otcet UNION ALL SELECT otcet_file1::text FROM otcet_file1 UNION ALL "
            "SELECT lantira_journal::text FROM lantira_journal UNION ALL SELECT lantira_seen::text FROM lantira_seen UNION ALL "
            "SELECT lantira_reminded::text FROM lantira_reminded UNION ALL SELECT lantira_bin::text FROM lantira_bin UNION ALL SELECT lantira_settings::text FROM lantira_settings UNION ALL "
            "SELECT proekti_prikaz::text FROM proekti_prikaz UNION ALL SELECT lantira_journal_prikaz::text FROM lantira_journal_prikaz UNION ALL "
            "SELECT count(*)::text FROM pg_tables WHERE schemaname = current_schema()) AS rows"));
    }

    // Puts real keys in place of the $names. The replacement is plain text, which is enough as the
    // values are integers; $me becomes whoever is trying, so one row of the table serves for each
    // person.
    QString statement(QString sql, qint64 who) const
    {
        // Names are replaced in this order, so a name that begins with another must come first:
        // with $colleague ahead, $colleagueTask would turn into something like "4Task".
        const struct
        {
            const char *name;
            qint64 key;
        } keys[] = {{"$me", who},
                    {"$colleagueTask", colleagueTask},
                    {"$colleague", colleague},
                    {"$myTask", myTask},
                    {"$doneTask", doneTask},
                    {"$waitingReport", waitingReport},
                    {"$rejectedReport", rejectedReport},
                    {"$otherEvent", otherEvent},
                    {"$otherBoss", otherBoss},
                    {"$doneEvent", doneEvent},
                    {"$freeTask", freeTask},
                    {"$acceptedTask", acceptedTask},
                    {"$binnedEvent", binnedEvent},
                    {"$binnedTask", binnedTask},
                    {"$event", event}};
        for (const auto &k : keys)
            sql.replace(QLatin1String(k.name), QString::number(k.key));
        return sql;
    }
};

// Connects as `who`: the directory role, or the person's own role, with what a workstation holds.
std::unique_ptr<Database> signedIn(Scene &scene, const QString &who)
{
    auto db = std::make_unique<Database>(scene.ws.databasePath());
    const qint64 person = scene.person(who);
    const bool in = person == 0 ? db->signInAs(access::directoryRole(*db), Password)
                                : access::signIn(*db, person, Password);
    // QVERIFY returns without a value and cannot be used in a function that returns a pointer.
    // Going on without a sign-in would also make refusals look right for the wrong reason, so the
    // run stops here.
    if (!in)
        qFatal("sign-in refused");
    return db;
}

// Whether the statement did what it says: ran, and read or changed at least one row.
bool succeeds(QSqlQuery &q, const QString &sql)
{
    if (!q.exec(sql))
        return false;
    if (q.isSelect())
        return q.next();
    // CREATE and DROP affect no rows even when they work, so for them a clean run is the success.
    return q.numRowsAffected() > 0 || sql.startsWith(QLatin1String("CREATE")) || sql.startsWith(QLatin1String("DROP"));
}

} // namespace

// Each test builds its own Scene or Workspace, and the last two also a database of their own, so
// they share nothing but the server. The functions ending in _data supply the rows for the
// function of the same name.
class RightsTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs before the other tests; a skip here skips the whole class, so none of them needs to ask
    // again whether there is a server.
    void initTestCase()
    {
        if (!Workspace::onServer())
            QSKIP("Rights are the server's on a server database; a file keeps its people in its own table.");
    }

    // Each row is one statement and the people who may run it. It is tried as all five, so a row
    // checks both that the right is given and that nobody else has it.
    void plainSqlMeetsEachRolesRights_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("allowed"); // who may; everyone else is refused
        // The names are keys that person() understands, parted by commas without blanks, since the
        // test splits the text and compares the pieces exactly.
        const QString everyone = QStringLiteral("директория,исполнитель,коллега,руководитель,другой");
        QTest::newRow("login list") << QStringLiteral("SELECT id, fio FROM users WHERE mon = 1") << everyone;
        // Reading this column is refused even to supervisors. An empty list splits into one empty
        // string, which equals nobody's name, so refusal is expected for each of the five.
        QTest::newRow("read the hashes") << QStringLiteral("SELECT pass FROM users") << QString();
        // Executors see their own tasks, while both supervisors see the task although the event
        // belongs to just one of them. Reading is wide for supervisors and changing is narrow.
        QTest::newRow("read another's tasks")
            << QStringLiteral("SELECT id FROM ispolniteli WHERE id = $colleagueTask") << QStringLiteral("коллега,руководитель,другой");
        QTest::newRow("read another's reports")
            << QStringLiteral("SELECT id FROM otcet WHERE id = $rejectedReport") << QStringLiteral("коллега,руководитель,другой");
        // Each person gives their own key as the author and the correct next number, 2, so what
        // sets them apart is whose task it is. Supervisors are refused as well.
        QTest::newRow("attach to another's task")
            << QStringLiteral("INSERT INTO otcet (id_ispoln, id_users, dat, id_file_opis, opis, file_name, ver) "
                              "VALUES ($colleagueTask, $me, '01.04.2026', 1, 'x', 'x.pdf', 2)")
            << QStringLiteral("коллега");
        // Here the task does belong to the executor and 1 is its right first number; the finished
        // event alone makes the difference.
        QTest::newRow("attach to a done event")
            << QStringLiteral("INSERT INTO otcet (id_ispoln, id_users, dat, id_file_opis, opis, file_name, ver) "
                              "VALUES ($doneTask, $me, '01.04.2026', 1, 'x', 'x.pdf', 1)")
            << QString();
        QTest::newRow("second version while the first waits")
            << QStringLiteral("INSERT INTO otcet (id_ispoln, id_users, dat, id_file_opis, opis, file_name, ver) "
                              "VALUES ($myTask, $me, '01.04.2026', 1, 'x', 'x.pdf', 2)")
            << QString();
        // The same statement as the permitted attach with a status added: the colleague may send
        // version 2 but may not accept it at the same time.
        QTest::newRow("a new version already accepted")
            << QStringLiteral("INSERT INTO otcet (id_ispoln, id_users, dat, id_file_opis, opis, file_name, ver, good) "
                              "VALUES ($colleagueTask, $me, '01.04.2026', 1, 'x', 'x.pdf', 2, 1)")
            << QString();
        // The event's own supervisor only. The other one, who can read this report, is refused.
        QTest::newRow("accept a report") << QStringLiteral("UPDATE otcet SET good = 1 WHERE id = $waitingReport")
                                         << QStringLiteral("руководитель");
        QTest::newRow("change a report's text") << QStringLiteral("UPDATE otcet SET opis = 'x' WHERE id = $waitingReport")
                                                << QString();
        QTest::newRow("become a supervisor") << QStringLiteral("UPDATE users SET pror = 1 WHERE id = $me") << QString();
        // Even the event's own supervisor has to go through the bin; the next row shows the same
        // statement allowed once the event is there.
        QTest::newRow("delete an event outside the bin") << QStringLiteral("DELETE FROM proekti WHERE id = $event") << QString();
        QTest::newRow("erase an event in the bin") << QStringLiteral("DELETE FROM proekti WHERE id = $binnedEvent")
                                                   << QStringLiteral("руководитель");
        // Here the event is the other supervisor's, so the right person is "другой". Using someone
        // else's event in some rows shows that the right follows the event and is not tied to one
        // account.
        QTest::newRow("move an event to the bin")
            << QStringLiteral("INSERT INTO lantira_bin (id_proekti, dat, id_users) VALUES ($otherEvent, 'x', $me)")
            << QStringLiteral("другой");
        QTest::newRow("restore an event from the bin") << QStringLiteral("DELETE FROM lantira_bin WHERE id_proekti = $binnedEvent")
                                                       << QStringLiteral("руководитель");
        QTest::newRow("read the bin") << QStringLiteral("SELECT id FROM lantira_bin")
                                      << QStringLiteral("исполнитель,коллега,руководитель,другой");
        // Refused to its own supervisor too: an event in the bin is frozen until it is restored,
        // as are its tasks in the two rows after this.
        QTest::newRow("rename an event in the bin") << QStringLiteral("UPDATE proekti SET name = 'x' WHERE id = $binnedEvent")
                                                    << QString();
        QTest::newRow("add a task to an event in the bin")
            << QStringLiteral("INSERT INTO ispolniteli (id_proekti, id_users, opis, dat) VALUES ($binnedEvent, $me, 'x', '01.05.2026')")
            << QString();
        QTest::newRow("change a task of an event in the bin") << QStringLiteral("UPDATE ispolniteli SET opis = 'x' WHERE id = $binnedTask")
                                                              << QString();
        QTest::newRow("change the bin's period") << QStringLiteral("INSERT INTO lantira_settings (name, value) VALUES ('bin_days', '1')")
                                                 << QString();
        QTest::newRow("replace one's order") << QStringLiteral("UPDATE proekti SET prikaz_file = 'x.pdf' WHERE id = $event")
                                             << QStringLiteral("руководитель");
        // Parts of an order may be written only along with a change of the order on the event; the
        // row before shows that change. Otherwise bytes could be added to a stored document
        // without a trace in the journal.
        QTest::newRow("add to an order without replacing it")
            << QStringLiteral("INSERT INTO proekti_prikaz (owner, part, bytes) VALUES ($event, 9, 'x')") << QString();
        QTest::newRow("write a kept order") << QStringLiteral("INSERT INTO lantira_journal_prikaz (owner, part, bytes) VALUES (1, 0, 'x')")
                                            << QString();
        QTest::newRow("change a task's text and deadline")
            << QStringLiteral("UPDATE ispolniteli SET opis = 'x', dat = '01.09.2026' WHERE id = $myTask") << QStringLiteral("руководитель");
        // The task has no reports, so it may change hands. The next row tries the same on a task
        // with a waiting report and expects a refusal for the supervisor as well.
        QTest::newRow("give a task without reports to another")
            << QStringLiteral("UPDATE ispolniteli SET id_users = $me WHERE id = $freeTask") << QStringLiteral("руководитель");
        QTest::newRow("give a task with reports to another")
            << QStringLiteral("UPDATE ispolniteli SET id_users = $colleague WHERE id = $myTask") << QString();
        QTest::newRow("change a task of a done event") << QStringLiteral("UPDATE ispolniteli SET opis = 'x' WHERE id = $doneTask")
                                                       << QString();
        // A column the supervisor may not change, though the text, deadline and executor of the
        // same task are open to them.
        QTest::newRow("move a task to another event")
            << QStringLiteral("UPDATE ispolniteli SET id_proekti = $otherEvent WHERE id = $freeTask") << QString();
        // A waiting report does not stop the removal; an accepted one does, as the next row shows.
        QTest::newRow("remove a task without an accepted report") << QStringLiteral("DELETE FROM ispolniteli WHERE id = $myTask")
                                                                  << QStringLiteral("руководитель");
        QTest::newRow("remove a task with an accepted report") << QStringLiteral("DELETE FROM ispolniteli WHERE id = $acceptedTask")
                                                               << QString();
        QTest::newRow("delete a waiting report") << QStringLiteral("DELETE FROM otcet WHERE id = $waitingReport") << QString();
        QTest::newRow("delete a rejected report") << QStringLiteral("DELETE FROM otcet WHERE id = $rejectedReport")
                                                  << QStringLiteral("руководитель");
        QTest::newRow("add a task to an event") << QStringLiteral("INSERT INTO ispolniteli (id_proekti, id_users, opis, dat) "
                                                                  "VALUES ($otherEvent, $colleague, 'x', '01.05.2026')")
                                                << QStringLiteral("другой");
        QTest::newRow("mark an event done")
            << QStringLiteral("UPDATE proekti SET dat_isp_fact = '01.04.2026' WHERE id = $otherEvent") << QStringLiteral("другой");
        QTest::newRow("rename one's own event") << QStringLiteral("UPDATE proekti SET name = 'x' WHERE id = $event")
                                                << QStringLiteral("руководитель");
        // The right is checked on the event as it was: the supervisor may give it away although it
        // is no longer theirs afterwards.
        QTest::newRow("hand one's event to another supervisor")
            << QStringLiteral("UPDATE proekti SET id_prorektor = $otherBoss WHERE id = $event") << QStringLiteral("руководитель");
        QTest::newRow("rename a done event") << QStringLiteral("UPDATE proekti SET name = 'x' WHERE id = $doneEvent") << QString();
        // The name of the same event may be changed and its creation date may not, so the right
        // goes column by column.
        QTest::newRow("change an event's creation date") << QStringLiteral("UPDATE proekti SET dat = 'x' WHERE id = $event")
                                                         << QString();
        // A stored document is fixed once attached. Parts may not be changed or deleted by
        // themselves, not even by the author or the supervisor; they go when the report is
        // deleted.
        QTest::newRow("change a document part")
            << QStringLiteral("UPDATE otcet_file1 SET bytes = 'x' WHERE owner = $waitingReport") << QString();
        QTest::newRow("delete a document part") << QStringLiteral("DELETE FROM otcet_file1 WHERE owner = $waitingReport")
                                                << QString();
        QTest::newRow("create a table") << QStringLiteral("CREATE TABLE probe (x INTEGER)") << QString();
        QTest::newRow("drop a table") << QStringLiteral("DROP TABLE otcet") << QString();
        QTest::newRow("add a person") << QStringLiteral("INSERT INTO users (fio, mon, pror) VALUES ('x', 1, 1)") << QString();
        QTest::newRow("read the journal of another's task")
            << QStringLiteral("SELECT id FROM lantira_journal WHERE id_otcet = $rejectedReport")
            << QStringLiteral("коллега,руководитель,другой");
        // No role may write the journal by hand, and the two rows below refuse changing and
        // deleting too. Its rows come from the triggers that follow a judgement or an edit.
        QTest::newRow("write the journal")
            << QStringLiteral("INSERT INTO lantira_journal (action, id_proekti, id_otcet, good_after, note) "
                              "VALUES (1, $event, $waitingReport, 1, 'x')")
            << QString();
        QTest::newRow("change the journal") << QStringLiteral("UPDATE lantira_journal SET note = 'x'") << QString();
        QTest::newRow("delete the journal") << QStringLiteral("DELETE FROM lantira_journal") << QString();
        // The supervisor may accept this very report with the same kind of UPDATE, so the refusal
        // is due to the missing reason.
        QTest::newRow("reject without a reason") << QStringLiteral("UPDATE otcet SET good = 2 WHERE id = $waitingReport")
                                                 << QString();
        // A person may keep a mark under their own key only. The directory role, for which $me is
        // 0, is left out; in the next row only the colleague's own key fits.
        QTest::newRow("keep one's own mark of what was told")
            << QStringLiteral("INSERT INTO lantira_seen (person, tasks, journal, reports) VALUES ($me, 1, 1, 1)")
            << QStringLiteral("исполнитель,коллега,руководитель,другой");
        QTest::newRow("move another's mark")
            << QStringLiteral("INSERT INTO lantira_seen (person, tasks, journal, reports) VALUES ($colleague, 1, 1, 1)")
            << QStringLiteral("коллега");
        QTest::newRow("keep one's own mark of a reminder")
            << QStringLiteral("INSERT INTO lantira_reminded (person, task, kind) VALUES ($me, $myTask, 5)")
            << QStringLiteral("исполнитель,коллега,руководитель,другой");
        QTest::newRow("mark another's reminder")
            << QStringLiteral("INSERT INTO lantira_reminded (person, task, kind) VALUES ($colleague, $myTask, 5)")
            << QStringLiteral("коллега");
        QTest::newRow("give oneself another role")
            << QStringLiteral("GRANT pg_read_all_data TO CURRENT_USER") << QString();
    }

    // One scene serves five trials in turn, so each must leave it as it was: an allowed statement
    // is rolled back, and a refused one must have changed nothing.
    void plainSqlMeetsEachRolesRights()
    {
        QFETCH(QString, sql);
        QFETCH(QString, allowed);
        Scene scene;
        for (const QString &who : QStringLiteral("директория,исполнитель,коллега,руководитель,другой").split(QLatin1Char(','))) {
            const bool expected = allowed.split(QLatin1Char(',')).contains(who);
            const std::unique_ptr<Database> db = signedIn(scene, who);
            const QString statement = scene.statement(sql, scene.person(who));
            const QString before = scene.everything();
            // Only an expected success gets a transaction round it. A statement expected to be
            // refused runs without one, so if the server took it the change would be committed and
            // the comparison at the end of the loop would show it.
            QSqlQuery q(db->sql());
            // What may be done is undone again, so that every row starts from the same scene.
            if (expected)
                QVERIFY(q.exec(QStringLiteral("BEGIN")));
            const bool done = succeeds(q, statement);
            // Read from the query that ran the statement. ROLLBACK goes through another query
            // object, so the text kept here for the message is the statement's own error.
            const QString error = q.lastError().text();
            if (expected)
                QVERIFY(QSqlQuery(db->sql()).exec(QStringLiteral("ROLLBACK")));
            // The message says what did happen, hence the reversed choice: if success was expected
            // and missing, the person was refused. It ends with current_user, to show a sign-in
            // that landed on the wrong role.
            QVERIFY2(done == expected, qPrintable(QStringLiteral("%1 (%5): %2 %3 (%4)")
                                                      .arg(who, expected ? QStringLiteral("refused") : QStringLiteral("allowed"),
                                                           statement, error,
                                                           db->scalar(QStringLiteral("SELECT current_user")).toString())));
            // Read through the scene's own connection, not the person's, so rows hidden from that
            // person are compared as well.
            QCOMPARE(scene.everything(), before);
        }
    }

    // A client that bypasses the program meets the program's own refusals, word for word.
    void serverRefusesInTheProgramsWords_data()
    {
        QTest::addColumn<QString>("who");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("message");
        // The inserts name just the key columns, which is enough here, as the refusal is expected
        // to come from the rule and not from an empty column.
        QTest::newRow("done event") << QStringLiteral("исполнитель")
                                    << QStringLiteral("INSERT INTO otcet (id_ispoln, id_users, ver) VALUES ($doneTask, $me, 1)")
                                    << events::DoneRefusal;
        QTest::newRow("newest waits") << QStringLiteral("исполнитель")
                                      << QStringLiteral("INSERT INTO otcet (id_ispoln, id_users, ver) VALUES ($myTask, $me, 2)")
                                      << reports::NewestAwaitsReview;
        // The task has a rejected version 1, so 2 is the only right number; the message must name
        // it and not the 5 that was offered.
        QTest::newRow("wrong number") << QStringLiteral("коллега")
                                      << QStringLiteral("INSERT INTO otcet (id_ispoln, id_users, ver) VALUES ($colleagueTask, $me, 5)")
                                      << reports::WrongVersion.arg(2);
        QTest::newRow("delete unjudged") << QStringLiteral("руководитель")
                                         << QStringLiteral("DELETE FROM otcet WHERE id = $waitingReport") << reports::DeleteRefusal;
        QTest::newRow("rejection without a reason")
            << QStringLiteral("руководитель") << QStringLiteral("UPDATE otcet SET good = 2 WHERE id = $waitingReport")
            << reports::ReasonRequired;
        QTest::newRow("unknown status") << QStringLiteral("руководитель")
                                        << QStringLiteral("UPDATE otcet SET good = 7 WHERE id = $waitingReport") << reports::BadStatus;
        // The argument is how many reports stand in the way: myTask has one, the waiting report.
        QTest::newRow("a task with reports given to another")
            << QStringLiteral("руководитель") << QStringLiteral("UPDATE ispolniteli SET id_users = $colleague WHERE id = $myTask")
            << assignments::ReassignHasReports.arg(1);
        QTest::newRow("a task with an accepted report removed")
            << QStringLiteral("руководитель") << QStringLiteral("DELETE FROM ispolniteli WHERE id = $acceptedTask")
            << assignments::AcceptedBlocksRemoval;
        QTest::newRow("a task of a done event removed") << QStringLiteral("руководитель")
                                                        << QStringLiteral("DELETE FROM ispolniteli WHERE id = $doneTask")
                                                        << events::DoneRefusal;
        // An event in the bin is described as gone and not as done, although it is refused in the
        // same way as a finished one.
        QTest::newRow("a task of an event in the bin removed")
            << QStringLiteral("руководитель") << QStringLiteral("DELETE FROM ispolniteli WHERE id = $binnedTask") << events::Gone;
    }

    void serverRefusesInTheProgramsWords()
    {
        QFETCH(QString, who);
        QFETCH(QString, sql);
        QFETCH(QString, message);
        Scene scene;
        const std::unique_ptr<Database> db = signedIn(scene, who);
        try {
            // The statement goes through Database and not a bare QSqlQuery, because it is
            // Database::exec that turns the server's error into a Refused. An exception of another
            // type is not caught and fails the test, so a raw database error does not pass for a
            // refusal.
            db->exec(scene.statement(sql, scene.person(who)));
            QFAIL("the server took it");
        } catch (const Refused &e) {
            QCOMPARE(e.message(), message);
        }
    }

    // The data layer's own flows work under the person's role: attach, judge, further version, done.
    void theRoadOfOneReportUnderPeoplesOwnRoles()
    {
        // Catches Error to add its detail to the failure; a bare exception would end the test
        // without saying what the server objected to.
        try {
            road();
        } catch (const Error &e) {
            QFAIL(qPrintable(e.message() + QLatin1Char(' ') + e.detail()));
        }
    }

    // Walks one report through its life, signing in anew for each person. The blocks close a
    // connection before the next person opens theirs, so each step relies on what the one before
    // committed. Steps cannot be swapped: version 2 needs version 1 rejected, and nothing can be
    // attached once the event is done.
    void road()
    {
        Scene scene;
        const QString file = scene.ws.writeFile(QStringLiteral("отчёт.pdf"), QByteArray(3 * 1024 * 1024, 'r'));
        {
            // A supervisor adds an event for another supervisor, with its order and a task.
            const std::unique_ptr<Database> boss = signedIn(scene, QStringLiteral("руководитель"));
            const events::NewEvent e{scene.section, QStringLiteral("Новое"), QStringLiteral("01.06.2027"),
                                     QStringLiteral("https://example.org/"), scene.otherBoss,
                                     scene.ws.writeFile(QStringLiteral("приказ.pdf"), QByteArray(1536 * 1024, 'o'))};
            // The event belongs to the other supervisor from the start, yet its order and task
            // must still be stored by the one who adds it. That is why the size of the order and
            // the task's executor are checked right after.
            const qint64 added = events::add(*boss, e, {{scene.me, QStringLiteral("Доклад"), QStringLiteral("01.05.2027")}});
            QCOMPARE(scene.ws.readDocument(DocumentSlot::EventOrder, added).size(), 1536 * 1024);
            QCOMPARE(scene.ws.joined(QStringLiteral("SELECT id_users FROM ispolniteli WHERE id_proekti = %1").arg(added)),
                     QString::number(scene.me));
        }
        {
            const std::unique_ptr<Database> boss = signedIn(scene, QStringLiteral("руководитель"));
            // Needed for the next step: while version 1 waits for its verdict the server refuses a
            // second.
            reports::setStatus(*boss, scene.waitingReport, ReportStatus::Rejected, scene.boss, QStringLiteral("Нет подписи"));
        }
        // Kept outside the blocks, as later steps judge this report, read its document and check
        // that it was erased.
        qint64 second = 0;
        {
            const std::unique_ptr<Database> me = signedIn(scene, QStringLiteral("исполнитель"));
            reports::Submission s;
            s.task = scene.myTask;
            s.author = scene.me;
            s.type = 1;
            s.description = QStringLiteral("Вторая версия");
            s.filePath = file;
            second = reports::attach(*me, s);
            // Asked over the executor's own connection, so it shows both the number given and that
            // the author may read the new report.
            QCOMPARE(me->scalar(QStringLiteral("SELECT ver FROM otcet WHERE id = :p1"), {{QStringLiteral("p1"), second}}).toInt(), 2);
        }
        {
            const std::unique_ptr<Database> boss = signedIn(scene, QStringLiteral("руководитель"));
            // Accepting needs no note, unlike the rejection above.
            reports::setStatus(*boss, second, ReportStatus::Accepted, scene.boss);
            QVERIFY(events::markDone(*boss, scene.event, scene.boss));
        }
        QCOMPARE(scene.ws.readDocument(DocumentSlot::ReportFile, second).size(), 3 * 1024 * 1024);
        // Each judgement left its row, written under the supervisor's own role; the executor reads
        // those of their task.
        const QString journal = QStringLiteral("SELECT string_agg(concat_ws('/', id_users, action, ver, good_before, "
                                               "good_after, note), ' ' ORDER BY id) FROM lantira_journal WHERE id_proekti = %1 "
                                               "AND (id_ispoln = %2 OR id_ispoln IS NULL)")
                                    .arg(scene.event)
                                    .arg(scene.myTask);
        // concat_ws skips NULL fields, so rows differ in length: a rejection is person, action 1,
        // version 1, 0 to 2 and the reason; the acceptance is version 2, 0 to 1 with no note; the
        // finished event is just person and action 3. An empty note instead of NULL would add a
        // slash and fail the comparison.
        const QString expected = QStringLiteral("%1/1/1/0/2/Нет подписи %1/1/2/0/1 %1/3").arg(scene.boss);
        QCOMPARE(scene.ws.joined(journal), expected);
        {
            const std::unique_ptr<Database> me = signedIn(scene, QStringLiteral("исполнитель"));
            QCOMPARE(me->scalar(journal).toString(), expected);
        }
        {
            // Deleting the event moves it to the bin whole; erasing it from there takes its tasks,
            // reports and documents along, though the supervisor may not delete an accepted report
            // by itself.
            const std::unique_ptr<Database> boss = signedIn(scene, QStringLiteral("руководитель"));
            events::remove(*boss, scene.event, scene.boss);
            // Still readable at its full size, as moving the event to the bin deletes nothing.
            // Restoring depends on that.
            QCOMPARE(scene.ws.readDocument(DocumentSlot::ReportFile, second).size(), 3 * 1024 * 1024);
            events::restore(*boss, scene.event, scene.boss);
            events::remove(*boss, scene.event, scene.boss);
            events::erase(*boss, scene.event, scene.boss);
        }
        // Counted over the scene's own connection: the supervisor's would also show 0 if the rows
        // were merely hidden from them.
        QCOMPARE(scene.ws.joined(QStringLiteral("SELECT count(*) FROM otcet_file1 WHERE owner = %1").arg(second)), QStringLiteral("0"));
        QCOMPARE(scene.ws.joined(QStringLiteral("SELECT count(*) FROM ispolniteli WHERE id_proekti = %1").arg(scene.event)),
                 QStringLiteral("0"));
        // The journal outlives the event, and its tasks and reports erased with it are no judgements.
        QCOMPARE(scene.ws.joined(journal), expected + QStringLiteral(" %1/8 %1/9 %1/8 %1/10").arg(scene.boss));
    }

    // Corrections under the supervisor's own role: the event edited and its order replaced (the old
    // one readable from the journal by whom the event concerns), a task changed, given to another
    // and removed; each writes its journal row under that role.
    void correctionsUnderTheSupervisorsOwnRole()
    {
        Scene scene;
        // Puts the old order in directly, without a file name on the event. The journal row for
        // the replacement therefore has no old value, while the bytes still have to be kept.
        scene.ws.db().exec(QStringLiteral("INSERT INTO proekti_prikaz (owner, part, bytes) VALUES (:p1, 0, :p2)"),
                           {{QStringLiteral("p1"), scene.event}, {QStringLiteral("p2"), QByteArray("old order")}});
        try {
            const std::unique_ptr<Database> boss = signedIn(scene, QStringLiteral("руководитель"));
            // Edit takes the fields as they were shown and as they are wanted. Only the name
            // differs, so only the name may get a journal row.
            const events::EventFields shown = events::fields(*boss, scene.event);
            events::EventFields wanted = shown;
            wanted.name = QStringLiteral("Своё, исправленное");
            QVERIFY(events::edit(*boss, scene.event, shown, wanted, scene.boss,
                                 scene.ws.writeFile(QStringLiteral("новый.pdf"), QByteArray(1536 * 1024, 'n'))));
            // Changes executor, text and deadline at once, which must give three rows. The task
            // has no reports, without which the change of executor would be refused.
            QVERIFY(assignments::edit(*boss, scene.freeTask, assignments::fields(*boss, scene.freeTask),
                                      {scene.me, QStringLiteral("Свободная задача, уточнённая"), QStringLiteral("01.09.2026")},
                                      scene.boss));
            // This task has a report waiting for its verdict; it goes together with the task,
            // which is checked below.
            assignments::remove(*boss, scene.myTask, scene.boss);
        } catch (const Error &e) {
            QFAIL(qPrintable(e.message() + QLatin1Char(' ') + e.detail()));
        }
        QCOMPARE(scene.ws.readDocument(DocumentSlot::EventOrder, scene.event).size(), 1536 * 1024);
        // The kept order is stored under the key of the journal row that records its replacement,
        // so that row's id is what documents::read needs.
        const qint64 kept = scene.ws.db()
                                .scalar(QStringLiteral("SELECT id FROM lantira_journal WHERE action = :p1"),
                                        {{QStringLiteral("p1"), int(schema::JournalAction::OrderReplaced)}})
                                .toLongLong();
        // The colleague no longer has the free task but still has others in this event, which is
        // why they count among those whom it concerns.
        for (const QString &who : {QStringLiteral("руководитель"), QStringLiteral("коллега")}) {
            const std::unique_ptr<Database> db = signedIn(scene, who);
            QBuffer out;
            out.open(QIODevice::WriteOnly);
            documents::read(*db, DocumentSlot::ReplacedOrder, kept, out);
            QCOMPARE(out.data(), QByteArray("old order"));
        }
        // The waiting report went with its task; the journal names the supervisor for each change.
        QCOMPARE(scene.ws.joined(QStringLiteral("SELECT count(*) FROM otcet WHERE id = %1").arg(scene.waitingReport)), QStringLiteral("0"));
        // Actions from 4 up are the corrections; the lower ones are judgements, report deletions
        // and completion. The text of field 5 contains a slash of its own, so the expected line
        // cannot be split blindly at slashes. A missing value is skipped, hence no old value for
        // the order.
        QCOMPARE(scene.ws.joined(QStringLiteral("SELECT concat_ws('/', id_users, action, field, old_value, new_value) FROM lantira_journal "
                                                "WHERE id_proekti = %1 AND action >= 4 ORDER BY id")
                                     .arg(scene.event)),
                 QStringLiteral("%1/4/Наименование/Своё/Своё, исправленное,%1/5/Скан приказа/распоряжения/новый.pdf,"
                                "%1/6/Исполнитель/Коллега/Исполнитель,%1/6/Задание/Свободная задача/Свободная задача, уточнённая,"
                                "%1/6/Срок исполнения/15.02.2026/01.09.2026,%1/7/Исполнитель")
                     .arg(scene.boss));
    }

    void signingIn_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("disable");
        QTest::addColumn<bool>("in");
        QTest::newRow("right, with blanks and Cyrillic") << Password << false << true;
        // Differs from the right password just in the case of the first letter.
        QTest::newRow("wrong") << QStringLiteral("пароль с пробелами 1") << false << false;
        QTest::newRow("empty") << QString() << false << false;
        QTest::newRow("disabled person") << Password << true << false;
    }

    void signingIn()
    {
        QFETCH(QString, password);
        QFETCH(bool, disable);
        QFETCH(bool, in);
        Scene scene;
        // Two places have to agree: mon in the users table decides who is listed, and loginChanged
        // carries it over to the server role, which decides who can connect.
        if (disable) {
            scene.ws.db().exec(QStringLiteral("UPDATE users SET mon = 0 WHERE id = :p1"), {{QStringLiteral("p1"), scene.me}});
            access::loginChanged(scene.ws.db(), scene.me, false);
        }
        Database db(scene.ws.databasePath());
        // The order a workstation follows: first as the directory role, then as the person over
        // the same Database.
        QVERIFY(db.signInAs(access::directoryRole(db), Password));
        QCOMPARE(access::signIn(db, scene.me, password), in);
        // Signed in or not, the connection works: as the person, or still for the login list, which
        // leaves out whoever cannot sign in.
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM users WHERE mon = 1")).toInt(), in ? 5 : (disable ? 3 : 4));
        // False while the connection still has the directory role, so it tells whether the sign-in
        // really changed the role.
        QCOMPARE(access::readsEverything(db), in);
        if (disable) {
            // A disabled person's reports stay, and supervisors still see them.
            const std::unique_ptr<Database> boss = signedIn(scene, QStringLiteral("руководитель"));
            // The waiting report and the accepted one on the other supervisor's event, both made
            // by Scene.
            QCOMPARE(boss->scalar(QStringLiteral("SELECT count(*) FROM otcet WHERE id_users = :p1"), {{QStringLiteral("p1"), scene.me}})
                         .toInt(),
                     2);
        }
    }

    // Login is on only for a role with a password: enabling a person who has none leaves it off.
    void loginNeedsAPassword()
    {
        Workspace ws;
        const qint64 person = ws.addUser(QStringLiteral("Новенький"), 0, 0);
        // Changes the table directly; the role learns of it only from loginChanged below.
        ws.db().exec(QStringLiteral("UPDATE users SET mon = 1 WHERE id = :p1"), {{QStringLiteral("p1"), person}});
        access::loginChanged(ws.db(), person, true);
        QVERIFY(!access::serverLogins(ws.db()).value(person).canSignIn);
        // mon is already 1, so setting the password is what turns login on, with no second call to
        // loginChanged.
        access::passwordChanged(ws.db(), person, Password);
        QVERIFY(access::serverLogins(ws.db()).value(person).canSignIn);
        // Asks by connecting and not just by reading what serverLogins reports, as the two could
        // differ.
        QVERIFY(test::signsIn(ws.databasePath(), person, Password));
        // The password stays and still no connection is possible, so login is switched off apart
        // from the password.
        access::loginChanged(ws.db(), person, false);
        QVERIFY(!test::signsIn(ws.databasePath(), person, Password));
    }

    // A server database of an earlier schema is upgraded in place by the owner: from before roles,
    // the people get roles with login off, listed, and their hashes go; from before the journal, it
    // gets the journal, which takes the next judgement. A workstation is told to ask the admin.
    void upgradeInPlace_data()
    {
        QTest::addColumn<int>("fromVersion");
        QTest::newRow("before roles") << 2;
        QTest::newRow("before the journal") << 3;
        QTest::newRow("before edits were journalled") << 4;
        QTest::newRow("before the bin") << 5;
        QTest::newRow("before the reminders' marks") << 6;
    }

    // Makes an old database by building the present schema and taking away what later versions
    // added, newest first. It then checks that the program refuses it, that the admin tool
    // upgrades it, and that rights and journal work afterwards. When the schema gets a new
    // version, its additions have to be taken away here too.
    void upgradeInPlace()
    {
        QFETCH(int, fromVersion);
        // The process id keeps two test runs on the same server from using one database.
        const QString name = QStringLiteral("lantira_rights_upgrade_%1").arg(QCoreApplication::applicationPid());
        const QString server = Workspace::testServer();
        const QString location = EngineFace::forLocation(server)->createDatabase(name);
        // Runs on each way out, a failed check included. It is declared before the connections
        // opened below, so they are destroyed first; PostgreSQL does not drop a database that
        // still has sessions.
        const auto drop = qScopeGuard([&] { EngineFace::forLocation(server)->dropDatabase(name); });
        {
            Database old(location, Database::OpenMode::CreateNew);
            // Before version 3 there were no roles, so only the plain statements are run.
            // schema::create serves the later versions, which need the roles for the policies and
            // grants altered below.
            if (fromVersion < 3) {
                Transaction tx(old);
                for (const QString &statement : schema::statements(old.engine()))
                    old.exec(statement);
                tx.commit();
            } else {
                schema::create(old);
            }
            Transaction tx(old);
            // The role's name is built from a prefix kept in lantira_schema, so it differs from
            // one database to another and has to be read here. With no roles there is no name, and
            // the parts below that use it are skipped.
            const QString supervisors = fromVersion < 3 ? QString()
                                                        : old.scalar(QStringLiteral("SELECT roles FROM lantira_schema")).toString()
                                                              + QStringLiteral("_supervisor");
            // The marks of reminders are not there yet.
            old.exec(QStringLiteral("DROP TABLE lantira_reminded"));
            old.exec(QStringLiteral("DROP INDEX proekti_prorektor"));
            // The first four trigger names belong to the journal and its edits and the rest, from
            // index 4, to the bin. New names must go at the end of that list, or these positions
            // would drop the wrong functions. CASCADE takes the triggers along with their
            // functions.
            if (fromVersion < 6) {
                // What the bin brought is not there yet: its tables, functions, policies and grants.
                for (const QString &trigger : schema::journalTriggerNames().mid(4))
                    old.exec(QStringLiteral("DROP FUNCTION %1() CASCADE").arg(trigger));
                old.exec(QStringLiteral("DROP TABLE lantira_bin, lantira_settings, lantira_journal_prikaz CASCADE"));
                old.exec(QStringLiteral("DROP FUNCTION lantira_journal_prikaz_delete() CASCADE"));
                if (fromVersion >= 3) {
                    for (const char *function : {"lantira_bin_rules()", "lantira_task_changes()", "lantira_binned(BIGINT)",
                                                 "lantira_order_replaced(BIGINT)"})
                        old.exec(QStringLiteral("DROP FUNCTION %1 CASCADE").arg(QLatin1String(function)));
                    // CREATE OR REPLACE keeps the function itself, and with it the policies that
                    // call it; this body tests only the completion date and has nothing about the
                    // bin.
                    old.exec(QStringLiteral("CREATE OR REPLACE FUNCTION lantira_open(event BIGINT) RETURNS BOOLEAN LANGUAGE sql STABLE "
                                            "SECURITY DEFINER AS $$ SELECT EXISTS (SELECT 1 FROM proekti WHERE id = event AND "
                                            "(dat_isp_fact IS NULL OR dat_isp_fact = '')) $$"));
                    // Before the bin a supervisor deleted events directly, so the policy for that
                    // is put back. The upgrade has to remove it, or events could again be deleted
                    // without the bin.
                    old.exec(QStringLiteral("CREATE POLICY supervisor_deletes ON proekti FOR DELETE TO %1 USING (lantira_supervises(id))")
                                 .arg(supervisors));
                    old.exec(QStringLiteral("CREATE POLICY supervisor_deletes ON otcet FOR DELETE TO %1 "
                                            "USING (lantira_supervises(lantira_task_event(id_ispoln)))")
                                 .arg(supervisors));
                    old.exec(QStringLiteral("CREATE POLICY supervisor_adds ON proekti_prikaz FOR INSERT TO %1 "
                                            "WITH CHECK (lantira_new_event(owner))")
                                 .arg(supervisors));
                    old.exec(QStringLiteral("DROP POLICY supervisor_changes ON ispolniteli"));
                    old.exec(QStringLiteral("DROP POLICY supervisor_completes ON proekti"));
                    // Dropped and created again under the same name, because the older form has a
                    // different condition and the upgrade has to cope with finding it there.
                    old.exec(QStringLiteral("CREATE POLICY supervisor_completes ON proekti FOR UPDATE TO %1 USING (lantira_supervises(id) "
                                            "AND (dat_isp_fact IS NULL OR dat_isp_fact = '')) WITH CHECK (lantira_supervises(id))")
                                 .arg(supervisors));
                    old.exec(QStringLiteral("REVOKE UPDATE (prikaz_file) ON proekti FROM %1").arg(supervisors));
                    old.exec(QStringLiteral("REVOKE UPDATE (id_users, opis, dat) ON ispolniteli FROM %1").arg(supervisors));
                }
            }
            // What the journal brought is not there yet, nor the journal of edits and the right to edit.
            if (fromVersion < 4) {
                for (const QString &trigger : schema::journalTriggerNames().mid(0, 4))
                    old.exec(QStringLiteral("DROP FUNCTION %1() CASCADE").arg(trigger));
                old.exec(QStringLiteral("DROP TABLE lantira_journal, lantira_seen"));
            } else if (fromVersion < 5) {
                old.exec(QStringLiteral("DROP FUNCTION %1() CASCADE").arg(schema::journalTriggerNames().at(3)));
                old.exec(QStringLiteral("ALTER TABLE lantira_journal DROP COLUMN field, DROP COLUMN old_value, DROP COLUMN new_value"));
                old.exec(QStringLiteral("REVOKE UPDATE (id_tip, name, dat_isp_plan, url, id_prorektor) ON proekti FROM %1").arg(supervisors));
            }
            // The number is what marks the database as old; all the changes above and the rows
            // below are committed together with it.
            old.exec(QStringLiteral("UPDATE lantira_schema SET version = %1").arg(fromVersion));
            // In a new database these people get keys 1 and 2, and the section, event, task and
            // report that follow get 1 each. The inserts and checks below use those numbers
            // outright. The hashes are there to be cleared by the upgrade.
            old.exec(QStringLiteral("INSERT INTO users (fio, mon, pror, pass) VALUES ('Руководитель', 1, 1, 'hash1'), "
                                    "('Исполнитель', 1, 0, 'hash2')"));
            old.exec(QStringLiteral("INSERT INTO S_razdel (tip_name) VALUES ('Наука')"));
            old.exec(QStringLiteral("INSERT INTO proekti (id_tip, name, dat_isp_plan, url, id_prorektor) "
                                    "VALUES (1, 'Событие', '2027-01-01 00:00:00', 'https://example.org/', 1)"));
            old.exec(QStringLiteral("INSERT INTO ispolniteli (id_proekti, id_users, opis) VALUES (1, 2, 'Задача')"));
            old.exec(QStringLiteral("INSERT INTO otcet (id_ispoln, id_users, ver, good) VALUES (1, 2, 1, 0)"));
            // From version 3 people had roles, so they get them here, and the supervisor gets a
            // password. For version 2 the upgrade itself must create the roles.
            if (fromVersion >= 3) {
                access::giveRoles(old);
                access::passwordChanged(old, 1, Password);
            }
            tx.commit();
        }
        // Opening an old server database must fail and name the command to run, and not upgrade it
        // on the spot. The inner block has closed the first connection by now.
        try {
            Database refused(location);
            QFAIL("an old server database opened");
        } catch (const Error &e) {
            QVERIFY2(e.message().contains(databaseTexts::UpgradeCommand), qPrintable(e.message()));
        }
        const test::AdminRun run = test::runAdmin(QDir::tempPath(), {QStringLiteral("--database"), location, QStringLiteral("upgrade")});
        QCOMPARE(run.exitCode, 0);
        // The list of people who need a password may appear only when the upgrade created their
        // roles; from version 3 on they had them already.
        QCOMPARE(run.out.contains(QStringLiteral("  1 Руководитель\n  2 Исполнитель\n")), fromVersion < 3);
        Database upgraded(location);
        QCOMPARE(upgraded.schemaVersion(), schema::ServerVersion);
        QCOMPARE(upgraded.scalar(QStringLiteral("SELECT count(*) FROM users WHERE pass IS NOT NULL")).toInt(), 0);
        // The old hash must not have become the password.
        QVERIFY(!access::signIn(upgraded, 1, QStringLiteral("hash1")));
        access::passwordChanged(upgraded, 1, Password);
        // From here on the connection has the supervisor's role, so the judgement, the edit and
        // the moves to the bin and back below test the upgraded policies and grants, not the
        // owner's rights.
        QVERIFY(access::signIn(upgraded, 1, Password));
        QVERIFY(access::readsEverything(upgraded));
        // The supervisor's role judges; the journal takes the row and keeps it from the role.
        try {
            reports::setStatus(upgraded, 1, ReportStatus::Rejected, 1, QStringLiteral("Нет подписи"));
        } catch (const Error &e) {
            QFAIL(qPrintable(e.message() + QLatin1Char(' ') + e.detail()));
        }
        QCOMPARE(upgraded.scalar(QStringLiteral("SELECT note FROM lantira_journal WHERE id_otcet = 1")).toString(),
                 QStringLiteral("Нет подписи"));
        // And edits the event under the same role, a journal row per field.
        try {
            // Read twice: one copy is altered into what is wanted and the other stands for what
            // was shown. They differ in the name alone.
            events::EventFields wanted = events::fields(upgraded, 1);
            wanted.name = QStringLiteral("Событие 2027");
            QVERIFY(events::edit(upgraded, 1, events::fields(upgraded, 1), wanted, 1));
        } catch (const Error &e) {
            QFAIL(qPrintable(e.message() + QLatin1Char(' ') + e.detail()));
        }
        // Rows with a field come from edits, so the judgement's row above is left out and the
        // single change of name remains.
        QCOMPARE(upgraded.scalar(QStringLiteral("SELECT old_value || ' → ' || new_value FROM lantira_journal WHERE field IS NOT NULL"))
                     .toString(),
                 QStringLiteral("Событие → Событие 2027"));
        // And moves it to the bin and back.
        try {
            events::remove(upgraded, 1, 1);
            QVERIFY(events::isInBin(upgraded, 1));
            events::restore(upgraded, 1, 1);
        } catch (const Error &e) {
            QFAIL(qPrintable(e.message() + QLatin1Char(' ') + e.detail()));
        }
        // A bare query, still under the supervisor's role: writing through the program's own calls
        // works, while changing the journal directly must fail.
        QSqlQuery change(upgraded.sql());
        QVERIFY(!change.exec(QStringLiteral("UPDATE lantira_journal SET note = 'x'")));
    }

    // A file copied into a server: every person gets a role with login off, no hash is left, and
    // the copy says who needs a password.
    void copyIntoServerGivesRolesAndKeepsNoHashes()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("res.dat"));
        {
            // The block closes the file before it is copied. The two people have hashes, so there
            // is something the copy must leave behind.
            Database created(file, Database::OpenMode::CreateNew);
            schema::create(created);
            created.exec(QStringLiteral("INSERT INTO users (fio, mon, pror, pass) VALUES ('Руководитель', 1, 1, 'hash1'), "
                                        "('Исполнитель', 1, 0, 'hash2')"));
        }
        const QString name = QStringLiteral("lantira_rights_copy_%1").arg(QCoreApplication::applicationPid());
        const QString server = Workspace::testServer();
        const QString target = EngineFace::forLocation(server)->createDatabase(name);
        // As in the upgrade test, the guard comes before the connection to the database it drops,
        // so that the connection closes first.
        const auto drop = qScopeGuard([&] { EngineFace::forLocation(server)->dropDatabase(name); });
        const admin::CopyReport report = admin::copyDatabase(file, target, {}, admin::SourceAfterCopy::Writable);
        // Both people may log in by the table but have no server password yet, so both are listed,
        // by key and name.
        QCOMPARE(report.waitingForPassword, QStringList({QStringLiteral("1 Руководитель"), QStringLiteral("2 Исполнитель")}));
        QVERIFY(admin::formatCopyReport(file, target, report).contains(QStringLiteral("user passwd")));
        Database copied(target);
        QCOMPARE(copied.scalar(QStringLiteral("SELECT count(*) FROM users WHERE pass IS NOT NULL")).toInt(), 0);
        // One row per copied person, which shows that the roles were given during the copy and not
        // at a first sign-in.
        QCOMPARE(copied.scalar(QStringLiteral("SELECT count(*) FROM lantira_people")).toInt(), 2);
        // Login off until the password: the right one then lets the person in.
        QVERIFY(!access::signIn(copied, 2, QString()));
        // Works on the same connection because the failed sign-in above left it usable, and with
        // the rights it was opened with.
        access::passwordChanged(copied, 2, Password);
        QVERIFY(access::signIn(copied, 2, Password));
        QVERIFY(!access::readsEverything(copied) || copied.scalar(QStringLiteral("SELECT pror FROM users WHERE id = 2")).toInt() == 0);
    }
};

// A main function without a GUI. The class has Q_OBJECT in this source file, so the .moc include
// that follows is needed for its slots to be found.
QTEST_GUILESS_MAIN(RightsTest)
#include "tst_rights.moc"
