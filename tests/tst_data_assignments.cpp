// Handing out tasks for an event: all of them stored or none, and never for an event that is
// done or gone, as another copy of the program may have left it.
#include "data/assignments.h"
#include "data/database.h"
#include "data/events.h"
#include "data/files.h"
#include "data/reportstatus.h"
#include "data/schema.h"
#include "support/workspace.h"

#include <QSqlQuery>
#include <QTest>

using namespace lantira;

// Drives assignments::add, edit and remove against a fresh workspace database, one run per data
// row. Two connections are open on the same file: db makes the write under test, while ws.db()
// prepares the rows, plays the other copy and afterwards reads what was really stored. Each run
// follows the same order: set up users, event and tasks, let the other copy interfere, attempt the
// write, then compare the message, the tables and the journal. A refused write has to leave the
// tables as they were just before it, and no run may leave a transaction open on db.
class AssignmentsTest : public QObject
{
    Q_OBJECT

private slots:
    // What the other copy did to the event before the write; what the write says; rows stored.
    void add_data()
    {
        // Either an SQL statement for the other connection, the marker "refuse Зал" that sets up a
        // refusal of the second task, or empty for no interference.
        QTest::addColumn<QString>("otherCopy");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QString>("error");
        // The column type has to be exactly the one add() fetches, so the expected count is qint64
        // here and in every row.
        QTest::addColumn<qint64>("stored");
        QTest::newRow("nothing: both tasks stored") << QString() << QString() << QString() << qint64(2);
        QTest::newRow("marked it done") << QStringLiteral("UPDATE proekti SET dat_isp_fact='10.03.2026' WHERE id=:e")
                                        << events::DoneRefusal << QString() << qint64(0);
        // A deleted event is expected in the error column, not the refusal one: add() tells the
        // two kinds of exception apart, and EventGone has to arrive as an Error that is not a
        // Refused.
        QTest::newRow("deleted it") << QStringLiteral("DELETE FROM proekti WHERE id=:e") << QString()
                                    << assignments::EventGone << qint64(0);
        // The second insert fails: the first one is not kept.
        QTest::newRow("a refusing trigger")
            << QStringLiteral("refuse Зал")
            << QString() << QStringLiteral("задание отклонено") << qint64(0);
    }
    // Hands out two tasks in one call and checks that either both rows exist afterwards or neither
    // does, with the outcome sorted into refusal and error.
    void add()
    {
        QFETCH(QString, otherCopy);
        QFETCH(QString, refusal);
        QFETCH(QString, error);
        QFETCH(qint64, stored);
        test::Workspace ws;
        const qint64 boss = ws.addUser(QStringLiteral("Васильев В.В."), 1);
        const qint64 worker = ws.addUser(QStringLiteral("Алексеев А.А."));
        const qint64 event = ws.addEvent(ws.addSection(QStringLiteral("Наука")), QStringLiteral("Форум"), boss);
        // This copy's connection; the workspace's own one stands for the other copy.
        Database db(ws.databasePath());
        // This copy sees the event as open before the other one changes it. The later write must
        // therefore look at the database again and not rely on this answer.
        QVERIFY(!events::isDone(db, event));
        // The marker is no SQL, so it has to be caught before the branch that executes the text.
        // The statements bind :e only where it occurs in them.
        if (otherCopy == QStringLiteral("refuse Зал"))
            ws.refuseTasks(QStringLiteral("Зал"), QStringLiteral("задание отклонено"));
        else if (!otherCopy.isEmpty())
            ws.db().exec(otherCopy, otherCopy.contains(QLatin1String(":e")) ? QVariantMap{{QStringLiteral("e"), event}}
                                                                            : QVariantMap{});

        // One string for each kind of exception, so that a message of the right wording but the
        // wrong kind still fails the row.
        QString refused;
        QString failed;
        try {
            // The order matters for the trigger row: "Программа" is inserted first and "Зал" is
            // refused second, which leaves a first row that has to be rolled back.
            assignments::add(db, event,
                             {{worker, QStringLiteral("Программа"), QStringLiteral("31.01.2026")},
                              {boss, QStringLiteral("Зал"), QStringLiteral("01.02.2026")}},
                             boss);
        } catch (const Refused &e) {
            refused = e.message();
        } catch (const Error &e) {
            failed = e.message();
        }
        QCOMPARE(refused, refusal);
        // Every string contains the empty one, so a row that expects no error must check that
        // failed is empty; contains() alone would let any error pass. For the other rows a part is
        // enough, since the text may come wrapped in more words.
        QVERIFY2(error.isEmpty() ? failed.isEmpty() : failed.contains(error), qPrintable(failed));
        // Counted over the other connection, which sees committed rows. The workspace started
        // without tasks, so the whole table is what this write stored: 2 or 0.
        QCOMPARE(ws.db().scalar(QStringLiteral("SELECT count(*) FROM ispolniteli")).toLongLong(), stored);
        // The transaction has to be closed on the failing paths too, or the next write on this
        // connection would start inside a leftover one.
        QVERIFY(!db.inTransaction());
        if (stored == 0)
            return;
        // Sorting by id gives the order of insertion, so the comparison also checks that tasks are
        // stored in the order they were handed over.
        QSqlQuery q =
            ws.db().exec(QStringLiteral("SELECT id_proekti, id_users, opis, dat FROM ispolniteli ORDER BY id"));
        // Values are converted column by column so that the variants on both sides hold the same
        // types, whatever type the driver returned.
        QList<QVariantList> rows;
        while (q.next())
            rows.append(
                {q.value(0).toLongLong(), q.value(1).toLongLong(), q.value(2).toString(), q.value(3).toString()});
        QCOMPARE(rows, (QList<QVariantList>{{event, worker, QStringLiteral("Программа"), QStringLiteral("31.01.2026")},
                                            {event, boss, QStringLiteral("Зал"), QStringLiteral("01.02.2026")}}));
    }

    // A change of a task: its fields as "field=value" ("executor=other", "text=…", "deadline=…");
    // the task's reports ("", "new", "accepted"); another copy's change before ("edited", "done",
    // "removed"); the refusal expected, or empty; the journal rows ("field: old → new").
    void edit_data()
    {
        QTest::addColumn<QStringList>("edits");
        QTest::addColumn<QString>("reports");
        // Besides the changes by another copy this also takes "colleague", which changes nothing
        // beforehand but makes a different supervisor attempt the edit.
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QStringList>("journal");
        // Shared by the rows where the content of the edit does not matter, only what happens to a
        // valid one.
        const QString text = QStringLiteral("text=Программа, исправленная");
        QTest::newRow("text") << QStringList{text} << QString() << QString() << QString()
                              << QStringList{QStringLiteral("Задание: Программа → Программа, исправленная")};
        // A report blocks a new executor but not a new deadline; compare the reassigning rows
        // below.
        QTest::newRow("deadline, with a report") << QStringList{QStringLiteral("deadline=01.03.2026")} << QStringLiteral("new")
                                                 << QString() << QString()
                                                 << QStringList{QStringLiteral("Срок исполнения: 31.01.2026 → 01.03.2026")};
        // Two changed fields give two journal rows, executor before text, and the executor appears
        // by name and not by id.
        QTest::newRow("another executor, no report")
            << QStringList{QStringLiteral("executor=other"), text} << QString() << QString() << QString()
            << QStringList{QStringLiteral("Исполнитель: Алексеев А.А. → Борисов Б.Б."),
                           QStringLiteral("Задание: Программа → Программа, исправленная")};
        QTest::newRow("another executor, with a report")
            << QStringList{QStringLiteral("executor=other")} << QStringLiteral("new") << QString()
            << assignments::ReassignHasReports.arg(1) << QStringList{};
        // Same refusal as with a new report: what counts is that one report exists, not its
        // status.
        QTest::newRow("another executor, an accepted report")
            << QStringList{QStringLiteral("executor=other")} << QStringLiteral("accepted") << QString()
            << assignments::ReassignHasReports.arg(1) << QStringList{};
        // No refusal and no journal rows together mean that edit() has to return false.
        QTest::newRow("nothing changed") << QStringList{} << QString() << QString() << QString() << QStringList{};
        QTest::newRow("a blank text") << QStringList{QStringLiteral("text= \t")} << QString() << QString()
                                      << assignments::TextMissing << QStringList{};
        // The expected message is built by the schema from the same 151 characters, so the
        // column's limit is not repeated here.
        QTest::newRow("a text too long") << QStringList{QStringLiteral("text=") + QString(151, QLatin1Char('x'))} << QString()
                                         << QString() << schema::widthRefusal(schema::TaskTextColumn, QString(151, QLatin1Char('x')))
                                         << QStringList{};
        // Has the right form, but February has no 30th day.
        QTest::newRow("not a day") << QStringList{QStringLiteral("deadline=30.02.2026")} << QString() << QString()
                                   << assignments::DeadlineMissing << QStringList{};
        QTest::newRow("no executor") << QStringList{QStringLiteral("executor=none")} << QString() << QString()
                                     << assignments::ExecutorMissing << QStringList{};
        QTest::newRow("changed by another copy meanwhile") << QStringList{text} << QString() << QStringLiteral("edited")
                                                           << assignments::TaskChangedMeanwhile << QStringList{};
        QTest::newRow("event done meanwhile") << QStringList{text} << QString() << QStringLiteral("done") << events::DoneRefusal
                                              << QStringList{};
        QTest::newRow("removed meanwhile") << QStringList{text} << QString() << QStringLiteral("removed") << assignments::TaskGone
                                           << QStringList{};
        // The message names the event and the supervisor it belongs to, not the colleague who
        // tried.
        QTest::newRow("by another supervisor") << QStringList{text} << QString() << QStringLiteral("colleague")
                                               << events::NotSupervisor.arg(QStringLiteral("Форум"), QStringLiteral("Васильев В.В."))
                                               << QStringList{};
    }
    // Reads the task as a window would show it, lets the other copy act, then sends both the shown
    // and the wanted fields. The shown ones let edit() notice that the stored task has moved on
    // since.
    void edit()
    {
        QFETCH(QStringList, edits);
        QFETCH(QString, reports);
        QFETCH(QString, before);
        QFETCH(QString, refusal);
        QFETCH(QStringList, journal);
        test::Workspace ws;
        const qint64 boss = ws.addUser(QStringLiteral("Васильев В.В."), 1);
        const qint64 colleague = ws.addUser(QStringLiteral("Григорьев Г.Г."), 1);
        const qint64 worker = ws.addUser(QStringLiteral("Алексеев А.А."));
        const qint64 other = ws.addUser(QStringLiteral("Борисов Б.Б."));
        const qint64 event = ws.addEvent(ws.addSection(QStringLiteral("Наука")), QStringLiteral("Форум"), boss);
        const qint64 task = ws.addTask(event, worker, QStringLiteral("Программа"), QStringLiteral("31.01.2026"));
        // Any mark other than "new" gives an accepted report, so a new kind in the data needs its
        // own case here.
        if (!reports.isEmpty())
            ws.addReport(task, worker, int(reports == QLatin1String("new") ? ReportStatus::New : ReportStatus::Accepted));
        Database db(ws.databasePath());
        const assignments::TaskFields shown = assignments::fields(db, task);
        QCOMPARE(shown.executor.toLongLong(), worker);
        // Starting from the shown fields keeps whatever the row does not mention unchanged.
        assignments::TaskFields wanted = shown;
        for (const QString &edit : edits) {
            const QString field = edit.section(QLatin1Char('='), 0, 0);
            // Takes everything after the first "=", so a value may itself contain that sign:
            // "deadline=01.03.2026" gives "deadline" and "01.03.2026".
            const QString value = edit.section(QLatin1Char('='), 1);
            // "none" becomes a null variant, the form of a task with no executor chosen.
            if (field == QLatin1String("executor"))
                wanted.executor = value == QLatin1String("none") ? QVariant() : QVariant(other);
            else if (field == QLatin1String("text"))
                wanted.text = value;
            else
                wanted.deadline = value;
        }
        // These go through the workspace's connection and the real supervisor, after shown was
        // read, so that shown is out of date by the time of the edit below.
        if (before == QLatin1String("edited"))
            assignments::edit(ws.db(), task, shown, {shown.executor, QStringLiteral("Чужое"), shown.deadline}, boss);
        else if (before == QLatin1String("done"))
            QVERIFY(events::markDone(ws.db(), event, boss));
        else if (before == QLatin1String("removed"))
            assignments::remove(ws.db(), task, boss);
        // Taken after the other copy's change: a refused edit must leave that change in place, not
        // bring back the task as first created.
        const QString storedBefore = ws.joined(QStringLiteral("SELECT id_users || opis || dat FROM ispolniteli"));
        // The count serves below as the highest id so far, which holds as long as journal ids run
        // from 1 without gaps in this fresh database.
        const qint64 rowsBefore = ws.db().scalar(QStringLiteral("SELECT count(*) FROM lantira_journal")).toLongLong();

        QString refused;
        bool changed = false;
        try {
            changed = assignments::edit(db, task, shown, wanted, before == QLatin1String("colleague") ? colleague : boss);
        } catch (const Refused &e) {
            refused = e.message();
        }
        QCOMPARE(refused, refusal);
        QVERIFY(!db.inTransaction());
        // True is expected only when something was written; an edit without differences is
        // accepted yet returns false.
        QCOMPARE(changed, refusal.isEmpty() && !journal.isEmpty());
        if (refusal.isEmpty())
            QVERIFY(assignments::sameFields(assignments::fields(db, task), wanted));
        else
            QCOMPARE(ws.joined(QStringLiteral("SELECT id_users || opis || dat FROM ispolniteli")), storedBefore);
        QSqlQuery q = ws.db().exec(QStringLiteral("SELECT field, old_value, new_value, id_users, action, id_ispoln, task_text "
                                                  "FROM lantira_journal WHERE id > :p1 ORDER BY id"),
                                   {{QStringLiteral("p1"), rowsBefore}});
        QStringList rows;
        while (q.next()) {
            QCOMPARE(q.value(3).toLongLong(), boss);
            QCOMPARE(q.value(4).toInt(), int(schema::JournalAction::TaskEdited));
            QCOMPARE(q.value(5).toLongLong(), task);
            // The journal keeps the task's text as it is after the edit, also in rows about the
            // executor or the deadline.
            QCOMPARE(q.value(6).toString(), wanted.text);
            // The three values are filled in by one arg() call, so a percent sign inside a value
            // is not taken for a place marker.
            rows << QStringLiteral("%1: %2 → %3").arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString());
        }
        QCOMPARE(rows, journal);
    }

    // Removing a task takes its reports and their documents, after a question that names them; an
    // accepted report keeps it.
    void remove_data()
    {
        // One report is added per status, in this order, with versions counted from 1.
        QTest::addColumn<QList<int>>("statuses");
        QTest::addColumn<QString>("details");
        QTest::addColumn<QString>("refusal");
        // Without reports the question stays one line and says nothing of documents.
        QTest::newRow("no reports") << QList<int>{} << QStringLiteral("Алексеев А.А.: «Программа»") << QString();
        // Two reports of three bytes each ("doc") make the 6 bytes named in the question.
        QTest::newRow("a rejected and a new version")
            << QList<int>{int(ReportStatus::Rejected), int(ReportStatus::New)}
            << QStringLiteral("Алексеев А.А.: «Программа»\nВместе с ней будут удалены отчёты (2) и документы (%1).")
                   .arg(files::sizeText(6))
            << QString();
        // The question still counts the one report and its 3 bytes; the refusal comes from the
        // removal itself.
        QTest::newRow("an accepted report") << QList<int>{int(ReportStatus::Accepted)}
                                            << QStringLiteral("Алексеев А.А.: «Программа»\nВместе с ней будут удалены отчёты (1) и "
                                                              "документы (%1).")
                                                   .arg(files::sizeText(3))
                                            << assignments::AcceptedBlocksRemoval;
    }
    void remove()
    {
        QFETCH(QList<int>, statuses);
        QFETCH(QString, details);
        QFETCH(QString, refusal);
        test::Workspace ws;
        const qint64 boss = ws.addUser(QStringLiteral("Васильев В.В."), 1);
        const qint64 worker = ws.addUser(QStringLiteral("Алексеев А.А."));
        const qint64 event = ws.addEvent(ws.addSection(QStringLiteral("Наука")), QStringLiteral("Форум"), boss);
        const qint64 task = ws.addTask(event, worker, QStringLiteral("Программа"), QStringLiteral("31.01.2026"));
        // A second task of the same event, with its own report, shows that neither the counts nor
        // the removal reach past the chosen task.
        const qint64 kept = ws.addTask(event, worker, QStringLiteral("Зал"), QStringLiteral("31.01.2026"));
        const qint64 keptReport = ws.addReport(kept, worker, int(ReportStatus::New), 1, QByteArrayLiteral("kept"));
        int version = 0;
        for (const int status : statuses)
            ws.addReport(task, worker, status, ++version, QByteArrayLiteral("doc"));
        Database db(ws.databasePath());
        const assignments::TaskDependents d = assignments::dependents(db, task);
        QCOMPARE(assignments::removalDetails(d), details);
        // The accepted flag has to announce the refusal in advance, so it is set in exactly the
        // rows that expect one.
        QCOMPARE(d.accepted, !refusal.isEmpty());

        QString refused;
        try {
            assignments::remove(db, task, boss);
        } catch (const Refused &e) {
            refused = e.message();
        }
        QCOMPARE(refused, refusal);
        QVERIFY(!db.inTransaction());
        const bool removed = refusal.isEmpty();
        QCOMPARE(ws.joined(QStringLiteral("SELECT id FROM ispolniteli ORDER BY id")),
                 removed ? QString::number(kept) : QStringLiteral("%1,%2").arg(task).arg(kept));
        // The kept task's report is always there. In the accepted row the task's own stays as
        // well, which makes 1 + 1 = 2.
        QCOMPARE(ws.db().scalar(QStringLiteral("SELECT count(*) FROM otcet")).toInt(), removed ? 1 : 1 + int(statuses.size()));
        // After a removal just the kept report owns documents; after a refusal each report must
        // still have its own.
        QCOMPARE(ws.joined(QStringLiteral("SELECT DISTINCT owner FROM otcet_file1 ORDER BY owner")),
                 removed ? QString::number(keptReport) : ws.joined(QStringLiteral("SELECT id FROM otcet ORDER BY id")));
        // One journal row for the task, none for the reports that went with it.
        QCOMPARE(ws.joined(QStringLiteral("SELECT action || ' ' || task_text || ' ' || old_value FROM lantira_journal")),
                 removed ? QStringLiteral("%1 Программа Алексеев А.А.").arg(int(schema::JournalAction::TaskRemoved)) : QString());
        // Removing it again is no error.
        if (removed)
            assignments::remove(db, task, boss);
    }
};

// The class with Q_OBJECT lives in this source file, so the moc output has to be included at its
// end for the test to link.
QTEST_MAIN(AssignmentsTest)
#include "tst_data_assignments.moc"
