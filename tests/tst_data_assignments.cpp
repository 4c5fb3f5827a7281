// Handing out tasks for an event: all of them stored or none, and never for an event that is
// done or gone, as another copy of the program may have left it.
#include "data/assignments.h"
#include "data/database.h"
#include "data/events.h"
#include "support/workspace.h"

#include <QTest>

using namespace lantira;

class AssignmentsTest : public QObject
{
    Q_OBJECT

private slots:
    // What the other copy did to the event before the write; what the write says; rows stored.
    void add_data()
    {
        QTest::addColumn<QString>("otherCopy");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QString>("error");
        QTest::addColumn<qint64>("stored");
        QTest::newRow("nothing: both tasks stored") << QString() << QString() << QString() << qint64(2);
        QTest::newRow("marked it done") << QStringLiteral("UPDATE proekti SET dat_isp_fact='10.03.2026' WHERE id=:e")
                                        << events::DoneRefusal << QString() << qint64(0);
        QTest::newRow("deleted it") << QStringLiteral("DELETE FROM proekti WHERE id=:e") << QString()
                                    << assignments::EventGone << qint64(0);
        // The second insert fails: the first one is not kept.
        QTest::newRow("a refusing trigger")
            << QStringLiteral("refuse Зал")
            << QString() << QStringLiteral("задание отклонено") << qint64(0);
    }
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
        QVERIFY(!events::isDone(db, event));
        if (otherCopy == QStringLiteral("refuse Зал"))
            ws.refuseTasks(QStringLiteral("Зал"), QStringLiteral("задание отклонено"));
        else if (!otherCopy.isEmpty())
            ws.db().exec(otherCopy, otherCopy.contains(QLatin1String(":e")) ? QVariantMap{{QStringLiteral("e"), event}}
                                                                            : QVariantMap{});

        QString refused;
        QString failed;
        try {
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
        QVERIFY2(error.isEmpty() ? failed.isEmpty() : failed.contains(error), qPrintable(failed));
        QCOMPARE(ws.db().scalar(QStringLiteral("SELECT count(*) FROM ispolniteli")).toLongLong(), stored);
        QVERIFY(!db.inTransaction());
        if (stored == 0)
            return;
        QSqlQuery q =
            ws.db().exec(QStringLiteral("SELECT id_proekti, id_users, opis, dat FROM ispolniteli ORDER BY id"));
        QList<QVariantList> rows;
        while (q.next())
            rows.append(
                {q.value(0).toLongLong(), q.value(1).toLongLong(), q.value(2).toString(), q.value(3).toString()});
        QCOMPARE(rows, (QList<QVariantList>{{event, worker, QStringLiteral("Программа"), QStringLiteral("31.01.2026")},
                                            {event, boss, QStringLiteral("Зал"), QStringLiteral("01.02.2026")}}));
    }
};

QTEST_MAIN(AssignmentsTest)
#include "tst_data_assignments.moc"
