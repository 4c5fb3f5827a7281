// The project card: judging reports, deleting rejected ones, marking the event done,
// downloading a report's document and opening the event's link.
#include "data/datamodule.h"
#include "data/dates.h"
#include "data/events.h"
#include "data/reports.h"
#include "data/reportstatus.h"
#include "support/messagelog.h"
#include "support/people.h"
#include "support/skin.h"
#include "support/widgetfonts.h"
#include "support/workspace.h"
#include "ui/datagrid.h"
#include "ui/eventpanel.h"
#include "ui/guard.h"
#include "ui/liverefresh.h"
#include "ui/messages.h"
#include "ui/projectcardwindow.h"
#include "ui/skins.h"
#include "ui/weblabel.h"
#include "ui/windowparts.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTableView>
#include <QTest>
#include <QTimer>

using namespace lantira;
using test::MessageLog;

namespace {

const QColor Lime(0, 255, 0);
const QColor Red(255, 0, 0);
const QColor White(255, 255, 255);
const QString Done = events::DoneRefusal;
const QString CannotDelete = reports::DeleteRefusal;

// One event with one task of the executor; reports are added per test.
struct Event : test::SupervisorAndExecutor
{
    qint64 type = ws.addDocType(QStringLiteral("Протокол"));
    qint64 id = ws.addEvent(section, QStringLiteral("Конференция"), boss);
    qint64 task = ws.addTask(id, me, QStringLiteral("Подготовить программу"));

    qint64 report(const QVariant &good, int ver = 1, const QByteArray &bytes = {})
    {
        return ws.addReport(task, me, good, ver, bytes, QStringLiteral("report.pdf"), type);
    }
    // The first report of a further task of the event.
    qint64 reportOfANewTask(const QVariant &good)
    {
        return ws.addReport(ws.addTask(id, me, QStringLiteral("Смета")), me, good, 1, {}, QStringLiteral("report.pdf"),
                            type);
    }
    QVariant good(qint64 report)
    {
        return ws.db().scalar(QStringLiteral("SELECT good FROM otcet WHERE id=:i"), {{QStringLiteral("i"), report}});
    }
    QVariant doneDate()
    {
        return ws.db().scalar(QStringLiteral("SELECT dat_isp_fact FROM proekti WHERE id=:i"),
                              {{QStringLiteral("i"), id}});
    }
};

// Opens the card the way the main window does: the event current, then openForEvent.
void openCard(DataModule &dm, ProjectCardWindow &card, qint64 eventId,
              const QString &url = QStringLiteral("https://example.org/"))
{
    QVERIFY(dm.events->locateEvent(eventId));
    card.openForEvent(eventId, url);
    card.show();
    QVERIFY(QTest::qWaitForWindowExposed(&card));
}

QAction *action(ProjectCardWindow &card, QLatin1String name)
{
    return card.findChild<QAction *>(name);
}

QColor rowColor(ProjectCardWindow &card, int row)
{
    auto *grid = card.findChild<DataGrid *>(objectNames::projectCard::ReportsGrid);
    return grid->model()->index(row, 0).data(Qt::BackgroundRole).value<QColor>();
}

// Receives the links handed to the desktop instead of a browser.
class LinkCatcher final : public QObject
{
    Q_OBJECT

public:
    LinkCatcher()
    {
        for (const char *scheme : {"http", "https", "mailto", "file", "ftp", "javascript"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
    ~LinkCatcher() override
    {
        for (const char *scheme : {"http", "https", "mailto", "file", "ftp", "javascript"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    Q_INVOKABLE void open(const QUrl &url) { opened << url; }
    QList<QUrl> opened;
};

} // namespace

class ProjectCardTest : public QObject
{
    Q_OBJECT

private slots:
    void judgingKeepsRowAndShowsColour();
    void judgingIsRefusedOnceDone_data();
    void judgingIsRefusedOnceDone();
    void onlyTheNewestVersionIsJudged_data();
    void onlyTheNewestVersionIsJudged();
    void aCardWithoutReportsTakesTheNewest();
    void eventDeletedElsewhereClosesTheCard_data();
    void eventDeletedElsewhereClosesTheCard();
    void deleteOnlyRejectedAfterYes_data();
    void deleteOnlyRejectedAfterYes();
    void markDoneAsksAndNeverOverwrites_data();
    void markDoneAsksAndNeverOverwrites();
    void anotherSupervisorsEventIsReadOnly();
    void reportDownloadsByteForByte();
    void enterInTheReportGridStartsNoCommand();
    void linkOpensOnlyWebAndMail_data();
    void linkOpensOnlyWebAndMail();
    // Last: it leaves the skin's palette behind.
    void controlsKeepTheirSizesUnderTheSkin_data();
    void controlsKeepTheirSizesUnderTheSkin();
};

void ProjectCardTest::judgingKeepsRowAndShowsColour()
{
    Event e;
    // Each the only version of its task, so each may be judged.
    const qint64 oldest = e.report(int(ReportStatus::New));
    const qint64 middle = e.reportOfANewTask(int(ReportStatus::New));
    const qint64 newest = e.reportOfANewTask(QVariant());
    DataModule dm;
    ProjectCardWindow card(dm, e.bossSession);
    openCard(dm, card, e.id);
    EventReportList *reports = card.reports();
    QCOMPARE(reports->recordCount(), 3);
    QCOMPARE(reports->key(0).toLongLong(), newest);
    QCOMPARE(rowColor(card, 0), White);

    // A sort set by the supervisor survives the judging, and so does the current row.
    reports->sortBy(EventReportList::Key, Qt::AscendingOrder);
    reports->setCurrentRow(1);
    QCOMPARE(reports->key().toLongLong(), middle);
    MessageLog log;
    const struct
    {
        QLatin1String item;
        ReportStatus status;
        QColor colour;
    } steps[] = {{objectNames::projectCard::RejectItem, ReportStatus::Rejected, Red},
                 {objectNames::projectCard::AcceptItem, ReportStatus::Accepted, Lime},
                 {objectNames::projectCard::RejectItem, ReportStatus::Rejected, Red}};
    for (const auto &step : steps) {
        action(card, step.item)->trigger();
        QCOMPARE(e.good(middle).toInt(), int(step.status));
        QCOMPARE(reports->status(), step.status);
        QCOMPARE(reports->currentRow(), 1);
        QCOMPARE(reports->key().toLongLong(), middle);
        QCOMPARE(reports->sortColumn(), int(EventReportList::Key));
        QCOMPARE(reports->sortOrder(), Qt::AscendingOrder);
        QCOMPARE(rowColor(card, 1), step.colour);
        QCOMPARE(rowColor(card, 0), White);
    }
    QCOMPARE(e.good(oldest).toInt(), int(ReportStatus::New));
    QVERIFY(e.good(newest).isNull());
    QVERIFY(log.textsExcept(Messages::Kind::Question).isEmpty());
}

void ProjectCardTest::judgingIsRefusedOnceDone_data()
{
    QTest::addColumn<QString>("markedDone");
    QTest::newRow("done before the card opened") << "before";
    QTest::newRow("marked done in this card") << "here";
    QTest::newRow("marked done by another copy while the card is open") << "elsewhere";
}

void ProjectCardTest::judgingIsRefusedOnceDone()
{
    QFETCH(QString, markedDone);
    Event e;
    const auto markDoneInTheFile = [&e] {
        e.ws.db().exec(QStringLiteral("UPDATE proekti SET dat_isp_fact='02.03.2026' WHERE id=:i"),
                       {{QStringLiteral("i"), e.id}});
    };
    if (markedDone == QLatin1String("before"))
        markDoneInTheFile();
    const qint64 report = e.report(int(ReportStatus::New));
    DataModule dm;
    ProjectCardWindow card(dm, e.bossSession);
    openCard(dm, card, e.id);
    MessageLog log(true);
    if (markedDone == QLatin1String("here")) {
        card.findChild<QPushButton *>(objectNames::projectCard::DoneButton)->click();
        QCOMPARE(card.findChild<QLabel *>(objectNames::eventPanel::DoneDate)->text(), dates::todayText());
    } else if (markedDone == QLatin1String("elsewhere")) {
        markDoneInTheFile();
    }
    action(card, objectNames::projectCard::AcceptItem)->trigger();
    action(card, objectNames::projectCard::RejectItem)->trigger();
    QCOMPARE(log.textsExcept(Messages::Kind::Question), QStringList({Done, Done}));
    QCOMPARE(e.good(report).toInt(), int(ReportStatus::New));
    // The card now shows the event as done.
    QVERIFY(!card.findChild<QLabel *>(objectNames::eventPanel::DoneDate)->text().isEmpty());
    QVERIFY(!card.findChild<QPushButton *>(objectNames::projectCard::DoneButton)->isEnabled());
}

void ProjectCardTest::onlyTheNewestVersionIsJudged_data()
{
    // How the card learns of the version another copy attached: it re-reads by itself, F5, or
    // not at all until the verdict is refused.
    QTest::addColumn<QString>("reread");
    QTest::newRow("live refresh") << "live";
    QTest::newRow("F5") << "F5";
    QTest::newRow("the verdict itself") << "verdict";
}

// Version 1 rejected, the executor attaches version 2 elsewhere: version 1 can no longer be judged.
void ProjectCardTest::onlyTheNewestVersionIsJudged()
{
    QFETCH(QString, reread);
    Event e;
    const qint64 first = e.report(int(ReportStatus::New), 1);
    DataModule dm;
    ProjectCardWindow card(dm, e.bossSession);
    openCard(dm, card, e.id);
    ChangeWatcher watcher(dm.db());
    auto *accept = card.findChild<QPushButton *>(QStringLiteral("AcceptButton"));
    auto *reject = card.findChild<QPushButton *>(QStringLiteral("RejectButton"));
    MessageLog log;
    reject->click();
    QCOMPARE(e.good(first).toInt(), int(ReportStatus::Rejected));
    const qint64 second = e.report(int(ReportStatus::New), 2);

    if (reread == QLatin1String("live")) {
        QVERIFY(watcher.check());
    } else if (reread == QLatin1String("F5")) {
        ListRefresher::of(&card)->refreshNow();
    } else {
        // The card still shows version 1 as the latest.
        QVERIFY(accept->isEnabled());
        accept->click();
        QCOMPARE(log.allTexts(), QStringList{reports::NotNewestVersion.arg(2)});
    }
    EventReportList *reports = card.reports();
    QCOMPARE(reports->recordCount(), 2);
    // The supervisor's row stays on version 1, and nothing judges it any more.
    QCOMPARE(reports->key().toLongLong(), first);
    for (QObject *command :
         std::initializer_list<QObject *>{accept, reject, action(card, objectNames::projectCard::AcceptItem),
                                          action(card, objectNames::projectCard::RejectItem)})
        QVERIFY2(!command->property("enabled").toBool(), qPrintable(command->objectName()));
    log.shown.clear();
    runGuarded(&card, [&] { card.setStatus(ReportStatus::Accepted); });
    QCOMPARE(log.allTexts(), QStringList{reports::NotNewestVersion.arg(2)});
    QCOMPARE(e.good(first).toInt(), int(ReportStatus::Rejected));
    QCOMPARE(e.good(second).toInt(), int(ReportStatus::New));

    // Version 2 is judged as usual.
    QVERIFY(reports->locate(EventReportList::Key, second));
    QVERIFY(accept->isEnabled());
    QVERIFY(action(card, objectNames::projectCard::AcceptItem)->isEnabled());
    log.shown.clear();
    accept->click();
    QCOMPARE(log.allTexts(), QStringList());
    QCOMPARE(e.good(second).toInt(), int(ReportStatus::Accepted));
    QCOMPARE(e.good(first).toInt(), int(ReportStatus::Rejected));
}

// A card opened before any report came in takes the newest one once reports arrive, whatever
// the grid's sort: the supervisor had chosen none.
void ProjectCardTest::aCardWithoutReportsTakesTheNewest()
{
    Event e;
    DataModule dm;
    ProjectCardWindow card(dm, e.bossSession);
    openCard(dm, card, e.id);
    ChangeWatcher watcher(dm.db());
    EventReportList *reports = card.reports();
    reports->sortBy(EventReportList::Key, Qt::AscendingOrder);
    QCOMPARE(reports->currentRow(), -1);
    QVERIFY(!card.findChild<QPushButton *>(QStringLiteral("AcceptButton"))->isEnabled());

    e.report(int(ReportStatus::New));
    const qint64 newest = e.reportOfANewTask(int(ReportStatus::New));
    QVERIFY(watcher.check());
    QCOMPARE(reports->recordCount(), 2);
    QCOMPARE(reports->key().toLongLong(), newest);
    QCOMPARE(reports->currentRow(), 1);
    QVERIFY(card.findChild<QPushButton *>(QStringLiteral("AcceptButton"))->isEnabled());
}

void ProjectCardTest::eventDeletedElsewhereClosesTheCard_data()
{
    // How the card meets the deletion: it re-reads by itself, F5, or a command on the event.
    QTest::addColumn<QString>("how");
    QTest::newRow("live refresh") << "live";
    QTest::newRow("F5") << "F5";
    QTest::newRow("Принять") << "accept";
    QTest::newRow("Мероприятие выполнено") << "done";
}

void ProjectCardTest::eventDeletedElsewhereClosesTheCard()
{
    QFETCH(QString, how);
    Event e;
    e.report(int(ReportStatus::New));
    // The event the main window would show next, which the card must never show as its own.
    e.ws.addEvent(e.section, QStringLiteral("Выставка"), e.boss);
    DataModule dm;
    ProjectCardWindow card(dm, e.bossSession);
    openCard(dm, card, e.id);
    ChangeWatcher watcher(dm.db());
    events::remove(e.ws.db(), e.id, e.boss);

    MessageLog log(true);
    if (how == QLatin1String("live"))
        QVERIFY(watcher.check());
    else if (how == QLatin1String("F5"))
        ListRefresher::of(&card)->refreshNow();
    else if (how == QLatin1String("accept"))
        card.findChild<QPushButton *>(QStringLiteral("AcceptButton"))->click();
    else
        card.findChild<QPushButton *>(objectNames::projectCard::DoneButton)->click();
    QTRY_VERIFY(!card.isVisible());
    QCoreApplication::processEvents();
    QCOMPARE(log.textsExcept(Messages::Kind::Question), QStringList{events::Gone});
    // Nothing is offered on it any more, and nothing was written.
    for (QLatin1String name :
         {QLatin1String("AcceptButton"), QLatin1String("RejectButton"), objectNames::projectCard::DoneButton})
        QVERIFY2(!card.findChild<QPushButton *>(name)->isEnabled(), name.data());
    QVERIFY(!action(card, objectNames::projectCard::AcceptItem)->isEnabled());
    QCOMPARE(card.reports()->recordCount(), 0);
    QCOMPARE(e.ws.db().scalar(QStringLiteral("SELECT count(*) FROM proekti WHERE dat_isp_fact IS NOT NULL")).toInt(),
             0);
}

void ProjectCardTest::deleteOnlyRejectedAfterYes_data()
{
    QTest::addColumn<QVariant>("good");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("deleted");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QVariant>("judgedElsewhere");
    const QVariant none;
    QTest::newRow("rejected, Yes") << QVariant(int(ReportStatus::Rejected)) << true << true << true << QStringList() << none;
    QTest::newRow("rejected, No") << QVariant(int(ReportStatus::Rejected)) << false << true << false << QStringList() << none;
    QTest::newRow("accepted") << QVariant(int(ReportStatus::Accepted)) << true << false << false << QStringList{CannotDelete} << none;
    QTest::newRow("not checked") << QVariant(int(ReportStatus::New)) << true << false << false << QStringList{CannotDelete} << none;
    QTest::newRow("no status") << QVariant() << true << false << false << QStringList{CannotDelete} << none;
    // The card still shows it rejected; the stored status decides.
    QTest::newRow("rejected, accepted by another copy meanwhile")
        << QVariant(int(ReportStatus::Rejected)) << true << true << false << QStringList{CannotDelete} << QVariant(int(ReportStatus::Accepted));
}

void ProjectCardTest::deleteOnlyRejectedAfterYes()
{
    QFETCH(QVariant, good);
    QFETCH(bool, answer);
    QFETCH(bool, asked);
    QFETCH(bool, deleted);
    QFETCH(QStringList, messages);
    QFETCH(QVariant, judgedElsewhere);
    Event e;
    // Deleting does not look at the event's completion.
    e.ws.db().exec(QStringLiteral("UPDATE proekti SET dat_isp_fact='02.03.2026' WHERE id=:i"),
                   {{QStringLiteral("i"), e.id}});
    const qint64 older = e.report(int(ReportStatus::New));
    const qint64 target = e.report(good);
    const qint64 newest = e.report(int(ReportStatus::New));
    DataModule dm;
    ProjectCardWindow card(dm, e.bossSession);
    openCard(dm, card, e.id);
    EventReportList *reports = card.reports();
    QAction *remove = action(card, objectNames::projectCard::DeleteItem);
    QVERIFY(remove->isEnabled());
    reports->sortBy(EventReportList::Key, Qt::AscendingOrder);
    QVERIFY(reports->locate(EventReportList::Key, target));

    if (judgedElsewhere.isValid())
        e.ws.db().exec(QStringLiteral("UPDATE otcet SET good=:g WHERE id=:i"),
                       {{QStringLiteral("g"), judgedElsewhere}, {QStringLiteral("i"), target}});

    MessageLog log(answer);
    remove->trigger();
    QCOMPARE(log.texts(Messages::Kind::Question).size(), asked ? 1 : 0);
    if (asked)
        QCOMPARE(log.texts(Messages::Kind::Question).first(), ProjectCardWindow::DeleteQuestion);
    QCOMPARE(log.textsExcept(Messages::Kind::Question), messages);
    const bool stored =
        e.ws.db()
            .scalar(QStringLiteral("SELECT count(*) FROM otcet WHERE id=:i"), {{QStringLiteral("i"), target}})
            .toInt() == 1;
    QCOMPARE(stored, !deleted);
    QCOMPARE(reports->recordCount(), deleted ? 2 : 3);
    if (deleted) {
        // Re-read: newest first, unsorted, the first row current.
        QCOMPARE(reports->sortColumn(), -1);
        QCOMPARE(reports->currentRow(), 0);
        QCOMPARE(reports->key(0).toLongLong(), newest);
        QCOMPARE(reports->key(1).toLongLong(), older);
    } else {
        QCOMPARE(reports->key().toLongLong(), target);
    }
}

void ProjectCardTest::markDoneAsksAndNeverOverwrites_data()
{
    QTest::addColumn<int>("tasks");
    QTest::addColumn<int>("reports");
    QTest::addColumn<QVariant>("good");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QString>("doneElsewhere");
    QTest::addColumn<QString>("stored");
    // How many tasks the question names as having no accepted report; 0 for none named.
    QTest::addColumn<int>("openTasks");
    const QString today = dates::todayText();
    QTest::newRow("with reports, Yes") << 2 << 2 << QVariant(int(ReportStatus::New)) << true << QString() << today << 2;
    QTest::newRow("without reports, Yes") << 1 << 0 << QVariant(int(ReportStatus::New)) << true << QString() << today << 1;
    QTest::newRow("every task accepted, Yes") << 1 << 1 << QVariant(int(ReportStatus::Accepted)) << true << QString() << today << 0;
    QTest::newRow("No") << 1 << 1 << QVariant(int(ReportStatus::Rejected)) << false << QString() << QString() << 1;
    QTest::newRow("done by another copy meanwhile")
        << 1 << 1 << QVariant(int(ReportStatus::New)) << true << QStringLiteral("01.02.2026") << QStringLiteral("01.02.2026") << 1;
}

void ProjectCardTest::markDoneAsksAndNeverOverwrites()
{
    QFETCH(int, tasks);
    QFETCH(int, reports);
    QFETCH(QVariant, good);
    QFETCH(bool, answer);
    QFETCH(QString, doneElsewhere);
    QFETCH(QString, stored);
    QFETCH(int, openTasks);
    Event e;
    const qint64 other = e.ws.addEvent(e.section, QStringLiteral("Другое"), e.boss);
    // The other event's task without a report is not this event's.
    e.ws.addTask(other, e.me, QStringLiteral("Стенд"));
    for (int i = 1; i < tasks; ++i)
        e.ws.addTask(e.id, e.me, QStringLiteral("Задача %1").arg(i + 1));
    for (int i = 0; i < reports; ++i)
        e.report(good, i + 1);
    DataModule dm;
    ProjectCardWindow card(dm, e.bossSession);
    openCard(dm, card, e.id);
    auto *done = card.findChild<QPushButton *>(objectNames::projectCard::DoneButton);
    QVERIFY(done->isVisible());
    QVERIFY(done->isEnabled());
    if (!doneElsewhere.isEmpty())
        e.ws.db().exec(QStringLiteral("UPDATE proekti SET dat_isp_fact=:d WHERE id=:i"),
                       {{QStringLiteral("d"), doneElsewhere}, {QStringLiteral("i"), e.id}});

    MessageLog log(answer);
    done->click();
    const QString question =
        openTasks == 0 ? ProjectCardWindow::MarkDoneQuestion
                       : ProjectCardWindow::MarkDoneQuestion + QStringLiteral("\n\n") +
                             ProjectCardWindow::OpenTasksNote.arg(openTasks);
    QCOMPARE(log.texts(Messages::Kind::Question), QStringList{question});
    QCOMPARE(e.doneDate().toString(), stored);
    QVERIFY(e.ws.db()
                .scalar(QStringLiteral("SELECT dat_isp_fact FROM proekti WHERE id=:i"), {{QStringLiteral("i"), other}})
                .isNull());
    // The card and the main list show what is stored; once done, the command is gone.
    QCOMPARE(dm.events->key().toLongLong(), e.id);
    QCOMPARE(dm.events->field(EventList::DoneDate).toString(), stored);
    QCOMPARE(card.findChild<QLabel *>(objectNames::eventPanel::DoneDate)->text(), stored);
    QCOMPARE(done->isEnabled(), stored.isEmpty());
    if (!stored.isEmpty()) {
        done->click();
        QCOMPARE(log.texts(Messages::Kind::Question).size(), 1);
    }
}

// The card of another supervisor's event shows its reports and documents, and changes nothing:
// the verdicts, the deletion and "Мероприятие выполнено" are off, each saying why, and the status
// bar says it too. The card of one's own event, opened next, offers them all again.
void ProjectCardTest::anotherSupervisorsEventIsReadOnly()
{
    Event e;
    const qint64 colleague = e.ws.addUser(QStringLiteral("Григорьев Г.Г."), 1);
    const qint64 theirs = e.ws.addEvent(e.section, QStringLiteral("Семинар"), colleague);
    const qint64 theirReport = e.ws.addReport(e.ws.addTask(theirs, e.me, QStringLiteral("Доклад")), e.me, int(ReportStatus::Rejected), 1, {},
                                              QStringLiteral("report.pdf"), e.type);
    const qint64 ownReport = e.report(int(ReportStatus::Rejected));
    const QString reason = events::SupervisedByAnother.arg(QStringLiteral("Григорьев Г.Г."));
    DataModule dm;
    ProjectCardWindow card(dm, e.bossSession);
    const auto offered = [&](bool yes) {
        for (QLatin1String name :
             {QLatin1String("AcceptButton"), QLatin1String("RejectButton"), objectNames::projectCard::DoneButton}) {
            auto *button = card.findChild<QPushButton *>(name);
            QVERIFY2(button->isEnabled() == yes, name.data());
            QCOMPARE(button->toolTip(), yes ? QString() : reason);
        }
        for (QLatin1String name : {objectNames::projectCard::AcceptItem, objectNames::projectCard::RejectItem,
                                   objectNames::projectCard::DeleteItem}) {
            QVERIFY2(action(card, name)->isEnabled() == yes, name.data());
            QCOMPARE(action(card, name)->toolTip(), yes ? action(card, name)->text() : reason);
        }
        QCOMPARE(card.readOnlyNote()->text(), yes ? QString() : reason);
        QVERIFY(card.readOnlyNote()->isVisible());
        // Reading stays open.
        QVERIFY(action(card, QLatin1String("OpenReport"))->isEnabled());
        QVERIFY(card.findChild<QPushButton *>(objectNames::parts::OrderDownloadButton)->isEnabled());
    };

    openCard(dm, card, theirs);
    QCOMPARE(card.reports()->key().toLongLong(), theirReport);
    offered(false);
    MessageLog log(true);
    // Reached all the same, each command says why before it asks anything, and writes nothing.
    runGuarded(&card, [&] { card.setStatus(ReportStatus::Accepted); });
    runGuarded(&card, [&] { card.deleteReport(); });
    runGuarded(&card, [&] { card.markEventDone(); });
    QCOMPARE(log.allTexts(), QStringList(3, reason));
    QCOMPARE(e.good(theirReport).toInt(), int(ReportStatus::Rejected));
    QCOMPARE(e.ws.joined(QStringLiteral("SELECT COALESCE(dat_isp_fact, '-') FROM proekti ORDER BY id")),
             QStringLiteral("-,-"));

    card.hide();
    openCard(dm, card, e.id);
    QCOMPARE(card.reports()->key().toLongLong(), ownReport);
    offered(true);
    log.shown.clear();
    card.findChild<QPushButton *>(QStringLiteral("AcceptButton"))->click();
    QCOMPARE(log.allTexts(), QStringList());
    QCOMPARE(e.good(ownReport).toInt(), int(ReportStatus::Accepted));
}

void ProjectCardTest::reportDownloadsByteForByte()
{
    Event e;
    QByteArray bytes(3 * 1024 * 1024 + 17, Qt::Uninitialized);
    QRandomGenerator gen(5);
    for (char &b : bytes)
        b = char(gen.bounded(256));
    bytes[5] = '\0';
    const qint64 report = e.report(int(ReportStatus::New), 1, bytes);
    e.report(int(ReportStatus::New), 1, QByteArrayLiteral("other"));
    DataModule dm;
    ProjectCardWindow card(dm, e.bossSession);
    openCard(dm, card, e.id);
    QVERIFY(card.reports()->locate(EventReportList::Key, report));

    auto *grid = card.findChild<DataGrid *>(objectNames::projectCard::ReportsGrid);
    const QString target = e.ws.filePath(QStringLiteral("saved/копия.pdf"));
    QVERIFY(QDir(e.ws.path()).mkpath(QStringLiteral("saved")));
    QString offeredName;
    QString offeredFilter;
    QTimer::singleShot(0, &card, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        offeredName = QFileInfo(dialog->selectedFiles().value(0)).fileName();
        offeredFilter = dialog->selectedNameFilter();
        dialog->selectFile(target);
        static_cast<QDialog *>(dialog)->accept();
    });
    MessageLog log;
    const QRect cell = grid->visualRect(grid->model()->index(card.reports()->currentRow(), 3));
    // What a mouse sends for a double click: press, release, double click, release.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, cell.center());
    QVERIFY(log.textsExcept(Messages::Kind::Question).isEmpty());
    QCOMPARE(offeredName, QStringLiteral("report.pdf"));
    QCOMPARE(offeredFilter, QStringLiteral("Документ (*.pdf)"));
    QCOMPARE(test::Workspace::readFile(target), bytes);
}

void ProjectCardTest::linkOpensOnlyWebAndMail_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("opened");
    QTest::addColumn<bool>("refused");
    QTest::newRow("https") << "https://example.org/a?b=1"
                           << "https://example.org/a?b=1" << false;
    QTest::newRow("http") << "http://example.org/"
                          << "http://example.org/" << false;
    QTest::newRow("mailto") << "mailto:info@example.org"
                            << "mailto:info@example.org" << false;
    QTest::newRow("empty") << ""
                           << "" << false;
    QTest::newRow("local file") << "file:///etc/passwd"
                                << "" << true;
    QTest::newRow("path") << "/usr/bin/xterm"
                          << "" << true;
    QTest::newRow("ftp") << "ftp://example.org/x"
                         << "" << true;
    QTest::newRow("script") << "javascript:alert(1)"
                            << "" << true;
}

void ProjectCardTest::linkOpensOnlyWebAndMail()
{
    QFETCH(QString, link);
    QFETCH(QString, opened);
    QFETCH(bool, refused);
    Event e;
    DataModule dm;
    ProjectCardWindow card(dm, e.bossSession);
    openCard(dm, card, e.id, link);
    auto *label = card.findChild<WebLabel *>(objectNames::eventPanel::Link);
    QCOMPARE(label->text(), link);
    LinkCatcher catcher;
    MessageLog log;
    QTest::mouseClick(label, Qt::LeftButton);
    QCOMPARE(catcher.opened.size(), opened.isEmpty() ? 0 : 1);
    if (!opened.isEmpty())
        QCOMPARE(catcher.opened.first(), QUrl(opened));
    QCOMPARE(log.textsExcept(Messages::Kind::Question).size(), refused ? 1 : 0);
}

void ProjectCardTest::enterInTheReportGridStartsNoCommand()
{
    Event e;
    const qint64 report = e.report(int(ReportStatus::New));
    DataModule dm;
    ProjectCardWindow card(dm, e.bossSession);
    openCard(dm, card, e.id);
    MessageLog log;
    // Any dialog that opens is recorded and closed.
    QStringList dialogs;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &poll, [&dialogs] {
        if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            dialogs << dialog->objectName();
            dialog->reject();
        }
    });
    poll.start(0);
    auto *grid = card.findChild<DataGrid *>(objectNames::projectCard::ReportsGrid);
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Return);
    QCoreApplication::processEvents();
    poll.stop();
    QCOMPARE(dialogs, QStringList());
    QCOMPARE(log.textsExcept(Messages::Kind::Question) + log.texts(Messages::Kind::Question), QStringList());
    QVERIFY(e.doneDate().isNull());
    QCOMPARE(e.good(report).toInt(), int(ReportStatus::New));
}

void ProjectCardTest::controlsKeepTheirSizesUnderTheSkin_data()
{
    test::addPaintedFontColumns();
    QTest::newRow("panel heading") << QString(objectNames::eventPanel::Heading) << false << 16 << true;
    QTest::newRow("panel caption") << QString(objectNames::eventPanel::NameLabel) << false << 16 << false;
    QTest::newRow("event name") << QString(objectNames::eventPanel::Name) << false << 16 << false;
    QTest::newRow("done date") << QString(objectNames::eventPanel::DoneDate) << false << 16 << false;
    QTest::newRow("mark done") << QString(objectNames::projectCard::DoneButton) << false << 16 << false;
    QTest::newRow("report cells") << QString(objectNames::projectCard::ReportsGrid) << false << 11 << false;
    QTest::newRow("report titles") << QString(objectNames::projectCard::ReportsGrid) << true << 13 << true;
    QTest::newRow("status bar") << QString(objectNames::parts::StatusBar) << false << 11 << false;
}

// The program runs under a skin's style sheet, which keeps a window's font from its controls
// unless each control is given its size.
void ProjectCardTest::controlsKeepTheirSizesUnderTheSkin()
{
    const test::SkinApplied skin;
    Event e;
    e.report(int(ReportStatus::New));
    DataModule dm;
    ProjectCardWindow card(dm, e.bossSession);
    openCard(dm, card, e.id);
    test::comparePaintedFont(&card);
}

QTEST_MAIN(ProjectCardTest)
#include "tst_projectcard.moc"
