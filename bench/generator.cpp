/*
 * Fills a new database with synthetic rows for the benchmarks. generate creates the database and
 * its schema, inserts sections, one document type and the people, then loops over events, tasks
 * and reports with four prepared statements. Those rows carry keys counted by the loops, so
 * references between them are known without reading anything back. Nothing is random: values
 * follow from the counters by remainders, and the same Scale gives the same rows.
 */
#include "generator.h"

#include "data/database.h"
#include "data/documents.h"
#include "data/reportstatus.h"
#include "data/schema.h"

#include <QDate>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <QVariant>

#include <cstring>

namespace lantira::bench {

namespace {

constexpr int Sections = 20;
constexpr int Supervisors = 10;
// With ten supervisors stored first, executors hold the keys 11 to 210.
constexpr int Executors = 200;

// A failed prepare becomes an Error at once, so a statement that does not fit the schema is
// reported before the loops start.
QSqlQuery prepared(Database &db, const QString &statement)
{
    QSqlQuery q(db.sql());
    if (!q.prepare(statement))
        throw Error(QStringLiteral("Не удалось подготовить запрос генератора."), q.lastError().text());
    return q;
}

// Throwing leaves generate before its commit, so one failed row stops the whole load.
void run(QSqlQuery &q)
{
    if (!q.exec())
        throw Error(QStringLiteral("Не удалось записать строку генератора."), q.lastError().text());
}

} // namespace

void generate(const QString &path, const Scale &scale)
{
    Database db(path, Database::OpenMode::CreateNew);
    schema::create(db);
    Transaction tx(db);
    // The keys are left to the database here; events refer to sections as 1 to 20, which relies on
    // numbering from 1.
    for (int i = 0; i < Sections; ++i)
        db.exec(QStringLiteral("INSERT INTO S_razdel (tip_name) VALUES (:n)"), {{QStringLiteral("n"), QStringLiteral("Раздел %1").arg(i + 1)}});
    // The one document type; the report statement below names it by the literal key 1.
    db.exec(QStringLiteral("INSERT INTO s_file_opis (file_opis) VALUES ('Отчёт')"));
    // Supervisors first, so their keys are 1..Supervisors; executors follow.
    for (int i = 0; i < Supervisors + Executors; ++i)
        db.exec(QStringLiteral("INSERT INTO users (fio, mon, pror) VALUES (:f, 1, :p)"),
                {{QStringLiteral("f"), QStringLiteral("Сотрудник %1 Иванович").arg(i + 1)}, {QStringLiteral("p"), i < Supervisors ? 1 : 0}});

    const DocumentColumns doc = documentColumns(DocumentSlot::ReportFile);
    QSqlQuery event = prepared(db, QStringLiteral("INSERT INTO proekti (id, id_tip, name, dat_isp_plan, url, id_prorektor, dat, dat_isp_fact) "
                                                  "VALUES (?, ?, ?, ?, 'https://example.org/', ?, '01.01.2026', ?)"));
    QSqlQuery task = prepared(db, QStringLiteral("INSERT INTO ispolniteli (id, id_proekti, id_users, opis, dat) VALUES (?, ?, ?, ?, '15.02.2026')"));
    QSqlQuery report = prepared(db, QStringLiteral("INSERT INTO otcet (id, id_ispoln, id_users, dat, id_file_opis, opis, file_name, ver, good, id_proekti) "
                                                   "VALUES (?, ?, ?, '20.02.2026', 1, 'Отчёт о выполнении', 'report.pdf', 1, ?, ?)"));
    // The table name is put in as text because SQL placeholders stand for values only.
    QSqlQuery bytes = prepared(db, QStringLiteral("INSERT INTO %1 (owner, part, bytes) VALUES (?, 0, ?)").arg(doc.store));

    // Widening the first factor makes the whole product 64-bit. The defaults give 2000 * 3 * 2 =
    // 12000 reports.
    const qint64 reports = qint64(scale.events) * scale.tasksPerEvent * scale.reportsPerTask;
    // A total of 1200000000 bytes over 12000 reports gives 100000 bytes each; the remainder is
    // dropped. With no reports the division is skipped.
    const qint64 perReport = scale.documentTotal > 0 && reports > 0 ? scale.documentTotal / reports : scale.documentBytes;
    // Never shorter than eight bytes, since the loop writes a 64-bit report key at its start.
    QByteArray document(qsizetype(std::max<qint64>(perReport, sizeof(qint64))), 'x');
    const QDate start(2020, 1, 1);
    qint64 taskId = 0;
    qint64 reportId = 0;
    for (int e = 1; e <= scale.events; ++e) {
        // Every tenth event is done; plan dates spread over eight years.
        event.bindValue(0, e);
        event.bindValue(1, 1 + e % Sections);
        event.bindValue(2, QStringLiteral("Мероприятие номер %1").arg(e));
        event.bindValue(3, start.addDays(e % 3000).toString(QStringLiteral("yyyy-MM-dd 00:00:00")));
        event.bindValue(4, 1 + e % Supervisors);
        event.bindValue(5, e % 10 == 0 ? QVariant(QStringLiteral("10.01.2026")) : QVariant());
        run(event);
        for (int t = 0; t < scale.tasksPerEvent; ++t) {
            ++taskId;
            // Stays within 11 to 210: task 1 goes to person 12, task 200 to person 11. The task's
            // reports reuse the value, so their author is its executor.
            const qint64 executor = Supervisors + 1 + (taskId % Executors);
            task.bindValue(0, taskId);
            task.bindValue(1, e);
            task.bindValue(2, executor);
            task.bindValue(3, QStringLiteral("Задание %1").arg(taskId));
            run(task);
            for (int r = 0; r < scale.reportsPerTask; ++r) {
                ++reportId;
                // Only a task's last report can be other than rejected. With two reports per task,
                // report 1 is Rejected and 2 is New, while 5 is Rejected and 6 is Accepted.
                const ReportStatus status = r + 1 < scale.reportsPerTask ? ReportStatus::Rejected
                                            : reportId % 3 == 0             ? ReportStatus::Accepted
                                                                             : ReportStatus::New;
                report.bindValue(0, reportId);
                report.bindValue(1, taskId);
                report.bindValue(2, executor);
                report.bindValue(3, int(status));
                report.bindValue(4, e);
                run(report);
                // The key overwrites the first eight bytes, so no two documents are equal though
                // one buffer serves them all.
                std::memcpy(document.data(), &reportId, sizeof reportId);
                bytes.bindValue(0, reportId);
                bytes.bindValue(1, document);
                run(bytes);
            }
        }
    }
    // Rows were given their keys here: a server's key sequences go on after them.
    db.keysFollowRows();
    tx.commit();
    // A server plans by its statistics, which a bulk load leaves empty until autovacuum comes by.
    if (Database::isServerLocation(path))
        db.exec(QStringLiteral("ANALYZE"));
}

} // namespace lantira::bench
