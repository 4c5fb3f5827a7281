/*
 * Fills a database with sample content for trying out the program and makes random passwords. Rows
 * go in by dependency: sections, document types and people first, then events, tasks and reports,
 * because each later row stores keys returned by the earlier inserts. The sample tables refer to
 * one another by position, and the lists of returned keys turn those positions into database keys.
 * Dates are day offsets from the current day, so the data looks equally recent whenever it is
 * made. Events and reports each get a small generated PDF, and one transaction spans all the
 * writes.
 */
#include "demo.h"

#include "catalogs.h"

#include "data/database.h"
#include "data/dates.h"
#include "data/documents.h"
#include "data/notices.h"
#include "data/engineface.h"
#include "data/error.h"
#include "data/passwords.h"
#include "data/reportstatus.h"

#include <QDate>
#include <QDateTime>

#include <optional>

#include <sodium.h>

namespace lantira::admin {

namespace {

// A small, valid one-page PDF, so that a downloaded demo document opens in a viewer.
QByteArray pdf(const QString &title)
{
    // The text has to fit Latin-1, as other characters are lost in this conversion; that is why
    // the callers pass English titles such as "Order No 3" and not the Russian names.
    QByteArray text = title.toLatin1();
    // Backslashes are doubled before the parentheses are escaped; in the other order the
    // backslashes added for the parentheses would be doubled too, and the parentheses would end
    // the PDF string early.
    text.replace('\\', "\\\\").replace('(', "\\(").replace(')', "\\)");
    // Built ahead of the objects because the stream object must state this content's exact length
    // in bytes.
    const QByteArray content = "BT /F1 18 Tf 72 760 Td (" + text + ") Tj ET";
    const QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        // One object on two lines. NOLINTNEXTLINE(bugprone-suspicious-missing-comma)
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 4 0 R >> >> "
        "/Contents 5 0 R >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream",
    };
    QByteArray out = "%PDF-1.4\n";
    // Byte position of each object from the start of the output, taken just before the object is
    // appended. The header line is 9 bytes long, so the first offset is 9. Any text put in front
    // of the objects must be added before this loop, or the table below points to the wrong
    // places.
    QList<qsizetype> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        offsets.append(out.size());
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects.at(i) + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    // The table counts one entry more than there are objects, since entry 0 is the head of the
    // free list: five objects give "0 6". The trailer's Size repeats that number.
    out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    // PDF readers expect entries of exactly 20 bytes, hence the zero padding and the space before
    // the newline: offset 9 becomes "0000000009 00000 n ".
    for (qsizetype offset : offsets)
        out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
        + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

// A null that still carries the type int, for a report row whose status column is to stay NULL.
QVariant noValue()
{
    return QVariant(QMetaType::fromType<int>());
}

} // namespace

// Draws 12 characters independently from an alphabet of 56, which gives nearly 70 bits of
// randomness.
QString generatePassword()
{
    passwords::ensureSodium();
    // No look-alike characters (0/O, 1/l/I).
    static const QByteArray alphabet = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    QString password;
    // randombytes_uniform picks each index below the alphabet's size without the bias that a plain
    // remainder of a random number would have.
    for (int i = 0; i < 12; ++i)
        password.append(QLatin1Char(alphabet.at(int(randombytes_uniform(uint32_t(alphabet.size()))))));
    return password;
}

// Gives every sample person the same password and returns the logins of the active ones only. An
// exception on the way leaves the commit at the end unreached.
QList<DemoLogin> fillDemo(Database &db, const QString &password)
{
    Transaction tx(db);
    // Read once, so that all offsets count from the same day even if midnight passes during the
    // filling.
    const QDate today = QDate::currentDate();
    const auto day = [&](int offset) { return dates::toText(today.addDays(offset)); };

    // The order of the names matters: DemoEvent::section is a position in this list, as
    // DemoReport::type is one in docType.
    QList<qint64> section;
    for (const char *name : {"Воспитательная работа", "Международное сотрудничество", "Научная работа",
                             "Учебная работа", "Хозяйственная деятельность"})
        section.append(addSection(db, QString::fromUtf8(name)));
    QList<qint64> docType;
    for (const char *name : {"Отчёт", "Акт", "Фотоотчёт"})
        docType.append(addDocType(db, QString::fromUtf8(name)));

    struct DemoPerson
    {
        const char *fio;
        bool supervisor;
        bool inactive;
    };
    const DemoPerson demoPeople[] = {
        {"Соколова Ирина Владимировна", true, false}, {"Кузнецов Андрей Павлович", true, false},
        {"Морозова Светлана Игоревна", false, false}, {"Волков Дмитрий Сергеевич", false, false},
        {"Лебедева Наталья Олеговна", false, false},  {"Новиков Артём Евгеньевич", false, true},
    };
    QList<qint64> person;
    QList<DemoLogin> logins;
    for (const DemoPerson &p : demoPeople) {
        person.append(addPerson(db, QString::fromUtf8(p.fio), p.supervisor, p.inactive, password));
        // An inactive person gets a row too, because a task below is assigned to him, but is left
        // out of the returned logins.
        if (!p.inactive)
            logins.append({QString::fromUtf8(p.fio), p.supervisor});
    }

    struct DemoEvent
    {
        int section;
        const char *name;
        // Position in demoPeople; the events name only 0 and 1, the two entries with the
        // supervisor flag.
        int supervisor;
        int planIn;
        // Day offset of completion, empty while the event is still ahead. The first event has plan
        // -40 and done -42, so it was finished two days early.
        std::optional<int> doneIn;
    };
    const DemoEvent demoEvents[] = {
        {3, "Олимпиада по математике", 0, -40, -42},
        {2, "Конференция\n«Наука и образование»", 1, 20, std::nullopt},
        {0, "День открытых дверей", 0, 35, std::nullopt},
        {1, "Визит делегации партнёров", 1, 50, std::nullopt},
        {4, "Ремонт учебного корпуса №2", 0, 90, std::nullopt},
        {0, "Спартакиада первокурсников", 1, -10, -8},
        {3, "Летняя школа молодых учёных", 0, 120, std::nullopt},
        {2, "Аккредитация образовательных программ", 1, 150, std::nullopt},
    };
    QList<qint64> event;
    int number = 0;
    for (const DemoEvent &e : demoEvents) {
        ++number;
        // An event not yet done binds a null string, so its completion date is stored as NULL and
        // not as an empty text.
        const QVariant done = e.doneIn ? QVariant(day(*e.doneIn)) : QVariant(QMetaType::fromType<QString>());
        const qint64 id
            = db.insertedKey(db.exec(QStringLiteral("INSERT INTO proekti (id_tip, name, dat_isp_plan, prikaz_file, url, id_prorektor, "
                                     "dat_isp_fact, dat) VALUES (:tip, :name, :plan, :file, :url, :sup, :done, :dat)"),
                      {{QStringLiteral("tip"), section.at(e.section)},
                       {QStringLiteral("name"), QString::fromUtf8(e.name)},
                       {QStringLiteral("plan"), dates::toStorage(QDateTime(today.addDays(e.planIn), QTime(0, 0)))},
                       {QStringLiteral("file"), QStringLiteral("prikaz_%1.pdf").arg(number)},
                       {QStringLiteral("url"), QStringLiteral("https://example.org/events/%1").arg(number)},
                       {QStringLiteral("sup"), person.at(e.supervisor)},
                       {QStringLiteral("done"), done},
                       {QStringLiteral("dat"), day(e.planIn - 90)}}))
                  .toLongLong();
        // The order document is attached to the row by its key, so it can only be written after
        // the insert.
        documents::write(db, DocumentSlot::EventOrder, id, pdf(QStringLiteral("Order No %1").arg(number)));
        event.append(id);
    }

    struct DemoTask
    {
        int event;
        int person;
        const char *text;
        int dueIn;
    };
    // demoReports refers to these entries by position, so a new task belongs at the end; inserting
    // one in the middle would shift reports to other tasks.
    const DemoTask demoTasks[] = {
        {0, 2, "Подготовить задания", -60},
        {0, 3, "Провести олимпиаду", -45},
        {1, 2, "Собрать тезисы докладов", 5},
        {1, 4, "Сверстать сборник", 15},
        {1, 1, "Пригласить пленарных докладчиков", 10},
        {2, 3, "Подготовить экскурсию", 30},
        {2, 4, "Напечатать буклеты", 25},
        {3, 2, "Составить программу визита", 40},
        {3, 0, "Провести встречу с ректором", 50},
        {4, 3, "Составить смету", 30},
        {5, 4, "Заказать награды", -20},
        {5, 5, "Подготовить стадион", -15},
        {6, 2, "Набрать слушателей", 100},
        {7, 3, "Собрать отчёты кафедр", 120},
        // Due in two days, and past its deadline without a report: the reminders have something to tell.
        {2, 3, "Согласовать маршрут экскурсии", 2},
        {1, 4, "Забронировать зал", -3},
    };
    QList<qint64> task;
    for (const DemoTask &t : demoTasks)
        task.append(db.insertedKey(db.exec(QStringLiteral("INSERT INTO ispolniteli (id_proekti, id_users, opis, dat) "
                                           "VALUES (:e, :u, :o, :d)"),
                            {{QStringLiteral("e"), event.at(t.event)},
                             {QStringLiteral("u"), person.at(t.person)},
                             {QStringLiteral("o"), QString::fromUtf8(t.text)},
                             {QStringLiteral("d"), day(t.dueIn)}}))
                        .toLongLong());

    // good: a status, or no value as some old rows have it.
    const QVariant fresh = int(ReportStatus::New);
    const QVariant accepted = int(ReportStatus::Accepted);
    const QVariant rejected = int(ReportStatus::Rejected);
    struct DemoReport
    {
        int task;
        QVariant good;
        int ver;
        int type;
        const char *text;
        int handedIn;
        const char *note = ""; // the verdict's reason or comment
    };
    const DemoReport demoReports[] = {
        {0, accepted, 1, 0, "Задания подготовлены и проверены методистами", -62},
        {1, rejected, 1, 1, "Протокол олимпиады (без подписей жюри)", -44,
         "Протокол без подписей членов жюри. Приложите подписанный скан."},
        {1, accepted, 2, 1, "Протокол олимпиады с подписями жюри", -43, "Спасибо, всё в порядке."},
        {2, rejected, 1, 0, "Собрана половина тезисов", -5, "Нужны все тезисы, не только половина.\nСрок прежний."},
        {2, fresh, 2, 0, "Собраны все тезисы", -1},
        {3, fresh, 1, 0, "Макет сборника", -2},
        {5, noValue(), 1, 0, "План экскурсии по корпусам", -3},
        {10, accepted, 1, 2, "Награды закуплены, фото прилагается", -21},
        {11, accepted, 1, 1, "Акт приёмки стадиона", -16},
    };
    // Person and event come from the report's task, so a report cannot disagree with it. A report
    // with a known status is first inserted as New, and its verdict follows as a separate update;
    // a missing status goes in as it is.
    for (const DemoReport &r : demoReports) {
        const DemoTask &t = demoTasks[r.task];
        const QString file = QStringLiteral("otchet_%1_v%2.pdf").arg(task.at(r.task)).arg(r.ver);
        const qint64 id
            = db.insertedKey(db.exec(QStringLiteral("INSERT INTO otcet (id_ispoln, id_users, dat, id_file_opis, opis, file_name, ver, "
                                     "good, id_proekti) VALUES (:t, :u, :d, :k, :o, :f, :v, :g, :e)"),
                      {{QStringLiteral("t"), task.at(r.task)},
                       {QStringLiteral("u"), person.at(t.person)},
                       {QStringLiteral("d"), day(r.handedIn)},
                       {QStringLiteral("k"), docType.at(r.type)},
                       {QStringLiteral("o"), QString::fromUtf8(r.text)},
                       {QStringLiteral("f"), file},
                       {QStringLiteral("v"), r.ver},
                       {QStringLiteral("g"), isKnownReportStatus(r.good) ? fresh : r.good},
                       {QStringLiteral("e"), event.at(t.event)}}))
                  .toLongLong();
        documents::write(db, DocumentSlot::ReportFile, id,
                      pdf(QStringLiteral("Report %1, version %2").arg(task.at(r.task)).arg(r.ver)));
        // Judged by the event's supervisor, so that the journal holds the verdict and its words
        // (some of the events are done already: their history is written as it would have been).
        if (isKnownReportStatus(r.good) && reportStatus(r.good) != ReportStatus::New) {
            // The update has to stand between the begin and end calls, which give it its author
            // and note. For the second report, the row starts as New, then becomes Rejected in the
            // name of person 0, the supervisor of event 0, with the note about missing signatures.
            db.engine().beginRecordedChange(db.scalar(QStringLiteral("SELECT id_prorektor FROM proekti WHERE id = :p1"),
                                                 {{QStringLiteral("p1"), event.at(t.event)}})
                                           .toLongLong(),
                                       QString::fromUtf8(r.note));
            db.exec(QStringLiteral("UPDATE otcet SET good = :p1 WHERE id = :p2"),
                    {{QStringLiteral("p1"), r.good}, {QStringLiteral("p2"), id}});
            db.engine().endRecordedChange();
        }
    }
    // Everybody has used the program before: their next start tells what is due, not all that ever was.
    const notices::Mark now = notices::currentMark(db);
    // The mark is taken after the last insert so that it covers all the rows above, and it is
    // stored for the inactive person as well.
    for (const qint64 p : std::as_const(person))
        notices::storeMark(db, p, now);
    tx.commit();
    return logins;
}

} // namespace lantira::admin
