// One copy of the program at work, for the concurrency and crash tests: it runs the program's
// operations through the data layer on a shared database and logs every acknowledged write.
//
//   lantira_stress_worker mixed  DB WORKER OPERATIONS LOG RANDOM_BASE
//   lantira_stress_worker reader DB WORKER OPERATIONS LOG RANDOM_BASE
//   lantira_stress_worker crash  DB WORKER ORDER_BYTES LOG RANDOM_BASE   (adds events until killed)
//
// Log lines, tab-separated, each flushed as soon as the write is acknowledged:
//   E  event  name  user1,user2,user3      an event with its three assignments
//   R  report task  event                   a report, with the event its task belonged to
//   V  report status                        a verdict
//   M  event                                marked done
//   D  event                                deleted
//   L  rows                                 the lists were re-read
//   S  operation  message                   refused by a rule (another copy changed the data)
//   F  operation  message                   any other failure
#include "data/assignments.h"
#include "data/datamodule.h"
#include "data/database.h"
#include "data/error.h"
#include "data/events.h"
#include "data/reports.h"
#include "data/reportstatus.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTextStream>

#include <cstdio>

using namespace lantira;

namespace {

class Worker
{
public:
    Worker(const QString &db, int id, const QString &log, quint32 randomBase)
        : m_dm(db, nullptr, DataModule::EventsList::OnDemand), m_id(id), m_log(log), m_random(randomBase)
    {
        if (!m_log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
            throw Error(QStringLiteral("log not writable"));
        m_users = column(QStringLiteral("SELECT id FROM users ORDER BY id"));
        m_section = m_dm.db().scalar(QStringLiteral("SELECT min(id) FROM S_razdel"));
        m_type = m_dm.db().scalar(QStringLiteral("SELECT min(id) FROM s_file_opis"));
    }

    Database &db() { return m_dm.db(); }
    // The first person supervises every event the workers add, and judges, closes and deletes them.
    qint64 supervisor() const { return m_users.first().toLongLong(); }

    void log(const QStringList &fields)
    {
        const QByteArray line = fields.join(QLatin1Char('\t')).toUtf8() + '\n';
        m_log.write(line);
    }

    QString writeFile(const QString &name, qint64 size)
    {
        const QString path = QDir::temp().filePath(QStringLiteral("stress-%1-%2-%3").arg(QCoreApplication::applicationPid()).arg(m_id).arg(name));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw Error(QStringLiteral("temporary file not writable"));
        QByteArray block(64 * 1024, Qt::Uninitialized);
        for (qint64 left = size; left > 0;) {
            for (qsizetype i = 0; i < block.size(); i += 4)
                *reinterpret_cast<quint32 *>(block.data() + i) = m_random.generate();
            const qint64 n = std::min<qint64>(left, block.size());
            f.write(block.constData(), n);
            left -= n;
        }
        return path;
    }

    QVariantList column(const QString &sql)
    {
        QVariantList out;
        QSqlQuery q = db().exec(sql);
        while (q.next())
            out << q.value(0);
        return out;
    }

    QVariant pick(const QString &sql)
    {
        const QVariantList all = column(sql);
        return all.isEmpty() ? QVariant() : all.at(int(m_random.bounded(quint32(all.size()))));
    }

    qint64 addEvent(qint64 orderBytes)
    {
        const QString name = QStringLiteral("w%1-%2").arg(m_id).arg(++m_serial);
        events::NewEvent e;
        e.section = m_section;
        e.name = name;
        e.plan = QDate::currentDate().addDays(30).toString(QStringLiteral("dd.MM.yyyy"));
        e.url = QStringLiteral("https://example.org/") + name;
        e.supervisor = supervisor();
        e.orderFile = writeFile(QStringLiteral("order.pdf"), orderBytes);
        QVector<assignments::NewAssignment> tasks;
        QStringList users;
        for (int i = 0; i < 3; ++i) {
            const qint64 user = m_users.at(int(m_random.bounded(quint32(m_users.size())))).toLongLong();
            tasks.append({user, QStringLiteral("%1 задача %2").arg(name).arg(i + 1), e.plan});
            users << QString::number(user);
        }
        const qint64 id = events::add(db(), e, tasks);
        log({QStringLiteral("E"), QString::number(id), name, users.join(QLatin1Char(','))});
        return id;
    }

    void attach()
    {
        const QVariant task = pick(QStringLiteral("SELECT ispolniteli.id FROM ispolniteli JOIN proekti ON proekti.id = "
                                                  "ispolniteli.id_proekti WHERE proekti.dat_isp_fact IS NULL"));
        if (task.isNull())
            return;
        const QVariant event = db().scalar(QStringLiteral("SELECT id_proekti FROM ispolniteli WHERE id = :t"), {{QStringLiteral("t"), task}});
        const QVariant author = db().scalar(QStringLiteral("SELECT id_users FROM ispolniteli WHERE id = :t"), {{QStringLiteral("t"), task}});
        reports::Submission s{task, author.isValid() ? author : m_users.first(), m_type, QStringLiteral("Отчёт"),
                              writeFile(QStringLiteral("report.pdf"), 2048 + m_random.bounded(8192u))};
        const qint64 id = reports::attach(db(), s);
        log({QStringLiteral("R"), QString::number(id), task.toString(), event.toString()});
    }

    void verdict()
    {
        const QVariant report = pick(QStringLiteral("SELECT id FROM otcet WHERE good = 0 OR good IS NULL"));
        if (report.isNull())
            return;
        const ReportStatus status = m_random.bounded(2u) ? ReportStatus::Accepted : ReportStatus::Rejected;
        reports::setStatus(db(), report, status, supervisor());
        log({QStringLiteral("V"), report.toString(), QString::number(int(status))});
    }

    void markDone()
    {
        const QVariant event = pick(QStringLiteral("SELECT id FROM proekti WHERE dat_isp_fact IS NULL"));
        if (event.isNull())
            return;
        if (events::markDone(db(), event, supervisor()))
            log({QStringLiteral("M"), event.toString()});
    }

    void remove()
    {
        const QVariant event = pick(QStringLiteral("SELECT id FROM proekti"));
        if (event.isNull())
            return;
        // To the bin, then out of it for good; another copy may have erased it in between.
        events::remove(db(), event, supervisor());
        log({QStringLiteral("D"), event.toString()});
        events::erase(db(), event, supervisor());
    }

    void readLists()
    {
        m_dm.openEvents();
        m_dm.events->refresh();
        m_dm.myTasks->setPerson(m_users.at(int(m_random.bounded(quint32(m_users.size())))));
        if (m_dm.myTasks->isOpen())
            m_dm.myTasks->refresh();
        else
            m_dm.myTasks->open();
        log({QStringLiteral("L"), QString::number(m_dm.events->recordCount())});
    }

    // One operation chosen at random; its outcome is logged either way.
    void step(bool readerOnly)
    {
        const quint32 roll = readerOnly ? 100 : m_random.bounded(100u);
        const char *what = roll < 25 ? "add" : roll < 50 ? "attach" : roll < 70 ? "verdict" : roll < 76 ? "done" : roll < 80 ? "delete" : "read";
        try {
            if (roll < 25)
                addEvent(1024 + m_random.bounded(64u * 1024));
            else if (roll < 50)
                attach();
            else if (roll < 70)
                verdict();
            else if (roll < 76)
                markDone();
            else if (roll < 80)
                remove();
            else
                readLists();
        } catch (const Refused &e) {
            log({QStringLiteral("S"), QLatin1String(what), e.message()});
        } catch (const Error &e) {
            log({QStringLiteral("F"), QLatin1String(what), e.message() + QStringLiteral(" | ") + e.detail()});
        }
    }

private:
    DataModule m_dm;
    int m_id;
    QFile m_log;
    QRandomGenerator m_random;
    QVariantList m_users;
    QVariant m_section;
    QVariant m_type;
    int m_serial = 0;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 7) {
        std::fprintf(stderr, "usage: lantira_stress_worker mixed|reader|crash DB WORKER COUNT LOG RANDOM_BASE\n");
        return 2;
    }
    const QString mode = QString::fromLocal8Bit(argv[1]);
    try {
        Worker w(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt(), QString::fromLocal8Bit(argv[5]),
                 QByteArray(argv[6]).toUInt());
        const qint64 count = QByteArray(argv[4]).toLongLong();
        if (mode == QLatin1String("crash")) {
            // Events with a large order, until the test kills the process.
            for (;;)
                w.addEvent(count);
        }
        for (qint64 i = 0; i < count; ++i)
            w.step(mode == QLatin1String("reader"));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
