// Bringing a database of an earlier schema up to date: documents kept byte for byte, a copy kept
// beside it, all or nothing; the program and the admin tool both do it.
#include "app/program.h"
#include "data/database.h"
#include "data/documents.h"
#include "data/error.h"
#include "data/events.h"
#include "data/reports.h"
#include "data/schema.h"
#include "support/admintool.h"
#include "support/messagelog.h"
#include "support/startup.h"
#include "support/workspace.h"
#include "ui/loginwindow.h"
#include "ui/lookupcombobox.h"
#include "ui/messages.h"

#include <QBuffer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTest>

#include <sys/stat.h>

using namespace lantira;

namespace {

// Builds databases in the shape of an earlier schema, brings them up to date and checks that
// nothing stored was lost. OldDatabase fills a workspace through the current code, remembers each
// document's bytes in memory, then strips the tables down and lowers the version number. The tests
// upgrade that file by a direct call, through the admin tool or by starting the program, and
// verifyCurrent compares the result with the remembered bytes. A null array stands for no document
// and an empty one for a document of no bytes; the checks depend on that difference.
QByteArray randomBytes(qint64 size)
{
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    // The bound is exclusive, so values run from 0 to 255. Zero bytes can occur, as in a real
    // binary document.
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(QRandomGenerator::global()->bounded(256));
    return bytes;
}

// A stored document that may be empty, told apart from no document at all.
QByteArray present(const QByteArray &bytes)
{
    // Qt's == finds a null and an empty array equal, so isNull() has to be asked wherever the two
    // must differ.
    return bytes.isNull() ? QByteArray("") : bytes;
}

// What a document must still be after the upgrade: slot and row say where to find it, bytes what
// to find.
struct StoredDocument
{
    DocumentSlot slot;
    // The id of the owning row: an event for EventOrder, a report for ReportFile.
    qint64 row;
    QByteArray bytes; // null: the row has no document
};

// A database as an earlier schema left it: version 1 kept each document as one value in a table
// (id, bytes); versions before 3 had no table for the mark of a move.
struct OldDatabase
{
    test::Workspace ws;
    // Set before the constructor's body runs, since makeOld() chooses its steps by it; copyPath()
    // builds the copy's name from it.
    int version;
    qint64 boss = 0;
    qint64 withOrder = 0; // an event, open
    // Order matters: the event with an order, the event without one, then reports of 0, 1 and
    // ChunkSize bytes. Tests take the order by first() and the newest report by last().
    QList<StoredDocument> documents;

    // The documents are read back before makeOld() runs, because for version 1 it drops the tables
    // that hold them and refills them from this list.
    explicit OldDatabase(int fromVersion = 1) : version(fromVersion)
    {
        const auto people = ws.addSectionPeople(QStringLiteral("Кузнецов"), {QStringLiteral("Волков")}, QStringLiteral("Наука"));
        boss = people.boss;
        ws.addDocType(QStringLiteral("Отчёт"));
        // Three full chunks and 17 bytes, so the order does not end on a chunk boundary, while the
        // last report below ends exactly on one.
        withOrder = ws.addEvent(people.section, QStringLiteral("С приказом"), boss, QStringLiteral("2026-03-01 00:00:00"),
                                             {}, QStringLiteral("https://example.org/"), randomBytes(3 * documents::ChunkSize + 17),
                                             QStringLiteral("приказ.pdf"));
        const qint64 without = ws.addEvent(people.section, QStringLiteral("Без приказа"), boss);
        const qint64 task = ws.addTask(withOrder, people.executors.first(), QStringLiteral("Задача"));
        documents << StoredDocument{DocumentSlot::EventOrder, withOrder, {}} << StoredDocument{DocumentSlot::EventOrder, without, {}};
        for (const qint64 size : {qint64(0), qint64(1), documents::ChunkSize})
            documents << StoredDocument{DocumentSlot::ReportFile, ws.addReport(task, people.executors.first(), {}, 1, randomBytes(size)), {}};
        // A negative size means the row has no document, and its bytes stay null. A size of 0 goes
        // through present(), so the empty report is not taken for a missing one.
        for (StoredDocument &d : documents)
            d.bytes = documents::size(ws.db(), d.slot, d.row) < 0 ? QByteArray() : present(ws.readDocument(d.slot, d.row));
        // An order, no order, an empty document and two more.
        Q_ASSERT(documents.at(0).bytes.size() > 0 && documents.at(1).bytes.isNull() && !documents.at(2).bytes.isNull()
                 && documents.at(2).bytes.isEmpty());
        makeOld();
    }

    // Takes the current schema back step by step, newest additions first, in one transaction. Each
    // block undoes what its version added: from version 3 the blocks for 6, 5 and 4 run, while the
    // mark of a move and the split documents stay. The order is needed, as the block for 5 alters
    // lantira_journal, which the block for 4 drops.
    void makeOld()
    {
        Database &db = ws.db();
        Transaction tx(db);
        // Version 6 added the bin, the kept orders and the journal of task changes, version 5
        // journalled an event's edits, version 4 added the journal of judgements, version 3 the mark
        // of a move.
        // Version 7 added the marks of reminders given.
        db.exec(QStringLiteral("DROP TABLE lantira_reminded"));
        // Dropped whatever the version, like the table above, since each version the tests ask for
        // is below 7.
        db.exec(QStringLiteral("DROP INDEX proekti_prorektor"));
        if (version < 6) {
            // The blocks cut journalTriggerNames() by position: the first three names belong to
            // version 4, the fourth to version 5 and the rest to version 6. A name put anywhere
            // but at the end shifts these cuts.
            for (const QString &trigger : schema::journalTriggerNames().mid(4))
                db.exec(QStringLiteral("DROP TRIGGER %1").arg(trigger));
            db.exec(QStringLiteral("DROP TRIGGER lantira_journal_prikaz_delete"));
            for (const char *table : {"lantira_bin", "lantira_settings", "lantira_journal_prikaz"})
                db.exec(QStringLiteral("DROP TABLE %1").arg(QLatin1String(table)));
        }
        if (version < 5) {
            // The trigger goes before the columns, because SQLite refuses to drop a column that a
            // trigger still uses.
            db.exec(QStringLiteral("DROP TRIGGER %1").arg(schema::journalTriggerNames().at(3)));
            for (const char *column : {"field", "old_value", "new_value"})
                db.exec(QStringLiteral("ALTER TABLE lantira_journal DROP COLUMN %1").arg(QLatin1String(column)));
        }
        if (version < 4) {
            for (const QString &trigger : schema::journalTriggerNames().mid(0, 3))
                db.exec(QStringLiteral("DROP TRIGGER %1").arg(trigger));
            for (const char *table : {"lantira_journal", "lantira_seen", "lantira_judging"})
                db.exec(QStringLiteral("DROP TABLE %1").arg(QLatin1String(table)));
        }
        if (version < 3)
            db.exec(QStringLiteral("DROP TABLE %1").arg(schema::MovedTable));
        // Only version 1 kept documents whole; for later versions the loop ends in its first round
        // and the split tables stay.
        for (DocumentSlot slot : {DocumentSlot::EventOrder, DocumentSlot::ReportFile}) {
            if (version > 1)
                break;
            const DocumentColumns c = documentColumns(slot);
            // Dropped by itself: the delete trigger made below sits on the owner's table, and
            // dropping the store would not remove a trigger there. The name must be free before it
            // is created again.
            db.exec(QStringLiteral("DROP TRIGGER %1_delete").arg(c.store));
            db.exec(QStringLiteral("DROP TABLE %1").arg(c.store));
            db.exec(QStringLiteral("CREATE TABLE %1 (id INTEGER PRIMARY KEY, bytes BLOB NOT NULL)").arg(c.store));
            db.exec(QStringLiteral("CREATE TRIGGER %1_delete AFTER DELETE ON %2 BEGIN DELETE FROM %1 WHERE id = old.id; END")
                        .arg(c.store, c.table));
        }
        // A row without a document gets no entry at all, while the empty report gets one with a
        // zero-length value, which the NOT NULL column accepts.
        for (const StoredDocument &d : std::as_const(documents))
            if (version == 1 && !d.bytes.isNull())
                db.exec(QStringLiteral("INSERT INTO %1 (id, bytes) VALUES (:id, :b)").arg(documentColumns(d.slot).store),
                        {{QStringLiteral("id"), d.row}, {QStringLiteral("b"), d.bytes.isEmpty() ? QByteArray("") : d.bytes}});
        db.exec(QStringLiteral("PRAGMA user_version = %1").arg(version));
        tx.commit();
    }

    // The total the converting stage must report. Null and empty documents add nothing, so the sum
    // is (3 * ChunkSize + 17) + 0 + 1 + ChunkSize, that is 4 * ChunkSize + 18.
    qint64 documentBytes() const
    {
        qint64 n = 0;
        for (const StoredDocument &d : documents)
            n += d.bytes.size();
        return n;
    }

    // Call it before a test adds journal entries, as it expects the journal empty. A failed
    // QCOMPARE leaves this function alone: the failure is recorded, but the calling test runs on.
    void verifyCurrent(Database &db) const
    {
        QCOMPARE(db.schemaVersion(), schema::Version);
        // The table for the mark of a move must exist and hold no row, or the file would count as
        // moved and refuse writes.
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(schema::MovedTable)).toInt(), 0);
        // The journal starts empty and takes the first judgement after the upgrade.
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM lantira_journal")).toInt(), 0);
        for (const StoredDocument &d : documents) {
            // Size tells the cases apart where comparing bytes could not: -1 for the event without
            // an order, 0 for the empty report.
            QCOMPARE(documents::size(db, d.slot, d.row), d.bytes.isNull() ? qint64(-1) : qint64(d.bytes.size()));
            if (!d.bytes.isNull()) {
                QBuffer out;
                out.open(QIODevice::WriteOnly);
                documents::read(db, d.slot, d.row, out);
                QCOMPARE(out.data(), d.bytes);
            }
        }
    }

    // Named after the version left behind, not the one reached: res.dat at version 1 gives
    // res.dat.v1.bak.
    QString copyPath() const { return ws.databasePath() + QStringLiteral(".v%1.bak").arg(version); }
};

} // namespace

// Each test makes its own OldDatabase, so none relies on what another left and any can be run
// alone.
class UpgradeTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // A skip in initTestCase() skips every test of the class, so none of them has to ask for
        // itself.
        if (test::Workspace::onServer())
            QSKIP("only a database file can hold the first schema");
    }
    void upgradeKeepsEveryDocumentAndACopy();
    void addingATableKeepsNoCopy();
    void theCopyIsAsPrivateAsTheFile_data();
    void theCopyIsAsPrivateAsTheFile();
    void failedUpgradeChangesNothing_data();
    void failedUpgradeChangesNothing();
    void oldSchemaIsRefusedUnchangedNamingTheCommand();
    void adminToolUpgradesOnce_data();
    void adminToolUpgradesOnce();
    void programUpgradesAtStart_data();
    void programUpgradesAtStart();
};

void UpgradeTest::upgradeKeepsEveryDocumentAndACopy()
{
    OldDatabase old;
    QList<std::tuple<schema::Stage, qint64, qint64>> steps;
    // Returning true lets the upgrade go on; failedUpgradeChangesNothing() returns false to cancel
    // it.
    const QString copy = schema::upgrade(old.ws.databasePath(), [&](schema::Stage s, qint64 done, qint64 total) {
        steps << std::make_tuple(s, done, total);
        return true;
    }).copy;
    QCOMPARE(copy, old.copyPath());
    old.verifyCurrent(old.ws.db());
    QVERIFY(old.ws.db().scalar(QStringLiteral("PRAGMA integrity_check")).toString() == QStringLiteral("ok"));

    // Progress: the copy first, then the documents, each rising to its total.
    QVERIFY(!steps.isEmpty());
    // Below any real count, so a stage may begin by reporting 0. It is set back at the change of
    // stage, where the count starts over.
    qint64 last = -1;
    schema::Stage stage = schema::Stage::Copy;
    for (const auto &[s, done, total] : steps) {
        if (s != stage) {
            // The only change allowed is from copying to converting; a later step back to Copy
            // fails here.
            QCOMPARE(s, schema::Stage::Convert);
            stage = s;
            last = -1;
        }
        QVERIFY(done >= last && done <= total);
        last = done;
    }
    QCOMPARE(std::get<0>(steps.last()), schema::Stage::Convert);
    QCOMPARE(std::get<1>(steps.last()), old.documentBytes());
    QCOMPARE(std::get<2>(steps.last()), old.documentBytes());

    // The copy is the database as it was: the earlier version can still open it.
    Database kept(copy, Database::OpenMode::ForUpgrade);
    QCOMPARE(kept.schemaVersion(), 1);
    // The bytes column belongs to the version 1 table, so the query itself also shows that the
    // copy kept the old layout.
    for (const StoredDocument &d : old.documents)
        QCOMPARE(kept.scalar(QStringLiteral("SELECT bytes FROM %1 WHERE id = :id").arg(documentColumns(d.slot).store),
                             {{QStringLiteral("id"), d.row}})
                     .toByteArray(),
                 d.bytes.isNull() ? QByteArray() : d.bytes);

    // Deleting a row still takes its document's parts with it.
    const StoredDocument &order = old.documents.first();
    // The order was split over several rows with the same owner, so the count below reaches 0 only
    // if the upgraded trigger removes them all.
    old.ws.db().exec(QStringLiteral("DELETE FROM proekti WHERE id = :id"), {{QStringLiteral("id"), order.row}});
    QCOMPARE(old.ws.db().scalar(QStringLiteral("SELECT count(*) FROM proekti_prikaz WHERE owner = :id"), {{QStringLiteral("id"), order.row}}).toInt(), 0);

    // Upgrading again finds nothing to do and keeps no second copy.
    QVERIFY(!schema::upgrade(old.ws.databasePath()).changed);
    QVERIFY(!QFile::exists(old.ws.databasePath() + QStringLiteral(".v1-2.bak")));
}

void UpgradeTest::addingATableKeepsNoCopy()
{
    OldDatabase old(2);
    // Listed once the old database is complete, so that any file the upgrade leaves behind shows
    // up, whatever its name.
    const QStringList files = test::folderEntries(old.ws.path());
    QList<schema::Stage> stages;
    const schema::Upgraded upgraded = schema::upgrade(old.ws.databasePath(), [&](schema::Stage s, qint64, qint64) {
        stages << s;
        return true;
    });
    // The transaction alone keeps the file whole: no copy of it costs its size on the disk again.
    QVERIFY(upgraded.changed);
    QCOMPARE(upgraded.copy, QString());
    QVERIFY(!stages.contains(schema::Stage::Copy));
    QCOMPARE(test::folderEntries(old.ws.path()), files);
    old.verifyCurrent(old.ws.db());
    // A file of this schema can be marked as moved, and then takes no write.
    Database db(old.ws.databasePath());
    {
        // The inner block ends this transaction before another connection, the workspace's own,
        // tries to begin one and meets the mark.
        Transaction tx(db);
        db.markMoved(QStringLiteral("postgresql://db.example.org/lantira"));
        tx.commit();
    }
    QVERIFY_THROWS_EXCEPTION(Refused, Transaction(old.ws.db()));
}

void UpgradeTest::theCopyIsAsPrivateAsTheFile_data()
{
    QTest::addColumn<int>("fileMode");
    QTest::addColumn<int>("copyMode");
    QTest::newRow("the owner's only") << 0600 << 0600;
    QTest::newRow("readable by everybody, as files were made before") << 0644 << 0600;
    QTest::newRow("shared with a group") << 0660 << 0660;
}

void UpgradeTest::theCopyIsAsPrivateAsTheFile()
{
    QFETCH(int, fileMode);
    QFETCH(int, copyMode);
    OldDatabase old;
    const QByteArray path = QFile::encodeName(old.ws.databasePath());
    QVERIFY(::chmod(path.constData(), mode_t(fileMode)) == 0);
    const QString copy = schema::upgrade(old.ws.databasePath()).copy;
    QCOMPARE(copy, old.copyPath());
    struct stat file = {};
    struct stat kept = {};
    QVERIFY(::stat(path.constData(), &file) == 0 && ::stat(QFile::encodeName(copy).constData(), &kept) == 0);
    // The mask removes the file type and leaves the permission bits: 0100600 becomes 0600.
    QCOMPARE(int(kept.st_mode & 07777), copyMode);
    // Group permissions mean the same on the copy only if it belongs to the same group as the
    // file.
    QCOMPARE(kept.st_gid, file.st_gid);
}

void UpgradeTest::failedUpgradeChangesNothing_data()
{
    QTest::addColumn<int>("stopIn");
    QTest::newRow("cancelled while copying") << int(schema::Stage::Copy);
    QTest::newRow("cancelled while converting") << int(schema::Stage::Convert);
}

void UpgradeTest::failedUpgradeChangesNothing()
{
    QFETCH(int, stopIn);
    OldDatabase old;
    QVERIFY_THROWS_EXCEPTION(Cancelled, schema::upgrade(old.ws.databasePath(), [&](schema::Stage s, qint64 done, qint64) {
        // Waits for done > 0, so the cancel comes when part of the stage's work is already done
        // and has to be undone.
        return !(int(s) == stopIn && done > 0);
    }));
    QCOMPARE(old.ws.db().schemaVersion(), 1);
    for (const StoredDocument &d : old.documents)
        QCOMPARE(old.ws.db()
                     .scalar(QStringLiteral("SELECT bytes FROM %1 WHERE id = :id").arg(documentColumns(d.slot).store),
                             {{QStringLiteral("id"), d.row}})
                     .toByteArray(),
                 d.bytes.isNull() ? QByteArray() : d.bytes);
    // When cancelled while converting, the copy stage is already over, so a finished copy must be
    // removed too, not just a partial one.
    QVERIFY(!QFile::exists(old.copyPath()));
    QVERIFY(!QFile::exists(old.copyPath() + QStringLiteral(".part")));
    // And it can be done afterwards.
    QCOMPARE(schema::upgrade(old.ws.databasePath()).copy, old.copyPath());
    old.verifyCurrent(old.ws.db());
}

void UpgradeTest::oldSchemaIsRefusedUnchangedNamingTheCommand()
{
    OldDatabase old;
    try {
        // Opened in the default mode, which must throw; QFAIL is reached only if it does not.
        Database db(old.ws.databasePath());
        QFAIL("an earlier schema was opened for work");
    } catch (const OutdatedSchema &e) {
        QVERIFY2(e.message().contains(databaseTexts::UpgradeCommand), qPrintable(e.message()));
        QVERIFY2(e.message().contains(QStringLiteral("res.dat")), qPrintable(e.message()));
    }
    QCOMPARE(old.ws.db().schemaVersion(), 1);
    QVERIFY(!QFile::exists(old.copyPath()));
}

// Only version 1 expects a copy, since only there are stored documents rewritten; the later
// versions just gain tables, columns or triggers. programUpgradesAtStart() uses the same rows.
void UpgradeTest::adminToolUpgradesOnce_data()
{
    QTest::addColumn<int>("fromVersion");
    QTest::addColumn<bool>("copied");
    QTest::newRow("documents split, a copy kept") << 1 << true;
    QTest::newRow("a table added, no copy") << 2 << false;
    QTest::newRow("the journal added, no copy") << 3 << false;
    QTest::newRow("edits journalled, no copy") << 4 << false;
    QTest::newRow("the bin added, no copy") << 5 << false;
    QTest::newRow("the reminders' marks added, no copy") << 6 << false;
}

// Beyond the upgrade itself, this works with the file as users would: a verdict, an edit, the bin
// and a replaced order each need tables or triggers that some earlier version lacked.
void UpgradeTest::adminToolUpgradesOnce()
{
    QFETCH(int, fromVersion);
    QFETCH(bool, copied);
    OldDatabase old(fromVersion);
    const test::AdminRun first = test::runAdmin(old.ws.path(), {QStringLiteral("upgrade")});
    QVERIFY2(first.exitCode == 0, qPrintable(first.err));
    QVERIFY2(first.out.contains(QStringLiteral("обновлена до версии схемы %1").arg(schema::Version)), qPrintable(first.out));
    QCOMPARE(first.out.contains(QStringLiteral("res.dat.v%1.bak").arg(fromVersion)), copied);
    QCOMPARE(QFile::exists(old.copyPath()), copied);
    old.verifyCurrent(old.ws.db());
    // The newest report of the task: the journal of the upgraded file takes its verdict.
    const qint64 report = old.documents.last().row;
    reports::setStatus(old.ws.db(), report, ReportStatus::Rejected, old.boss, QStringLiteral("Нет подписи"));
    QCOMPARE(old.ws.db()
                 .scalar(QStringLiteral("SELECT note FROM lantira_journal WHERE id_otcet=:p1"), {{QStringLiteral("p1"), report}})
                 .toString(),
             QStringLiteral("Нет подписи"));
    // And an edit of its event, a row per field.
    QVERIFY(events::edit(old.ws.db(), old.withOrder, events::fields(old.ws.db(), old.withOrder),
                         [&] {
                             // Only the name differs from the current fields, so the edit leaves a
                             // single journal row with a field, and the query below can read it
                             // without further choice.
                             events::EventFields f = events::fields(old.ws.db(), old.withOrder);
                             f.name = QStringLiteral("Исправленное");
                             return f;
                         }(),
                         old.boss));
    QCOMPARE(old.ws.db()
                 .scalar(QStringLiteral("SELECT new_value FROM lantira_journal WHERE field IS NOT NULL AND id_proekti=:p1"),
                         {{QStringLiteral("p1"), old.withOrder}})
                 .toString(),
             QStringLiteral("Исправленное"));
    // The bin takes the event and gives it back whole; its order, replaced, stays in the journal.
    events::remove(old.ws.db(), old.withOrder, old.boss);
    QVERIFY(events::isInBin(old.ws.db(), old.withOrder));
    events::restore(old.ws.db(), old.withOrder, old.boss);
    const QString newOrder = old.ws.writeFile(QStringLiteral("новый.pdf"), QByteArray("new order"));
    // The fields before and after are the same, so the new order file is the only change.
    QVERIFY(events::edit(old.ws.db(), old.withOrder, events::fields(old.ws.db(), old.withOrder),
                         events::fields(old.ws.db(), old.withOrder), old.boss, newOrder));
    const qint64 replaced = old.ws.db()
                                .scalar(QStringLiteral("SELECT id FROM lantira_journal WHERE action=:p1"),
                                        {{QStringLiteral("p1"), int(schema::JournalAction::OrderReplaced)}})
                                .toLongLong();
    // The order's bytes from before the upgrade must come back out of the journal, having passed
    // through conversion, the bin and the replacement.
    QCOMPARE(old.ws.readDocument(DocumentSlot::ReplacedOrder, replaced), old.documents.first().bytes);
    QCOMPARE(old.ws.readDocument(DocumentSlot::EventOrder, old.withOrder), QByteArray("new order"));
    // Any count will do; a valid result shows that the table is there to be queried.
    QVERIFY(old.ws.db().scalar(QStringLiteral("SELECT count(*) FROM lantira_reminded")).isValid());
    const test::AdminRun again = test::runAdmin(old.ws.path(), {QStringLiteral("upgrade")});
    QCOMPARE(again.exitCode, 0);
    QVERIFY2(again.out.contains(QStringLiteral("ничего не изменено")), qPrintable(again.out));
    const test::AdminRun check = test::runAdmin(old.ws.path(), {QStringLiteral("check")});
    QCOMPARE(check.exitCode, 0);
}

void UpgradeTest::programUpgradesAtStart_data()
{
    adminToolUpgradesOnce_data();
}

void UpgradeTest::programUpgradesAtStart()
{
    QFETCH(int, fromVersion);
    QFETCH(bool, copied);
    OldDatabase old(fromVersion);
    // The login below picks a name and types no password, so the stored ones are cleared first.
    old.ws.db().exec(QStringLiteral("UPDATE users SET pass = NULL"));
    // Answers each message with yes, so that no dialog waits for a user while the program starts.
    Messages::setResponder([](const Messages::Shown &) { return true; });
    Program program;
    bool shown = false;
    const int code = test::runUntilMainWindowShown(
        program,
        [&](LoginWindow &w) {
            w.nameList()->setKey(old.boss);
            QTest::mouseClick(w.loginButton(), Qt::LeftButton);
        },
        [&](Program &) { shown = true; });
    // Cleared before the checks, because a failing check returns at once and would leave the
    // responder set.
    Messages::clearResponder();
    QCOMPARE(code, 0);
    QVERIFY(shown);
    QCOMPARE(QFile::exists(old.copyPath()), copied);
    old.verifyCurrent(old.ws.db());
}

// The program test opens real windows, so it needs the application object that QTEST_MAIN creates
// for widgets.
QTEST_MAIN(UpgradeTest)
#include "tst_upgrade.moc"
