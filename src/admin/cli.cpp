/*
 * Runs the lantira-admin command line: run takes the common options out of the arguments, settles
 * which database is meant and hands the remaining words to one command function. A command
 * function checks its words, opens the database, calls the function that does the work and prints
 * the outcome. Results go to the console's out stream, while prompts, progress, advice and errors
 * go to err. Failures travel as exceptions up to run, which turns them into a message and an exit
 * code: UsageError for a wrong call, other exceptions for a failure.
 */
#include "cli.h"

#include "data/access.h"

#include "catalogs.h"
#include "check.h"
#include "copy.h"
#include "demo.h"
#include "jetimport.h"
#include "newdatabase.h"

#include "data/database.h"
#include "data/engineface.h"
#include "data/events.h"
#include "data/error.h"
#include "data/files.h"
#include "data/location.h"
#include "data/schema.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QMap>
#include <QSet>

#include <csignal>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include <termios.h>
#include <unistd.h>

namespace lantira::admin {

namespace {

// Wrong usage: exit code 2 and a hint to --help.
class UsageError final : public std::runtime_error
{
public:
    // The text is kept as a QString beside the base class's UTF-8 copy, so run can print it
    // without converting it back.
    explicit UsageError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) { }
    QString message() const { return m_message; }

private:
    QString m_message;
};

// Writes the text as UTF-8 and returns the stream, so a QString can stand in a chain of output.
std::ostream &operator<<(std::ostream &stream, const QString &text)
{
    return stream << text.toStdString();
}

// A command's words after parse: plain words in the order given, options with a value by name, and
// flags that were present. Option names keep their leading dashes. An option given twice keeps its
// last value.
struct Arguments
{
    QStringList positional;
    QMap<QString, QString> values;
    QSet<QString> flags;
};

// Splits a command's own words; options not named here are wrong usage.
Arguments parse(const QStringList &words, const QStringList &valueOptions = {}, const QStringList &flagOptions = {})
{
    // For "3 --fio=X --supervisor" with --fio as a value option and --supervisor as a flag,
    // positional holds "3", values maps --fio to "X" and flags holds --supervisor.
    Arguments a;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString &w = words.at(i);
        if (!w.startsWith(QLatin1String("--"))) {
            a.positional.append(w);
            continue;
        }
        // Only the first equals sign divides name from value, so "--fio=a=b" gives the value
        // "a=b".
        const qsizetype eq = w.indexOf(QLatin1Char('='));
        const QString name = eq < 0 ? w : w.left(eq);
        // Without an equals sign the next word is the value whatever it looks like: "--from --to"
        // gives --from the value "--to". The index moves on so that the word is not read again.
        if (valueOptions.contains(name)) {
            if (eq >= 0)
                a.values.insert(name, w.mid(eq + 1));
            else if (i + 1 < words.size())
                a.values.insert(name, words.at(++i));
            else
                throw UsageError(QStringLiteral("После %1 нужно значение.").arg(name));
        } else if (flagOptions.contains(name) && eq < 0) {
            a.flags.insert(name);
        } else {
            // A flag written with a value, such as "--supervisor=1", ends here as well, because
            // flags take none.
            throw UsageError(QStringLiteral("Неизвестный параметр %1.").arg(w));
        }
    }
    return a;
}

// Commands call this before they read positional words by index; it is what guarantees that those
// words exist. The form is the command's correct spelling, shown to the user.
void expectPositional(const Arguments &a, int count, const QString &form)
{
    if (a.positional.size() != count)
        throw UsageError(QStringLiteral("Ожидается: lantira-admin %1").arg(form));
}

// Stored keys are positive, so zero and negative numbers are refused here together with text that
// is no number or does not fit 64 bits. The caller gets a usable key or a UsageError.
qint64 parseId(const QString &text)
{
    bool ok = false;
    const qint64 id = text.toLongLong(&ok);
    if (!ok || id <= 0)
        throw UsageError(QStringLiteral("Номер должен быть целым положительным числом, а не «%1».").arg(text));
    return id;
}

// A NULL column is printed as nothing, which keeps the tab-separated columns of a list in their
// places.
QString orEmpty(const QVariant &v)
{
    return v.isNull() ? QString() : v.toString();
}

// The first line of standard input without its line break; blanks are kept.
QString readPassword(Console &console)
{
    // Holds the terminal's former settings, and only when they were read; an empty value means
    // there is nothing to restore.
    std::optional<termios> saved;
    if (console.inputIsTerminal) {
        // The prompt goes to err, so redirected standard output holds results alone.
        console.err << QStringLiteral("Пароль (пустая строка — без пароля): ") << std::flush;
        termios t{};
        if (tcgetattr(STDIN_FILENO, &t) == 0) {
            saved = t;
            // Turns off the display of typed characters. The other terminal modes stay, so the
            // line can still be edited before Enter.
            t.c_lflag &= tcflag_t(~ECHO);
            tcsetattr(STDIN_FILENO, TCSANOW, &t);
        }
    }
    std::string line;
    // False only when the input ended before a single character. An empty line counts as read and
    // means no password; a last line without a line break is accepted too.
    const bool got = bool(std::getline(console.in, line));
    // The settings come back before the failure below can throw, or the shell would be left
    // without echo. The line break stands in for the Enter that was not shown.
    if (saved) {
        tcsetattr(STDIN_FILENO, TCSANOW, &*saved);
        console.err << std::endl;
    }
    if (!got)
        throw Error(QStringLiteral("Пароль не получен: стандартный ввод пуст. Передайте пароль первой строкой "
                                   "(пустая строка — без пароля)."));
    // Input with Windows line ends leaves a carriage return after the line; kept, it would become
    // part of the password.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return QString::fromStdString(line);
}

// A person who leaves or stops supervising keeps their events until they are handed on.
void adviseHandingEvents(qint64 id, const PersonChanged &changed, Console &console)
{
    // The text holds %1 twice, and a single arg(id) fills both places; the next arg fills %2 with
    // the count. This only prints advice, and no event changes hands here.
    if (changed.supervisedEvents > 0)
        console.err << QStringLiteral("Мероприятий, где проректором указан человек %1: %2. Передать их другому "
                                      "проректору: lantira-admin event supervisor --from %1 --to НОМЕР\n")
                           .arg(id)
                           .arg(changed.supervisedEvents);
}

// The first word picks the action and the rest are parsed by its branch. Words are checked before
// the database is opened, so a wrong call never touches it. Branches that write go through
// openForWriting, which refuses a damaged file; list opens the database directly. With no words at
// all, value(0) is empty, no branch matches and the last line reports the usage.
int userCommand(const QString &path, const QStringList &words, Console &console)
{
    const QString sub = words.value(0);
    const QStringList rest = words.mid(1);
    if (sub == QLatin1String("add")) {
        const Arguments a
            = parse(rest, {QStringLiteral("--fio")}, {QStringLiteral("--supervisor"), QStringLiteral("--inactive")});
        expectPositional(a, 0, QStringLiteral("user add --fio ФИО [--supervisor] [--inactive]"));
        if (!a.values.contains(QStringLiteral("--fio")))
            throw UsageError(QStringLiteral("Команде user add нужен параметр --fio ФИО."));
        const QString fio = a.values.value(QStringLiteral("--fio"));
        // A wrong name or file is told before the password is asked for.
        checkName(fio, PersonNameField);
        const std::unique_ptr<Database> db = openForWriting(path);
        checkPersonName(*db, fio);
        const QString password = readPassword(console);
        const qint64 id = addPerson(*db, fio, a.flags.contains(QStringLiteral("--supervisor")),
                                    a.flags.contains(QStringLiteral("--inactive")), password);
        // An empty password has two meanings. Where the database keeps password hashes, the person
        // simply has none; where the server checks passwords, the person cannot sign in until user
        // passwd sets one. The message says which applies.
        console.out << QStringLiteral("Добавлен человек с номером %1%2.\n")
                           .arg(id)
                           .arg(password.isEmpty() ? (db->engine().keepsPasswordHashes() ? QStringLiteral(" (без пароля)")
                                                                   : QStringLiteral(" (вход выключен до user passwd)"))
                                                   : QString());
        return Success;
    }
    if (sub == QLatin1String("passwd")) {
        const Arguments a = parse(rest);
        expectPositional(a, 1, QStringLiteral("user passwd НОМЕР"));
        const qint64 id = parseId(a.positional.at(0));
        // Opening comes before the prompt, so a damaged file is refused without asking for a
        // password first.
        const std::unique_ptr<Database> db = openForWriting(path);
        const QString password = readPassword(console);
        setPassword(*db, id, password);
        console.out << (password.isEmpty() ? QStringLiteral("Пароль человека %1 снят.\n").arg(id)
                                           : QStringLiteral("Пароль человека %1 изменён.\n").arg(id));
        return Success;
    }
    if (sub == QLatin1String("disable") || sub == QLatin1String("enable")) {
        // Both verbs take the same path and differ in this value, in the message and in the advice
        // about events.
        const bool allowed = sub == QLatin1String("enable");
        const Arguments a = parse(rest);
        expectPositional(a, 1, QStringLiteral("user %1 НОМЕР").arg(sub));
        const qint64 id = parseId(a.positional.at(0));
        const std::unique_ptr<Database> db = openForWriting(path);
        const PersonChanged changed = setLogin(*db, id, allowed);
        // The name is filled in last. Each arg in a chain looks through the text built so far, so
        // a name holding "%2" would be altered by an arg that came after it.
        console.out << (allowed ? QStringLiteral("Человек %1 «%2» снова может входить в программу.\n")
                                : QStringLiteral("Человек %1 «%2» больше не может входить в программу; всё, что он "
                                                 "записал, сохранено.\n"))
                           .arg(id)
                           .arg(visible(changed.fio));
        if (!allowed)
            adviseHandingEvents(id, changed, console);
        return Success;
    }
    if (sub == QLatin1String("set")) {
        const QString form = QStringLiteral("user set НОМЕР [--fio ФИО] [--supervisor | --executor]");
        // The words are examined in full before anything is opened: one key, at most one of the
        // two roles, and at least one thing to change.
        const Arguments a
            = parse(rest, {QStringLiteral("--fio")}, {QStringLiteral("--supervisor"), QStringLiteral("--executor")});
        expectPositional(a, 1, form);
        const qint64 id = parseId(a.positional.at(0));
        PersonChange change;
        if (a.values.contains(QStringLiteral("--fio")))
            change.fio = a.values.value(QStringLiteral("--fio"));
        const bool supervisor = a.flags.contains(QStringLiteral("--supervisor"));
        const bool executor = a.flags.contains(QStringLiteral("--executor"));
        if (supervisor && executor)
            throw UsageError(
                QStringLiteral("Человек либо проректор (--supervisor), либо исполнитель (--executor), не оба."));
        // The member is set only when a role was named, so a call with --fio alone leaves the
        // stored role as it is. Since both flags together were refused above, the value of
        // supervisor is enough: --executor alone gives false.
        if (supervisor || executor)
            change.supervisor = supervisor;
        if (!change.fio && !change.supervisor)
            throw UsageError(QStringLiteral("Укажите, что изменить: lantira-admin %1").arg(form));
        const std::unique_ptr<Database> db = openForWriting(path);
        const PersonChanged changed = changePerson(*db, id, change);
        // Collects what was changed for one sentence. With a name and --executor both given, it
        // reads as the name, a comma and the word for executor.
        QStringList what;
        if (change.fio)
            what << QStringLiteral("ФИО «%1»").arg(visible(changed.fio));
        if (change.supervisor)
            what << (*change.supervisor ? QStringLiteral("проректор") : QStringLiteral("исполнитель"));
        console.out << QStringLiteral("Человек %1 изменён: %2.\n").arg(id).arg(what.join(QStringLiteral(", ")));
        // Compares an optional with false: an empty one is not equal to it. The advice therefore
        // appears for --executor and not when the role was left alone.
        if (change.supervisor == false)
            adviseHandingEvents(id, changed, console);
        return Success;
    }
    if (sub == QLatin1String("list")) {
        expectPositional(parse(rest), 0, QStringLiteral("user list"));
        Database db(path);
        // On a server the password is the role's: shown is whether the role may sign in, and its name.
        const QMap<qint64, access::ServerLogin> logins = access::serverLogins(db);
        // Decides the shape of the whole table: five columns where hashes are kept, six otherwise,
        // the sixth being the role. The heading and the rows below both follow it and must be
        // changed together.
        const bool hashes = db.engine().keepsPasswordHashes();
        console.out << (hashes ? QStringLiteral("id\tfio\tmon\tpror\tпароль\n")
                                    : QStringLiteral("id\tfio\tmon\tpror\tвход\tроль\n"));
        for (const Person &p : people(db)) {
            // A person without an entry gets a default-constructed login rather than an error, and
            // is still listed.
            const access::ServerLogin login = logins.value(p.id);
            const bool set = hashes ? p.hasPassword : login.canSignIn;
            // The password itself is never printed, only whether one is set or whether the role
            // may sign in. The name passes through visible, so a tab or line break in it cannot
            // break the row.
            console.out << QStringLiteral("%1\t%2\t%3\t%4\t%5")
                               .arg(p.id)
                               .arg(visible(p.fio), orEmpty(p.mon), orEmpty(p.pror),
                                    hashes ? (set ? QStringLiteral("задан") : QStringLiteral("нет"))
                                                : (set ? QStringLiteral("разрешён") : QStringLiteral("выключен")))
                        << (hashes ? QString() : QLatin1Char('\t') + login.role) << "\n";
        }
        return Success;
    }
    throw UsageError(QStringLiteral("Ожидается: lantira-admin user add|passwd|disable|enable|set|list …"));
}

// Hands over one event, as in "supervisor 12 3", or all the events of a person, as in "supervisor
// --from 2 --to 3". Both forms check their keys before the database is opened.
int eventCommand(const QString &path, const QStringList &words, Console &console)
{
    const QString forms = QStringLiteral("event supervisor МЕРОПРИЯТИЕ ЧЕЛОВЕК или lantira-admin event supervisor "
                                         "--from ЧЕЛОВЕК --to ЧЕЛОВЕК");
    if (words.value(0) != QLatin1String("supervisor"))
        throw UsageError(QStringLiteral("Ожидается: lantira-admin %1").arg(forms));
    const Arguments a = parse(words.mid(1), {QStringLiteral("--from"), QStringLiteral("--to")});
    // Either option selects the second form, which accepts no plain words; mixing the two forms is
    // thus wrong usage.
    if (a.values.isEmpty()) {
        expectPositional(a, 2, forms);
        const qint64 event = parseId(a.positional.at(0));
        const qint64 to = parseId(a.positional.at(1));
        const std::unique_ptr<Database> db = openForWriting(path);
        const Handing handed = handEvent(*db, event, to);
        // This arg takes all the texts at once and fills the places in one pass, so a percent sign
        // and digit inside an event's name stay as they are. The numbers are turned into text
        // first because this form takes strings.
        console.out << QStringLiteral("Мероприятие %1 «%2» передано проректору %3 «%4».\n")
                           .arg(QString::number(event), visible(handed.event), QString::number(to),
                                visible(handed.supervisor));
        return Success;
    }
    expectPositional(a, 0, forms);
    // Tests presence, not content: an empty value such as "--from=" passes here and is refused by
    // parseId.
    if (!a.values.contains(QStringLiteral("--from")) || !a.values.contains(QStringLiteral("--to")))
        throw UsageError(QStringLiteral("Нужны оба параметра: lantira-admin %1").arg(forms));
    const qint64 from = parseId(a.values.value(QStringLiteral("--from")));
    const qint64 to = parseId(a.values.value(QStringLiteral("--to")));
    // Compared as numbers, so "7" and "07" count as the same person.
    if (from == to)
        throw UsageError(QStringLiteral("--from и --to называют одного человека: передавать нечего."));
    const std::unique_ptr<Database> db = openForWriting(path);
    const Handing handed = handEvents(*db, from, to);
    console.out << QStringLiteral("Мероприятий передано от человека %1 проректору %2 «%3»: %4.\n")
                       .arg(QString::number(from), QString::number(to), visible(handed.supervisor),
                            QString::number(handed.events));
    return Success;
}

int binCommand(const QString &path, const QStringList &words, Console &console)
{
    const QString forms = QStringLiteral("bin purge [--older-than ДНЕЙ] или lantira-admin bin days [ДНЕЙ]");
    // Unlike a key, a number of days may be zero. Negative numbers, other text and values beyond
    // the range of int are wrong usage.
    const auto days = [](const QString &text) {
        bool ok = false;
        const int n = text.toInt(&ok);
        if (!ok || n < 0)
            throw UsageError(QStringLiteral("Число дней должно быть целым и не меньше нуля, а не «%1».").arg(text));
        return n;
    };
    const QString verb = words.value(0);
    if (verb == QLatin1String("purge")) {
        const Arguments a = parse(words.mid(1), {QStringLiteral("--older-than")});
        expectPositional(a, 0, forms);
        const std::unique_ptr<Database> db = openForWriting(path);
        // A number given on the command line wins for this run and does not change the stored
        // period. Without it the period is read from the database, which is why the database is
        // opened first.
        const int older = a.values.contains(QStringLiteral("--older-than"))
                              ? days(a.values.value(QStringLiteral("--older-than")))
                              : events::binDays(*db);
        // The returned names are the only trace of the erased events left for the user, so each is
        // printed. The total follows even when it is zero.
        const QStringList erased = events::purge(*db, older);
        for (const QString &name : erased)
            console.out << QStringLiteral("Удалено навсегда: «%1»\n").arg(visible(name));
        console.out << QStringLiteral("Удалено из корзины мероприятий, пролежавших там дольше %1 дн.: %2.\n")
                           .arg(older)
                           .arg(erased.size());
        return Success;
    }
    if (verb == QLatin1String("days")) {
        const Arguments a = parse(words.mid(1));
        // Without a number the stored period is shown; with one it is replaced. More than one word
        // is refused below.
        if (a.positional.isEmpty()) {
            const std::unique_ptr<Database> db = openForWriting(path);
            console.out << QStringLiteral("Мероприятия хранятся в корзине %1 дн.\n").arg(events::binDays(*db));
            return Success;
        }
        expectPositional(a, 1, forms);
        // Read before the database is opened, so a wrong number is reported without touching it.
        const int n = days(a.positional.at(0));
        const std::unique_ptr<Database> db = openForWriting(path);
        events::setBinDays(*db, n);
        console.out << QStringLiteral("Теперь мероприятия хранятся в корзине %1 дн.\n").arg(n);
        return Success;
    }
    throw UsageError(QStringLiteral("Ожидается: lantira-admin %1").arg(forms));
}

// Sections and document types share these actions. The command word chooses the functions and the
// messages; run passes only "section" or "doctype", so whatever is not a section is a document
// type.
int catalogCommand(const QString &path, const QString &command, const QStringList &words, Console &console)
{
    const bool isSection = command == QLatin1String("section");
    const QString sub = words.value(0);
    // No options are named, so any word that starts with two dashes is refused. A name with such a
    // start cannot be given to add or rename.
    const Arguments a = parse(words.mid(1));
    if (sub == QLatin1String("add")) {
        expectPositional(a, 1, QStringLiteral("%1 add НАЗВАНИЕ").arg(command));
        const std::unique_ptr<Database> db = openForWriting(path);
        const qint64 id = isSection ? addSection(*db, a.positional.at(0)) : addDocType(*db, a.positional.at(0));
        console.out << (isSection ? QStringLiteral("Добавлен раздел с номером %1.\n")
                                  : QStringLiteral("Добавлен тип документа с номером %1.\n"))
                           .arg(id);
        return Success;
    }
    if (sub == QLatin1String("rename")) {
        expectPositional(a, 2, QStringLiteral("%1 rename НОМЕР НАЗВАНИЕ").arg(command));
        const qint64 id = parseId(a.positional.at(0));
        const QString name = a.positional.at(1);
        const std::unique_ptr<Database> db = openForWriting(path);
        // The former name comes back from the call itself, because after it the database holds
        // only the new one.
        const QString before = isSection ? renameSection(*db, id, name) : renameDocType(*db, id, name);
        // The key is filled in first, then both names in one pass, so neither name can disturb the
        // place of the other.
        console.out << (isSection ? QStringLiteral("Раздел %1 переименован: «%2» → «%3».\n")
                                  : QStringLiteral("Тип документа %1 переименован: «%2» → «%3».\n"))
                           .arg(id)
                           .arg(visible(before), visible(name));
        return Success;
    }
    if (sub == QLatin1String("remove")) {
        expectPositional(a, 1, QStringLiteral("%1 remove НОМЕР").arg(command));
        const qint64 id = parseId(a.positional.at(0));
        const std::unique_ptr<Database> db = openForWriting(path);
        // The row is gone after this call, so the name for the message has to come from its
        // result.
        const QString name = isSection ? removeSection(*db, id) : removeDocType(*db, id);
        console.out << (isSection ? QStringLiteral("Раздел %1 «%2» удалён.\n")
                                  : QStringLiteral("Тип документа %1 «%2» удалён.\n"))
                           .arg(id)
                           .arg(visible(name));
        return Success;
    }
    if (sub == QLatin1String("list")) {
        expectPositional(a, 0, QStringLiteral("%1 list").arg(command));
        Database db(path);
        console.out << (isSection ? QStringLiteral("id\ttip_name\n") : QStringLiteral("id\tfile_opis\n"));
        // Both calls return a list of the same type by value, and the loop keeps that temporary
        // list alive until it ends.
        for (const NamedRow &row : isSection ? sections(db) : docTypes(db))
            console.out << QStringLiteral("%1\t%2\n").arg(row.id).arg(visible(row.name));
        return Success;
    }
    throw UsageError(QStringLiteral("Ожидается: lantira-admin %1 add|rename|remove|list …").arg(command));
}

// Each line is out before the next step runs: whatever fails later, what was found stays printed.
int checkCommand(const QString &path, const QStringList &words, Console &console)
{
    expectPositional(parse(words), 0, QStringLiteral("check"));
    // Used in the verdicts about a file; those about a server give the whole location instead.
    const QString name = QFileInfo(path).fileName();
    Database db(path);
    const bool server = !db.engine().wholeInOneFile();
    // An unreadable version does not end the check. The invalid value is printed as not read, and
    // the integrity check that follows still runs.
    const QVariant version = [&] {
        try {
            return QVariant(db.schemaVersion());
        } catch (const Error &) {
            return QVariant();
        }
    }();
    console.out << QStringLiteral("Версия схемы: %1 (эта версия программы работает с версией %2).\n")
                       .arg(version.isValid() ? version.toString() : QStringLiteral("не прочитана"))
                       .arg(schema::currentVersionAt(path))
                << std::flush;

    const Integrity integrity = checkIntegrity(db);
    console.out << (server ? QStringLiteral("Целостность базы данных (чтение всех таблиц): ")
                       : QStringLiteral("Целостность файла (PRAGMA integrity_check): "));
    // There are three outcomes: sound, a check that could not run, and a list of problems. The
    // failure is tested before the problems because they mean nothing when the check did not run.
    // Problems are joined by line breaks and then each break is followed by two spaces, which
    // indents the inner lines of a long problem too.
    if (integrity.sound())
        console.out << QStringLiteral("в порядке\n");
    else if (!integrity.failure.isEmpty())
        console.out << QStringLiteral("проверка не выполнена: %1\n").arg(integrity.failure);
    else // one problem may take several lines
        console.out << QStringLiteral("файл повреждён:\n  %1\n")
                           .arg(integrity.problems.join(QLatin1Char('\n')).replace(QLatin1Char('\n'),
                                                                                    QStringLiteral("\n  ")));
    console.out << std::flush;

    console.out << QStringLiteral("Ссылки на несуществующие строки (не ошибка: такие строки не видны в списках):\n");
    // Turns false when any of the counts below fails. The remaining counts still run, and the
    // verdict is drawn at the end.
    bool counted = true;
    // Called for each kind of reference as it is counted, with either a number or the reason there
    // is none. Dangling references are only reported; their number does not affect the verdict.
    countDanglingReferences(db, [&](const DanglingReferences &d) {
        if (d.failure.isEmpty()) {
            console.out << QStringLiteral("  %1 → %2: %3\n").arg(d.from, d.to).arg(d.count);
        } else {
            console.out << QStringLiteral("  %1 → %2: не подсчитаны (%3)\n").arg(d.from, d.to, d.failure);
            counted = false;
        }
        console.out << std::flush;
    });

    // Has its own try block, so a journal that cannot be read does not keep the bin from being
    // counted.
    try {
        const JournalCounts journal = countJournal(db);
        console.out << QStringLiteral("Журнал решений: записей %1, из них о мероприятиях, которых уже нет (хранятся "
                                      "намеренно): %2\n")
                           .arg(journal.rows)
                           .arg(journal.ofDeletedEvents);
    } catch (const Error &e) {
        console.out << QStringLiteral("Журнал решений: не подсчитан (%1)\n").arg(e.message());
        counted = false;
    }
    // The period is read first because the second count, of events kept too long, is measured
    // against it.
    try {
        const int days = events::binDays(db);
        const events::BinCounts bin = events::countBin(db, days);
        console.out << QStringLiteral("Корзина: мероприятий %1, из них дольше срока хранения (%2 дн.; их удаляет "
                                      "lantira-admin bin purge): %3\n")
                           .arg(bin.events)
                           .arg(days)
                           .arg(bin.outstayed);
    } catch (const Error &e) {
        console.out << QStringLiteral("Корзина: не подсчитана (%1)\n").arg(e.message());
        counted = false;
    }
    console.out << std::flush;

    // Tested before the unfinished counts, so damage decides the verdict when both apply. The
    // summary goes to out as the last line there; the exception then makes run print the advice to
    // err and return the failure code.
    if (!integrity.sound()) {
        console.out << (server ? UnreadableServerSummary : DamagedFileSummary) << "\n";
        throw Error(server ? UnreadableServerVerdict.arg(path) : DamagedVerdict.arg(name));
    }
    // The database passed the integrity check but some count is missing, so the result is a
    // failure and not a sound verdict.
    if (!counted) {
        console.out << UnfinishedSummary << "\n";
        throw Error(server ? UnfinishedServerCheckVerdict.arg(path) : UnfinishedCheckVerdict.arg(name));
    }
    console.out << (server ? SoundServerSummary : SoundFileSummary) << "\n";
    return Success;
}

// A build of `path` killed before its end leaves its temporary files; the next one clears them.
void removeStaleParts(const QString &path, Console &console)
{
    // The qualified name is needed: inside this function the plain name finds this wrapper, which
    // takes two arguments, and the search goes no further.
    const QStringList removed = admin::removeStaleParts(path);
    if (!removed.isEmpty())
        console.err << StalePartsRemoved.arg(removed.join(QStringLiteral(", "))) << "\n" << std::flush;
}

int initCommand(const QString &path, const QStringList &words, Console &console)
{
    const Arguments a = parse(words, {QStringLiteral("--group")});
    expectPositional(a, 0, QStringLiteral("init [--group ГРУППА]"));
    const QString group = a.values.value(QStringLiteral("--group"));
    // An empty group otherwise means that no group was asked for. Without this test "--group="
    // would quietly create a file for its owner alone.
    if (a.values.contains(QStringLiteral("--group")) && group.isEmpty())
        throw UsageError(QStringLiteral("После --group нужно имя группы."));
    // The engine is chosen from the location alone, since the database does not exist yet. Testing
    // here means nothing has been cleared or created when the option does not apply.
    if (!group.isEmpty() && !EngineFace::forLocation(path)->wholeInOneFile())
        throw UsageError(QStringLiteral("--group задаёт права файла базы данных; доступ к базе на сервере задаёт "
                                        "администратор сервера."));
    removeStaleParts(path, console);
    // The empty second argument means no step that fills the database; demo passes one in its
    // place.
    buildNewDatabase(path, {}, group);
    console.out << QStringLiteral("Создана пустая база данных «%1».\n").arg(path);
    if (!group.isEmpty()) {
        console.out << QStringLiteral("Читать и изменять её могут владелец и участники группы «%1».\n").arg(group);
        // The advice is printed only when there is some, and to err, so it stays apart from the
        // result.
        if (const QString advice = sharedFolderAdvice(path, group); !advice.isEmpty())
            console.err << advice << "\n";
    }
    return Success;
}

int demoCommand(const QString &path, const QStringList &words, Console &console)
{
    const Arguments a = parse(words, {QStringLiteral("--password")});
    expectPositional(a, 0, QStringLiteral("demo [--password ПАРОЛЬ]"));
    // Tells an option left out from an empty one. "--password=" gives the demo people an empty
    // password, while no option at all gives them a generated one.
    const bool given = a.values.contains(QStringLiteral("--password"));
    const QString password = given ? a.values.value(QStringLiteral("--password")) : generatePassword();
    removeStaleParts(path, console);
    QList<DemoLogin> logins;
    // The callback stores its result in the variable outside, because the logins are printed only
    // after the database has been built.
    buildNewDatabase(path, [&](Database &db) { logins = fillDemo(db, password); });
    console.out << QStringLiteral("Создана демонстрационная база данных «%1».\n").arg(path);
    console.out << QStringLiteral("Войти можно под любым из этих имён:\n");
    for (const DemoLogin &l : logins)
        console.out << QStringLiteral("  %1%2\n").arg(l.fio, l.supervisor ? QStringLiteral(" (проректор)") : QString());
    console.out << (password.isEmpty() ? QStringLiteral("Пароль у всех пустой.\n")
                                       : QStringLiteral("Пароль у всех: %1\n").arg(password));
    // A generated password is shown here alone, so the user is told to keep it; one given by the
    // user needs no such note.
    if (!given)
        console.out << QStringLiteral("Пароль создан случайно и больше нигде не показывается; сохраните его.\n");
    return Success;
}

// The progress of a step per table on standard error: live on a terminal (at most five times a
// second), otherwise one line when the table is done.
class TableProgress
{
public:
    // The clock starts here, so on a terminal the first figures appear after 200 ms, or at once
    // when a table finishes sooner.
    explicit TableProgress(Console &console) : m_console(console) { m_shown.start(); }

    void show(const QString &table, const QString &text, bool last)
    {
        // The end of a table may be reported more than once; its closing line is printed the first
        // time only. Just the latest finished table is remembered.
        if (last && table == m_finished)
            return;
        if (m_console.errorIsTerminal) {
            // The closing figure ignores the time limit, so the line ends with the full count and
            // a line break. Earlier figures begin with a carriage return and overwrite one
            // another.
            if (last || m_shown.elapsed() > 200) {
                m_console.err << QStringLiteral("\r%1: %2").arg(table, text) << (last ? "\n" : "") << std::flush;
                m_shown.restart();
            }
        } else if (last) {
            m_console.err << QStringLiteral("%1: %2\n").arg(table, text) << std::flush;
        }
        if (last)
            m_finished = table;
    }

    // Reaching the total marks the table as done. An empty table, 0 of 0, is done at its first
    // report and still gets a line.
    void showRows(const QString &table, qint64 done, qint64 total)
    {
        show(table, QStringLiteral("%1 из %2 строк").arg(done).arg(total), done >= total);
    }

private:
    // Only a reference, so the console must outlive the progress object.
    Console &m_console;
    QElapsedTimer m_shown;
    QString m_finished;
};

int importCommand(const QString &path, const QStringList &words, Console &console)
{
    const Arguments a = parse(words);
    expectPositional(a, 1, QStringLiteral("import-jet СТАРЫЙ_ФАЙЛ [--database НОВЫЙ_ФАЙЛ]"));
    TableProgress shown(console);
    const auto progress = [&](const QString &table, qint64 done, qint64 total) { shown.showRows(table, done, total); };
    removeStaleParts(path, console);
    // The plain word is the old file to read; path, from --database or the default location, is
    // the new database to write.
    const JetImportReport report = importJet(a.positional.at(0), path, progress);
    console.out << formatReport(report);
    return Success;
}

// Shared by the signal handler and the progress callback of copy. This type is one that a handler
// may write to portably; volatile makes the callback read it anew each time.
volatile std::sig_atomic_t interrupted = 0;

void onInterrupt(int)
{
    // Setting the flag is all that is done here, because printing, allocating or touching the
    // database is not allowed in a signal handler.
    interrupted = 1;
}

// Ctrl+C and a polite kill stop the copy between two rows, so its transaction is rolled back and
// a file it created is removed; the previous handlers come back afterwards.
class InterruptGuard
{
public:
    InterruptGuard()
    {
        // Cleared before the handlers are installed. In the other order, a signal arriving between
        // the two steps would be lost.
        interrupted = 0;
        struct sigaction action = {};
        // No flags are set, so the handler stays installed after the first signal. A second Ctrl+C
        // sets the flag again instead of ending the process in the middle of a row.
        action.sa_handler = onInterrupt;
        sigemptyset(&action.sa_mask);
        // The last argument receives the former handler, which the destructor puts back.
        sigaction(SIGINT, &action, &m_int);
        sigaction(SIGTERM, &action, &m_term);
    }
    ~InterruptGuard()
    {
        sigaction(SIGINT, &m_int, nullptr);
        sigaction(SIGTERM, &m_term, nullptr);
    }
    // A copy would put the former handlers back a second time, possibly while another guard is
    // still active.
    Q_DISABLE_COPY_MOVE(InterruptGuard)

private:
    struct sigaction m_int = {};
    struct sigaction m_term = {};
};

// "1,5 МБ из 200,0 МБ".
QString amountOf(qint64 done, qint64 total)
{
    return QStringLiteral("%1 из %2").arg(files::sizeText(done), files::sizeText(total));
}

int copyCommand(const QStringList &words, Console &console)
{
    const QString form = QStringLiteral("copy --from ОТКУДА --to КУДА [--keep-source-writable]");
    const Arguments a = parse(words, {QStringLiteral("--from"), QStringLiteral("--to")}, {QStringLiteral("--keep-source-writable")});
    expectPositional(a, 0, form);
    const QString from = a.values.value(QStringLiteral("--from"));
    const QString to = a.values.value(QStringLiteral("--to"));
    // Covers an option left out as well as one with an empty value, since value gives an empty
    // string for a missing key.
    if (from.isEmpty() || to.isEmpty())
        throw UsageError(QStringLiteral("Команде copy нужны обе базы данных: lantira-admin %1").arg(form));
    // The guard needs a name: an unnamed one would be destroyed at the end of this line. It stays
    // until the function ends, by return or by exception.
    const InterruptGuard guard;
    TableProgress shown(console);
    // Rows are counted and documents are measured in bytes, so the two kinds of step are worded
    // differently but share one display and its time limit.
    const auto progress = [&](const QString &table, CopyMeasure measure, qint64 done, qint64 total) {
        if (measure == CopyMeasure::Rows)
            shown.showRows(table, done, total);
        else
            shown.show(table, QStringLiteral("%1 документов").arg(amountOf(done, total)), done >= total);
        // False asks the copy to stop. The signal is thus noticed at the next progress call and
        // not at the moment it arrives.
        return interrupted == 0;
    };
    // Only leftovers beside the target are cleared; the source is left alone.
    removeStaleParts(to, console);
    // The source counts as moved unless the flag says otherwise; the choice is passed on and
    // carried out by the copy.
    const CopyReport report = copyDatabase(from, to, progress,
                                           a.flags.contains(QStringLiteral("--keep-source-writable")) ? SourceAfterCopy::Writable
                                                                                                       : SourceAfterCopy::Moved);
    console.out << formatCopyReport(from, to, report);
    return Success;
}

int upgradeCommand(const QString &path, const QStringList &words, Console &console)
{
    expectPositional(parse(words), 0, QStringLiteral("upgrade"));
    QElapsedTimer shown;
    shown.start();
    // Shows the two stages in bytes: at most five updates a second on a terminal, otherwise a
    // single line with the total when a stage ends. Each new figure overwrites the line until the
    // last one breaks it.
    const auto progress = [&](schema::Stage stage, qint64 done, qint64 total) {
        const QString what = stage == schema::Stage::Copy ? QStringLiteral("Копия базы данных")
                                                          : QStringLiteral("Перенос документов");
        // Also true for a stage with nothing to do, 0 of 0, so such a stage still ends its line.
        const bool last = done >= total;
        if (console.errorIsTerminal && (last || shown.elapsed() > 200)) {
            console.err << QStringLiteral("\r%1: %2").arg(what, amountOf(done, total))
                        << (last ? "\n" : "") << std::flush;
            shown.restart();
        } else if (!console.errorIsTerminal && last) {
            console.err << QStringLiteral("%1: %2\n").arg(what, files::sizeText(total)) << std::flush;
        }
        // The upgrade is never asked to stop through this callback; unlike copy, this command
        // installs no signal handlers.
        return true;
    };
    const schema::Upgraded upgraded = schema::upgrade(path, progress);
    // Three outcomes: the database was current already, it was upgraded without a saved copy, or
    // it was upgraded and the former version lies at the path shown.
    if (!upgraded.changed)
        console.out << QStringLiteral("База данных «%1» уже имеет версию схемы %2; ничего не изменено.\n")
                           .arg(path)
                           .arg(schema::currentVersionAt(path));
    else if (upgraded.copy.isEmpty())
        console.out << QStringLiteral("База данных «%1» обновлена до версии схемы %2.\n").arg(path).arg(schema::Version);
    else
        console.out << QStringLiteral("База данных «%1» обновлена до версии схемы %2. Прежняя версия сохранена "
                                      "в «%3».\n")
                           .arg(path)
                           .arg(schema::Version)
                           .arg(upgraded.copy);
    // Filled when the upgrade leaves people who cannot sign in until each is given a password;
    // they are listed so that the administrator knows whom to serve.
    if (!upgraded.waitingForPassword.isEmpty()) {
        console.out << QStringLiteral("Теперь сервер сам проверяет пароли, и у каждого человека своя роль; войти они "
                                      "смогут, когда им будет задан пароль командой «lantira-admin user passwd НОМЕР»:\n");
        for (const QString &person : upgraded.waitingForPassword)
            console.out << QStringLiteral("  %1\n").arg(person);
    }
    return Success;
}

// The role the workstations connect as until a person signs in.
int directoryCommand(const QString &path, const QStringList &words, Console &console)
{
    const Arguments a = parse(words);
    // Ensures that the one word exists before it is read by index below.
    expectPositional(a, 1, QStringLiteral("directory passwd"));
    if (a.positional.at(0) != QLatin1String("passwd"))
        throw UsageError(QStringLiteral("Ожидается: lantira-admin directory passwd"));
    const std::unique_ptr<Database> db = openForWriting(path);
    // An empty role name means that this database has none. Asked before the prompt, so nobody
    // types a password that could not be used.
    if (access::directoryRole(*db).isEmpty())
        throw Error(QStringLiteral("Роль для списка входа есть только у базы данных на сервере."));
    const QString password = readPassword(console);
    access::setDirectoryPassword(*db, password);
    const QString role = access::directoryRole(*db);
    // An empty password switches the role's login off, so the instructions for workstations would
    // be of no use and are left out.
    if (password.isEmpty()) {
        console.out << QStringLiteral("Вход роли «%1» выключен.\n").arg(role);
        return Success;
    }
    // The role name fills both places of %1, in the sentence and in the password file's line; the
    // location fills %2.
    console.out << QStringLiteral("Пароль роли «%1» задан. На рабочих местах укажите в lantira.ini строку url=%2\n"
                                  "и положите пароль в ~/.pgpass (права 600) строкой СЕРВЕР:ПОРТ:БАЗА:%1:ПАРОЛЬ.\n")
                       .arg(role, access::directoryLocation(*db));
    return Success;
}

} // namespace

// Nothing ties this text to the code that reads the words. A new command, option or exit code has
// to be added here by hand as well as in run and in the command's own function.
QString usage()
{
    return QStringLiteral(
        "Использование: lantira-admin [--database БАЗА] КОМАНДА [ПАРАМЕТРЫ]\n"
        "\n"
        "Создаёт, заполняет, проверяет и переносит базы данных программы «Лантира».\n"
        "БАЗА — путь к файлу базы или адрес базы на сервере PostgreSQL\n"
        "(postgresql://ИМЯ@СЕРВЕР:ПОРТ/БАЗА, без пароля: он берётся из ~/.pgpass или PGPASSFILE).\n"
        "Без --database — как у программы: адрес из переменной LANTIRA_DATABASE, иначе из\n"
        "lantira.ini в рабочей папке ([database] url=…), иначе файл res.dat в рабочей папке.\n"
        "\n"
        "Команды:\n"
        "  init [--group ГРУППА]         создать пустую базу данных (существующий файл не заменяется);\n"
        "                                файл доступен только владельцу, с --group — и участникам\n"
        "                                этой группы (несколько учётных записей на одном компьютере)\n"
        "  demo [--password ПАРОЛЬ]      создать демонстрационную базу данных; без --password\n"
        "                                пароль создаётся случайно и показывается один раз\n"
        "  user add --fio ФИО [--supervisor] [--inactive]\n"
        "                                добавить человека; --supervisor — проректор (pror = 1),\n"
        "                                --inactive — не может входить (mon = 0)\n"
        "  user passwd НОМЕР             сменить пароль человека\n"
        "  user disable НОМЕР            запретить человеку вход (mon = 0): он пропадает из списка\n"
        "                                входа, всё, что он записал, остаётся\n"
        "  user enable НОМЕР             снова разрешить человеку вход (mon = 1)\n"
        "  user set НОМЕР [--fio ФИО] [--supervisor | --executor]\n"
        "                                изменить ФИО (по тем же правилам, что у user add) или сделать\n"
        "                                человека проректором (pror = 1) либо исполнителем (pror = 0)\n"
        "  user list                     список людей (пароли не показываются)\n"
        "  event supervisor МЕРОПРИЯТИЕ ЧЕЛОВЕК\n"
        "                                передать мероприятие другому проректору (он должен\n"
        "                                быть проректором и иметь право входа)\n"
        "  event supervisor --from ЧЕЛОВЕК --to ЧЕЛОВЕК\n"
        "                                передать другому проректору все мероприятия человека\n"
        "                                (например, когда он уходит)\n"
        "  bin purge [--older-than ДНЕЙ] удалить навсегда мероприятия, которые лежат в корзине дольше\n"
        "                                срока хранения (или ДНЕЙ), с их задачами, отчётами и документами\n"
        "  bin days [ДНЕЙ]               показать или задать срок хранения в корзине (по умолчанию 30)\n"
        "  section add НАЗВАНИЕ          добавить раздел\n"
        "  section rename НОМЕР НАЗВАНИЕ\n"
        "                                переименовать раздел\n"
        "  section remove НОМЕР          удалить раздел, если ни одно мероприятие его не указывает\n"
        "  section list                  список разделов\n"
        "  doctype add НАЗВАНИЕ          добавить тип документа\n"
        "  doctype rename НОМЕР НАЗВАНИЕ\n"
        "                                переименовать тип документа\n"
        "  doctype remove НОМЕР          удалить тип документа, если ни один отчёт его не указывает\n"
        "  doctype list                  список типов документов\n"
        "  directory passwd              (сервер) задать пароль роли списка входа, под которой\n"
        "                                подключаются рабочие места; пустая строка выключает её вход\n"
        "  check                         проверить базу данных: версию схемы, целостность файла\n"
        "                                и ссылки на несуществующие строки\n"
        "  upgrade                       обновить базу данных прежней версии программы; прежний\n"
        "                                файл сохраняется рядом (ФАЙЛ.vВЕРСИЯ.bak)\n"
        "  import-jet СТАРЫЙ_ФАЙЛ        перенести данные из базы Microsoft Jet прежней программы\n"
        "                                в новую базу ФАЙЛ\n"
        "  copy --from ОТКУДА --to КУДА  скопировать всю базу данных со всеми ключами и документами\n"
        "                                (например, из файла на сервер PostgreSQL или обратно) одной\n"
        "                                транзакцией; ОТКУДА и КУДА — путь к файлу или адрес\n"
        "                                postgresql://…; КУДА — файл, которого ещё нет, или пустая база\n"
        "                                (без строк), иначе ничего не записывается; --database не нужен.\n"
        "                                Файл, скопированный на сервер, отмечается как перенесённый:\n"
        "                                программа больше не записывает в него и называет адрес сервера;\n"
        "                                --keep-source-writable оставляет его как есть\n"
        "\n"
        "Пароль для user add и user passwd читается первой строкой стандартного ввода (пробелы\n"
        "сохраняются); пустая строка означает «без пароля». На сервере у каждого человека своя роль\n"
        "входа: пароль проверяет сервер, а без пароля вход выключен до user passwd.\n"
        "\n"
        "НОМЕР и ЧЕЛОВЕК — ключи (id), которые показывают user list, section list и doctype list;\n"
        "МЕРОПРИЯТИЕ — ключ мероприятия (proekti.id).\n"
        "Каждая команда, которая пишет, пишет одной транзакцией; отказ ничего не записывает.\n"
        "\n"
        "Коды завершения: 0 — успех, 1 — ошибка, 2 — неверный вызов.\n");
}

int run(const QStringList &arguments, Console &console)
{
    try {
        QString path;
        bool pathGiven = false;
        QStringList words;
        bool help = false;
        // Takes out the common options wherever they stand, so "--database x user list" and "user
        // list --database x" mean the same. All other words keep their order, and unknown options
        // are left for the command to refuse. These words are recognised even where a command
        // would expect a value: "--fio --help" shows the help.
        for (qsizetype i = 0; i < arguments.size(); ++i) {
            const QString &w = arguments.at(i);
            if (w == QLatin1String("--help") || w == QLatin1String("-h")) {
                help = true;
            } else if (w == QLatin1String("--database")) {
                // The next word is taken as the path whatever it looks like. When there is none,
                // this throws at once, even if --help came earlier.
                if (i + 1 >= arguments.size())
                    throw UsageError(QStringLiteral("После --database нужно имя файла."));
                path = arguments.at(++i);
                pathGiven = true;
            } else if (w.startsWith(QLatin1String("--database="))) {
                // Cuts off the 11 characters of the prefix: "--database=a.dat" gives "a.dat". An
                // empty rest is noted as given and refused below.
                path = w.mid(int(qstrlen("--database=")));
                pathGiven = true;
            } else {
                words.append(w);
            }
        }
        // Answered before the path and the command are looked at, so help works with no command
        // and with no readable configuration.
        if (help) {
            console.out << usage();
            return Success;
        }
        // The separate flag tells an empty path from one left out. Only the latter falls back to
        // the default location; an empty one might otherwise lead a command to the wrong database.
        if (pathGiven && path.isEmpty())
            throw UsageError(QStringLiteral("Имя файла базы данных не может быть пустым."));
        if (words.isEmpty())
            throw UsageError(QStringLiteral("Не указана команда."));
        // Removes the command from the list, so its function receives only its own words.
        const QString command = words.takeFirst();
        // Read only when needed: a broken lantira.ini does not stand in the way of --database or copy.
        if (!pathGiven && command != QLatin1String("copy"))
            path = databaseLocation();
        if (command == QLatin1String("init"))
            return initCommand(path, words, console);
        if (command == QLatin1String("demo"))
            return demoCommand(path, words, console);
        if (command == QLatin1String("user"))
            return userCommand(path, words, console);
        if (command == QLatin1String("event"))
            return eventCommand(path, words, console);
        if (command == QLatin1String("bin"))
            return binCommand(path, words, console);
        if (command == QLatin1String("section") || command == QLatin1String("doctype"))
            return catalogCommand(path, command, words, console);
        if (command == QLatin1String("check"))
            return checkCommand(path, words, console);
        if (command == QLatin1String("directory"))
            return directoryCommand(path, words, console);
        if (command == QLatin1String("upgrade"))
            return upgradeCommand(path, words, console);
        if (command == QLatin1String("import-jet"))
            return importCommand(path, words, console);
        // Gets no path because it names both of its databases itself; a --database given along
        // with it has no effect.
        if (command == QLatin1String("copy"))
            return copyCommand(words, console);
        throw UsageError(QStringLiteral("Неизвестная команда «%1».").arg(command));
    } catch (const UsageError &e) {
        // This handler must stay ahead of the one for std::exception, which is a base of
        // UsageError and would catch it first, giving the wrong exit code and no hint to the help.
        console.err << QStringLiteral("lantira-admin: %1\nСписок команд: lantira-admin --help\n").arg(e.message());
        return WrongUsage;
    } catch (const Error &e) {
        console.err << QStringLiteral("lantira-admin: %1\n").arg(e.message());
        return Failure;
    } catch (const std::exception &e) {
        // Catches what other libraries throw, such as a failed allocation, so that it too ends in
        // a message and an exit code instead of terminating the process.
        console.err << QStringLiteral("lantira-admin: %1\n").arg(QString::fromUtf8(e.what()));
        return Failure;
    }
}

} // namespace lantira::admin
