// Lists taken out of the program: CSV files read back by a parser of the test's own, cell by
// cell, and printing to PDF with a header on every page.
#include "data/reportstatus.h"
#include "data/csv.h"
#include "data/datamodule.h"
#include "data/session.h"
#include "support/messagelog.h"
#include "support/people.h"
#include "support/startup.h"
#include "support/workspace.h"
#include "ui/datagrid.h"
#include "ui/listoutput.h"
#include "ui/mainwindow.h"
#include "ui/projectcardwindow.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

using namespace lantira;
using test::MessageLog;

namespace {

using Table = QList<QStringList>;

// RFC 4180 as a spreadsheet reads it, written apart from the program's writer: an optional
// UTF-8 byte-order mark, records ended by CRLF, fields split by ";", a quoted field may hold the
// separator, line breaks and doubled quotes. Returns false on anything malformed.
bool parseCsv(const QByteArray &bytes, bool &hadBom, Table &table)
{
    // The mark is reported, not required: parsing goes on without it, and both callers test hadBom
    // themselves.
    hadBom = bytes.startsWith("\xEF\xBB\xBF");
    const QString text = QString::fromUtf8(hadBom ? bytes.mid(3) : bytes);
    table.clear();
    QStringList record;
    QString field;
    // Two flags, because a closed quoted field is not yet a finished one. quoted is true between
    // the quotes; wasQuoted stays true until the next ";" or CRLF, so in "a"b the b is refused
    // instead of being joined to the a.
    bool quoted = false;
    bool wasQuoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == QLatin1Char('"')) {
                // A quote followed by another is one literal quote, and the extra step skips the
                // second of the pair. In the ending Звезда""" the first two give the quote that
                // belongs to the name and the third closes the field.
                if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
            continue;
        }
        if (c == QLatin1Char('"')) {
            if (!field.isEmpty() || wasQuoted)
                return false; // a quote inside an unquoted field
            quoted = wasQuoted = true;
        } else if (c == QLatin1Char(';')) {
            record << field;
            field.clear();
            wasQuoted = false;
        } else if (c == QLatin1Char('\r')) {
            // The bound is tested before the next character is read, so a lone CR at the very end
            // fails cleanly. A proper CRLF is consumed as a pair here, which is why the LF branch
            // below sees just bare line breaks.
            if (i + 1 >= text.size() || text.at(i + 1) != QLatin1Char('\n'))
                return false;
            ++i;
            record << field;
            table << record;
            record.clear();
            field.clear();
            wasQuoted = false;
        } else if (c == QLatin1Char('\n')) {
            return false; // a bare line break outside quotes
        } else {
            if (wasQuoted)
                return false; // text after a closing quote
            field += c;
        }
    }
    // Every record, the last included, ends with CRLF.
    return !quoted && field.isEmpty() && record.isEmpty();
}

// Failures come back as tables no test expects: an empty one when the file can't be opened, and a
// single row holding the message when the bytes are malformed or lack the mark. The comparison in
// the calling test then fails and shows which it was.
Table readCsv(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    bool bom = false;
    Table t;
    // The parser has to run first, as it is what sets bom; the || keeps that order.
    if (!parseCsv(f.readAll(), bom, t) || !bom)
        return {QStringList{QStringLiteral("<not a CSV file with a byte-order mark>")}};
    return t;
}

// Answers the next save dialog with `target`; `offered` gets the name it offered.
void answerSaveDialog(QObject *context, const QString &target, QString *offered = nullptr)
{
    // Call this before the action that opens the dialog. That action blocks in the dialog's own
    // event loop, and it is there that the zero timer fires and finds the dialog as the active
    // modal widget. The captures are copies because this function has returned by then; what
    // offered points to must still exist.
    QTimer::singleShot(0, context, [=] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        // Read before selectFile() below replaces the selection with the test's own path.
        if (offered)
            *offered = QFileInfo(dialog->selectedFiles().value(0)).fileName();
        dialog->selectFile(target);
        // QFileDialog declares accept() protected, while QDialog has it public. The call is
        // virtual, so the file dialog's own version still runs.
        static_cast<QDialog *>(dialog)->accept();
    });
}

// Answers the next print dialog: saved as PDF to `target`.
void answerPrintDialog(QObject *context, const QString &target)
{
    // Timed like the save dialog: queued first, run inside the loop of the print dialog that the
    // caller opens next.
    QTimer::singleShot(0, context, [=] {
        auto *dialog = qobject_cast<QPrintDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
        dialog->printer()->setOutputFileName(target);
        // Where the dialog has an edit of this name, it gets the same path as the printer, so the
        // two agree when the dialog is accepted. Without such an edit the printer's setting stands
        // alone.
        if (auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("filename")))
            name->setText(target);
        dialog->accept();
    });
}

// Counts page objects in the raw bytes. The [^s] leaves out the page tree nodes, marked /Type
// /Pages, so a file with three pages under one tree node gives 3. The result is -1 when the file
// can't be opened or doesn't begin as a PDF; peek() leaves the position at the start for
// readAll().
int pdfPages(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || !f.peek(5).startsWith("%PDF-"))
        return -1;
    return int(QString::fromLatin1(f.readAll()).count(QRegularExpression(QStringLiteral("/Type\\s*/Page[^s]"))));
}

// Events in two sections, named with what CSV must keep intact.
struct Events : test::SupervisorAndExecutor
{
    // Initialised after the base struct, whose ws it writes to, and before the constructor body,
    // which needs the id.
    qint64 other = ws.addSection(QStringLiteral("Спорт"));
    Events()
    {
        // The names, not the dates, set the order the export test expects. Descending by name
        // these four run Дельта, Вега, Бета, Альфа, which is June, April, May, March by plan, so
        // neither date order nor insertion order could pass for it.
        ws.addEvent(section, QStringLiteral("Альфа"), boss, QStringLiteral("2026-03-01 00:00:00"));
        ws.addEvent(section, QStringLiteral("Вега \"Звезда\""), boss, QStringLiteral("2026-04-02 00:00:00"),
                    QStringLiteral("05.04.2026"));
        ws.addEvent(section, QStringLiteral("Бета; гамма"), boss, QStringLiteral("2026-05-03 00:00:00"));
        ws.addEvent(section, QStringLiteral("Дельта\nвторая строка"), boss, QStringLiteral("2026-06-04 00:00:00"));
        // In the other section, so it must be missing from a list filtered by the first one and is
        // the fifth event of an unfiltered list.
        ws.addEvent(other, QStringLiteral("Омега"), boss, QStringLiteral("2026-07-05 00:00:00"));
    }
};

// The position comes from the viewport, so it holds for a header scrolled sideways. The click
// lands 5 pixels inside the left edge of the column, halfway down.
void clickTitle(DataGrid *grid, int column)
{
    QHeaderView *header = grid->horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
}

} // namespace

class ListOutputTest : public QObject
{
    Q_OBJECT

private slots:
    void csvKeepsEveryField_data();
    void csvKeepsEveryField();
    void eventsExportAsShown();
    void existingFileIsReplacedOnlyAfterYes_data();
    void existingFileIsReplacedOnlyAfterYes();
    void databaseFileIsNeverReplaced();
    void cardReportsExportWithTheirTitles();
    void executorLayoutOffersNoEventsList();
    void printSavesPdfWithAHeaderOnEveryPage();
};

void ListOutputTest::csvKeepsEveryField_data()
{
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QByteArray>("encoded"); // the record as written, after the byte-order mark
    QTest::newRow("plain Cyrillic") << QStringList{"Иванов И.И.", "Отчёт"} << QByteArray("Иванов И.И.;Отчёт\r\n");
    // One quote inside is enough to wrap the whole field, and each inner quote is doubled. The
    // record therefore ends in three quotes: two for the one after Звезда and one that closes the
    // field.
    QTest::newRow("quotes") << QStringList{"Вега \"Звезда\""} << QByteArray("\"Вега \"\"Звезда\"\"\"\r\n");
    // Quoting is decided field by field: the first is wrapped for its ";", while x beside it stays
    // bare.
    QTest::newRow("separator") << QStringList{"Бета; гамма", "x"} << QByteArray("\"Бета; гамма\";x\r\n");
    // Both kinds of line break must survive as they are. Turning the LF into CRLF, or the reverse,
    // would change the field.
    QTest::newRow("line breaks") << QStringList{"первая\nвторая", "a\r\nb"}
                                 << QByteArray("\"первая\nвторая\";\"a\r\nb\"\r\n");
    // Empty fields are written as nothing between separators, not as a pair of quotes.
    QTest::newRow("empty fields") << QStringList{"", "", "z"} << QByteArray(";;z\r\n");
    QTest::newRow("spaces at the ends") << QStringList{" с пробелом "} << QByteArray("\" с пробелом \"\r\n");
    QTest::newRow("comma stays bare") << QStringList{"1,5"} << QByteArray("1,5\r\n");
}

void ListOutputTest::csvKeepsEveryField()
{
    QFETCH(QStringList, fields);
    QFETCH(QByteArray, encoded);
    // The same fields serve as the titles and as the single data row, so the expected output is
    // the mark and then the encoded record twice.
    const QByteArray bytes = csv::encode(fields, {fields});
    QCOMPARE(bytes, QByteArray("\xEF\xBB\xBF") + encoded + encoded);
    bool bom = false;
    Table back;
    // Reading the bytes back checks their meaning with code that shares nothing with csv::encode,
    // beside the byte comparison above.
    QVERIFY(parseCsv(bytes, bom, back));
    QVERIFY(bom);
    QCOMPARE(back, (Table{fields, fields}));
}

// The export has to follow what the grid shows, so the test sets a filter and a sort first and
// expects both in the file, as well as the grid's date format.
void ListOutputTest::eventsExportAsShown()
{
    Events e;
    DataModule dm;
    Session session{e.boss, true};
    MainWindow window(dm, session);
    QVERIFY(test::showAfterLogin(window, true));
    window.filterBySection(e.section);
    // The first title click sorts by name, from the end of the alphabet.
    clickTitle(window.eventsGrid(), 0);

    const QString target = e.ws.filePath(QStringLiteral("выгрузка/мероприятия.csv"));
    QVERIFY(QDir(e.ws.path()).mkpath(QStringLiteral("выгрузка")));
    QString offered;
    answerSaveDialog(&window, target, &offered);
    MessageLog log;
    window.findChild<QAction *>(QStringLiteral("ExportCsv"))->trigger();
    // The target doesn't exist yet, so no question about replacing it may appear.
    QCOMPARE(log.allTexts(), QStringList());
    QCOMPARE(offered, QStringLiteral("Мероприятия.csv"));
    const Table expected{
        {"Наименование", "Дата исполнения по плану", "Дата исполнения по факту", "Курирующий проректор"},
        {"Дельта\nвторая строка", "04.06.2026", "", "Петров П.П."},
        {"Вега \"Звезда\"", "02.04.2026", "05.04.2026", "Петров П.П."},
        {"Бета; гамма", "03.05.2026", "", "Петров П.П."},
        {"Альфа", "01.03.2026", "", "Петров П.П."},
    };
    // The sizes are compared first, which keeps written.at(r) in range. The cell loop then makes a
    // failure name the exact cell, with value() giving an empty string where a row is short.
    const Table written = readCsv(target);
    QCOMPARE(written.size(), expected.size());
    for (qsizetype r = 0; r < expected.size(); ++r)
        for (qsizetype c = 0; c < expected.at(r).size(); ++c)
            QCOMPARE(written.at(r).value(c), expected.at(r).at(c));
    // Catches what the loop can't see: extra cells at the end of a row.
    QCOMPARE(written, expected);
}

void ListOutputTest::existingFileIsReplacedOnlyAfterYes_data()
{
    QTest::addColumn<bool>("answer");
    QTest::newRow("yes") << true;
    QTest::newRow("no") << false;
}

void ListOutputTest::existingFileIsReplacedOnlyAfterYes()
{
    QFETCH(bool, answer);
    Events e;
    DataModule dm;
    Session session{e.boss, true};
    MainWindow window(dm, session);
    QVERIFY(test::showAfterLogin(window, true));
    const QString target = e.ws.writeFile(QStringLiteral("старое.csv"), "прежнее содержимое");
    answerSaveDialog(&window, target);
    // The log stands in for the person at the message box and gives this answer to the question.
    MessageLog log(answer);
    window.exportEvents();
    QCOMPARE(log.texts(Messages::Kind::Question), QStringList{replaceFileQuestion(QStringLiteral("старое.csv"))});
    // No section is chosen here, so a Yes writes the title row and all five events, 6 records. A
    // No must leave the old bytes as they were.
    if (answer)
        QCOMPARE(readCsv(target).size(), 1 + 5);
    else
        QCOMPARE(test::Workspace::readFile(target), QByteArray("прежнее содержимое"));
}

void ListOutputTest::databaseFileIsNeverReplaced()
{
    if (test::Workspace::onServer())
        QSKIP("the database is no file in the working folder");
    Events e;
    const QByteArray before = test::Workspace::readFile(e.ws.databasePath());
    DataModule dm;
    // The write has to throw. If it returned, QFAIL would end the test here, before the size
    // check.
    try {
        csv::write(e.ws.databasePath(), {QStringLiteral("a")}, {});
        QFAIL("the database file was replaced by a table");
    } catch (const Error &error) {
        QVERIFY2(error.message().contains(QStringLiteral("файл базы данных")), qPrintable(error.message()));
    }
    // The table it tried to write would be 6 bytes long, 3 for the mark, 1 for the title and 2 for
    // CRLF, so a replaced file would show in its size.
    QCOMPARE(test::Workspace::readFile(e.ws.databasePath()).size(), before.size());
}

void ListOutputTest::cardReportsExportWithTheirTitles()
{
    test::SupervisorAndExecutor p;
    const qint64 type = p.ws.addDocType(QStringLiteral("Протокол"));
    const qint64 event = p.ws.addEvent(p.section, QStringLiteral("Конференция"), p.boss);
    // The task text holds the separator, and the report text below holds quotes and a line break,
    // so the escaping is tested through this window's export too.
    const qint64 task = p.ws.addTask(event, p.me, QStringLiteral("Программа; черновик"));
    p.ws.addReport(task, p.me, int(ReportStatus::Accepted), 1, {}, QStringLiteral("a.pdf"), type, QStringLiteral("20.02.2026"),
                   QStringLiteral("Сделано \"всё\"\nи ещё"));
    DataModule dm;
    // There is no main window in this test to open the events, so it opens and positions them
    // itself before the card is used.
    dm.openEvents();
    QVERIFY(dm.events->locateEvent(event));
    ProjectCardWindow card(dm, p.bossSession);
    card.openForEvent(event, QString());
    card.show();
    QVERIFY(QTest::qWaitForWindowExposed(&card));
    const QString target = p.ws.filePath(QStringLiteral("отчёты.csv"));
    answerSaveDialog(&card, target);
    MessageLog log;
    card.findChild<QAction *>(QStringLiteral("ExportCsv"))->trigger();
    QCOMPARE(log.allTexts(), QStringList());
    // The status is written in words with its mark, as the grid shows it.
    const Table expected{
        {"ФИО исполнителя", "Задание", "Срок исполнения", "Отчет о выполнении", "Дата исполнения", "Тип отчета",
         "№ отчета", "Состояние", "Комментарий"},
        {"Иванов И.И.", "Программа; черновик", "15.02.2026", "Сделано \"всё\"\nи ещё", "20.02.2026", "Протокол", "1",
         "✓ Принят", ""},
    };
    QCOMPARE(readCsv(target), expected);
}

void ListOutputTest::executorLayoutOffersNoEventsList()
{
    // The session and the layout are both an executor's. The two commands still exist, as
    // findChild() has to return them, but must be off.
    Events e;
    DataModule dm;
    Session session{e.me, false};
    MainWindow window(dm, session);
    QVERIFY(test::showAfterLogin(window, false));
    QVERIFY(!window.findChild<QAction *>(QStringLiteral("ExportCsv"))->isEnabled());
    QVERIFY(!window.findChild<QAction *>(QStringLiteral("PrintList"))->isEnabled());
}

void ListOutputTest::printSavesPdfWithAHeaderOnEveryPage()
{
    Events e;
    // With the five events of the fixture this makes 125 rows, enough for more than one page.
    // Three-digit numbers, 000 to 119, give the names one length.
    for (int i = 0; i < 120; ++i)
        e.ws.addEvent(e.section, QStringLiteral("Мероприятие %1").arg(i, 3, 10, QLatin1Char('0')), e.boss);
    DataModule dm;
    Session session{e.boss, true};
    MainWindow window(dm, session);
    QVERIFY(test::showAfterLogin(window, true));
    const QString target = e.ws.filePath(QStringLiteral("мероприятия.pdf"));
    answerPrintDialog(&window, target);
    MessageLog log;
    window.findChild<QAction *>(QStringLiteral("PrintList"))->trigger();
    QCOMPARE(log.allTexts(), QStringList());
    const int pages = pdfPages(target);
    QVERIFY2(pages > 1, qPrintable(QString::number(pages)));

    // The same list laid out again on the same paper takes as many pages.
    const ListPrint print(window.windowTitle(), QDate(2026, 12, 14), window.eventsGrid()->shownTitles(),
                          window.eventsGrid()->shownRows());
    // A second file, so the one printed through the dialog stays as it was for comparison.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(e.ws.filePath(QStringLiteral("again.pdf")));
    // print() returns the number of pages it laid out. It must agree with the count from the first
    // file, and the next line checks it against the second file as well.
    QCOMPARE(print.print(printer), pages);
    QCOMPARE(pdfPages(printer.outputFileName()), pages);
    QCOMPARE(print.headerLeft(), QStringLiteral("Модуль \"Лантира\""));
    // The date is the fixed one passed to ListPrint, so the expected header doesn't depend on the
    // day of the run.
    QCOMPARE(print.headerRight(2, pages), QStringLiteral("14.12.2026, стр. 2 из %1").arg(pages));
}

QTEST_MAIN(ListOutputTest)
#include "tst_listoutput.moc"
