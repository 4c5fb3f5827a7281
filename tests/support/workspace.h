#pragma once

#include "data/database.h"
#include "data/dates.h"
#include "data/documents.h"
#include "data/reportstatus.h"

#include <QByteArray>
#include <QDate>
#include <QDir>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <memory>

namespace lantira::test {

// The keys of the people and the section made by Workspace::addSectionPeople.
struct SectionPeople
{
    qint64 boss = 0;
    QList<qint64> executors;
    qint64 section = 0;
};

// A temporary working folder holding a fresh, empty res.dat, or on a test server a lantira.ini
// naming a fresh database there; the process works inside it while the workspace lives (the
// program looks for its database from its working directory).
class Workspace final
{
public:
    Workspace();
    ~Workspace();
    Q_DISABLE_COPY_MOVE(Workspace)

    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }
    // Where the database is: res.dat in the folder, or, when LANTIRA_TEST_DATABASE names a
    // PostgreSQL server, the address of a database of its own there.
    QString databasePath() const { return m_location; }
    static QString testServer();
    static bool onServer() { return !testServer().isEmpty(); }
    // A second connection of its own, for arranging rows and checking what was stored.
    Database &db() { return *m_db; }

    // Small builders; each returns the new row's key.
    qint64 addSection(const QString &name);
    qint64 addDocType(const QString &name);
    qint64 addUser(const QString &fio, const QVariant &pror = 0, const QVariant &mon = 1,
                   const QVariant &password = QVariant());
    qint64 addEvent(qint64 section, const QString &name, qint64 supervisor, const QString &planIso = QStringLiteral("2026-03-01 00:00:00"),
                    const QVariant &doneText = QVariant(), const QVariant &url = QStringLiteral("https://example.org/"),
                    const QByteArray &order = QByteArray(), const QVariant &orderName = QVariant());
    // A supervisor and executors, all of whom may log in, and the section they work in. People
    // are added in the order given, so their keys follow it.
    SectionPeople addSectionPeople(const QString &supervisor, const QStringList &executors, const QString &section);
    qint64 addTask(qint64 event, qint64 user, const QString &task, const QString &deadline = QStringLiteral("15.02.2026"));
    qint64 addReport(qint64 task, qint64 user, const QVariant &good = QVariant(), const QVariant &ver = 1,
                     const QByteArray &file = QByteArray(), const QVariant &fileName = QStringLiteral("report.pdf"),
                     qint64 docType = 1, const QString &date = QStringLiteral("20.02.2026"),
                     const QString &description = QStringLiteral("Отчёт"));

    // The first column of every row of `statement`, joined with commas: a result to compare at a
    // glance, without an engine's own aggregate.
    QString joined(const QString &statement, const QVariantMap &params = {});

    // Makes the database itself refuse, with `message`, every new task whose text is `task`: a
    // failure in the middle of a write.
    void refuseTasks(const QString &task, const QString &message);
    // Ends what refuseTasks began: new tasks are stored again.
    void acceptTasks();

    // The bytes of a stored document, as the database holds them now.
    QByteArray readDocument(DocumentSlot slot, qint64 rowId);

    // Writes `bytes` to a file in the workspace and returns its full path.
    QString writeFile(const QString &name, const QByteArray &bytes) const;
    static QByteArray readFile(const QString &path);

private:
    QTemporaryDir m_dir;
    QString m_previousDir;
    QString m_location;
    QString m_serverDatabase;
    std::unique_ptr<Database> m_db;
};

// Whether `person` gets into the database at `location` with `password`, through a connection of
// its own, as "Войти" does: on a file by the stored hash, on a server by the server's own check.
bool signsIn(const QString &location, qint64 person, const QString &password);

// A deadline as the windows type it, `days` from today (negative: past).
inline QString daysFromToday(int days) { return dates::toText(QDate::currentDate().addDays(days)); }

// What a test's verdict carries: a rejection needs its reason, an acceptance goes without.
inline QString reasonFor(ReportStatus verdict)
{
    return verdict == ReportStatus::Rejected ? QStringLiteral("Приложите подписанный вариант") : QString();
}

} // namespace lantira::test
