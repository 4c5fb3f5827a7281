// Parts several windows share: the order download button of the event information.
#include "data/datamodule.h"
#include "data/session.h"
#include "support/people.h"
#include "support/workspace.h"
#include "ui/projectcardwindow.h"
#include "ui/projecttaskswindow.h"
#include "ui/windowparts.h"
#include "ui/yourtaskswindow.h"

#include <QApplication>
#include <QEnterEvent>
#include <QHelpEvent>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QToolTip>

#include <memory>

using namespace lantira;

namespace {

// One event with its order document, assigned to one person.
struct Fixture : test::SupervisorAndExecutor
{
    qint64 person = me;
    qint64 event =
        ws.addEvent(section, QStringLiteral("Конференция"), boss, QStringLiteral("2026-03-01 00:00:00"), QVariant(),
                    QStringLiteral("https://example.org/"), QByteArray("%PDF"), QStringLiteral("order.pdf"));
    qint64 task = ws.addTask(event, person, QStringLiteral("Зал"));
    Session session{person, false};
};

// The window as the main window opens it, for the fixture's event or person.
std::unique_ptr<QWidget> openWindow(const QString &name, DataModule &dm, const Fixture &f)
{
    dm.events->locateEvent(f.event);
    if (name == objectNames::projectCard::Window) {
        auto card = std::make_unique<ProjectCardWindow>(dm, f.bossSession);
        card->openForEvent(f.event, QStringLiteral("https://example.org/"));
        return card;
    }
    if (name == objectNames::projectTasks::Window) {
        auto tasks = std::make_unique<ProjectTasksWindow>(dm, f.bossSession);
        tasks->openForEvent(f.event, QStringLiteral("https://example.org/"));
        return tasks;
    }
    dm.myTasks->close();
    dm.myTasks->setPerson(f.person);
    dm.myTasks->open();
    return std::make_unique<YourTasksWindow>(dm, f.session);
}

} // namespace

class WindowPartsTest : public QObject
{
    Q_OBJECT

private slots:
    void orderButtonHint_data();
    void orderButtonHint();
};

void WindowPartsTest::orderButtonHint_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<bool>("inStatusBar");
    // The card shows hints in its status bar and pops none up; the others have no bar for them.
    QTest::newRow("project card") << QString(objectNames::projectCard::Window) << true;
    QTest::newRow("project tasks") << QString(objectNames::projectTasks::Window) << false;
    QTest::newRow("your tasks") << QString(objectNames::yourTasks::Window) << false;
}

// The pointer resting on the order download button shows its hint where the window shows hints.
void WindowPartsTest::orderButtonHint()
{
    QFETCH(QString, window);
    QFETCH(bool, inStatusBar);
    Fixture f;
    DataModule dm;
    const std::unique_ptr<QWidget> w = openWindow(window, dm, f);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    auto *button = w->findChild<QPushButton *>(objectNames::parts::OrderDownloadButton);
    QVERIFY(button);

    const QPoint at = button->rect().center();
    QEnterEvent enter(at, button->mapTo(w.get(), at), button->mapToGlobal(at));
    QCoreApplication::sendEvent(button, &enter);
    QHelpEvent rest(QEvent::ToolTip, at, button->mapToGlobal(at));
    QCoreApplication::sendEvent(button, &rest);

    auto *bar = w->findChild<QStatusBar *>(objectNames::parts::StatusBar);
    QCOMPARE(bar ? bar->currentMessage() : QString(), inStatusBar ? OrderDownloadHint : QString());
    QCOMPARE(QToolTip::isVisible(), !inStatusBar);
    QCOMPARE(QToolTip::isVisible() ? QToolTip::text() : QString(), inStatusBar ? QString() : OrderDownloadHint);
    QToolTip::hideText();
}

QTEST_MAIN(WindowPartsTest)
#include "tst_windowparts.moc"
