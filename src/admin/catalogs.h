#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

namespace lantira {
class Database;
}

namespace lantira::admin {

// Whose name a refusal speaks of.
inline const QString PersonNameField = QStringLiteral("ФИО");
inline const QString SectionNameField = QStringLiteral("Название раздела");
inline const QString DocTypeNameField = QStringLiteral("Название типа документа");

// Refusals of the name rules; %1 is one of the fields above.
inline const QString BlankNameRefusal
    = QStringLiteral("%1 не может быть пустым или состоять только из пробелов. Ничего не записано.");
// %2: the character as `visible` shows it.
inline const QString ControlCharacterRefusal
    = QStringLiteral("%1 содержит управляющий символ %2; переводы строк, табуляции и другие невидимые знаки "
                     "в названиях не допускаются. Ничего не записано.");
// What a refusal calls a section or a document type.
inline const QString SectionKind = QStringLiteral("Раздел");
inline const QString DocTypeKind = QStringLiteral("Тип документа");

// %1 a kind above, %2 the new name, %3 and %4 the key and name already stored.
inline const QString DuplicateNameRefusal
    = QStringLiteral("%1 «%2» уже есть: номер %3, «%4». Названия, которые отличаются только регистром букв "
                     "или пробелами, в списках не различить. Ничего не записано.");

// %1 the new name, %2 and %3 the key and name of the person already stored.
inline const QString DuplicatePersonRefusal
    = QStringLiteral("Человек с ФИО «%1» уже есть: номер %2, «%3». ФИО, которые отличаются только регистром букв или "
                     "пробелами, в списке входа и в списках исполнителей не различить; если это другой человек, "
                     "добавьте к ФИО то, что их различает. Ничего не записано.");

// A key that names no row; %1 one of the words below, %2 the key.
inline const QString MissingRowRefusal = QStringLiteral("%1 с номером %2 нет в базе данных. Ничего не записано.");
inline const QString MissingPerson = QStringLiteral("Человека");
inline const QString MissingSection = QStringLiteral("Раздела");
inline const QString MissingDocType = QStringLiteral("Типа документа");
inline const QString MissingEvent = QStringLiteral("Мероприятия");

// A section or document type still named by rows; %1 a kind above, %2 its name, %3 its key,
// %4 the rows that name it (one of the words below), %5 how many.
inline const QString InUseRefusal
    = QStringLiteral("%1 «%2» (номер %3) не удалён: %4 с ним — %5. Удалить можно только тот, что нигде не указан. "
                     "Ничего не записано.");
inline const QString SectionUsers = QStringLiteral("мероприятий");
inline const QString DocTypeUsers = QStringLiteral("отчётов");

// Events go to a supervisor who can log in; %1 the person's name, %2 their key.
inline const QString NotSupervisorRefusal
    = QStringLiteral("Человек «%1» (номер %2) не проректор: мероприятия передаются только проректору. Сделать его "
                     "проректором: lantira-admin user set %2 --supervisor. Ничего не записано.");
inline const QString BarredSupervisorRefusal
    = QStringLiteral("Проректор «%1» (номер %2) не может входить в программу, и переданные ему мероприятия некому "
                     "было бы вести. Разрешить вход: lantira-admin user enable %2. Ничего не записано.");

// A person as `user list` shows them: never the password or its hash.
struct Person
{
    qint64 id = 0;
    QString fio;
    QVariant mon;
    QVariant pror;
    bool hasPassword = false;
};

struct NamedRow
{
    qint64 id = 0;
    QString name;
};

// Throws Refused when `name` is blank or holds a control character; `what` is one of the fields. Every add below checks it too; a caller may check first, before asking for more.
void checkName(const QString &name, const QString &what);

// `text` on one line with nothing hidden: control and invisible characters as \n, \t, \r, \xNN or
// \uNNNN, and a backslash doubled, so no name can pass for another or for a row of its own.
QString visible(const QString &text);

// Throws Refused when `fio` breaks the name rules, is wider than its column or equals the name
// of a stored person other than `self`, letter case, blanks around it and repeated blanks
// ignored. addPerson checks it again inside its transaction; a caller may check first, before
// asking for the password.
void checkPersonName(Database &db, const QString &fio, std::optional<qint64> self = std::nullopt);
// Adds a person (pror 1 for a supervisor, mon 0 for someone who may not log in); an empty
// password stores no value. Returns the new key.
qint64 addPerson(Database &db, const QString &fio, bool supervisor, bool inactive, const QString &password);
// Replaces the password of person `id`; an empty one stores no value.
void setPassword(Database &db, qint64 id, const QString &password);
QList<Person> people(Database &db);

// A person after a change: their name, and how many events still name them as supervisor (to
// be handed on when they leave).
struct PersonChanged
{
    QString fio;
    qint64 supervisedEvents = 0;
};

// Lets person `id` log in or keeps them out (users.mon); nothing they wrote changes.
PersonChanged setLogin(Database &db, qint64 id, bool allowed);

// What `user set` changes; an empty member stays as stored.
struct PersonChange
{
    std::optional<QString> fio;
    std::optional<bool> supervisor;
};
// A new name follows the rules of checkPersonName, the person themself excepted.
PersonChanged changePerson(Database &db, qint64 id, const PersonChange &change);

struct Handing
{
    QString supervisor; // the name of who took the events
    qint64 events = 0;
    QString event; // the name of the one event handed by handEvent
};
// Makes supervisor `to` the supervisor of event `event` (proekti.id_prorektor). `to` must be a
// supervisor who may log in.
Handing handEvent(Database &db, qint64 event, qint64 to);
// The same for every event of `from`; `from` may be a person no longer stored, as long as events
// still name them.
Handing handEvents(Database &db, qint64 from, qint64 to);

// A section or a document type whose name equals a stored one, letter case, blanks around it
// and repeated blanks ignored, is refused, as is one wider than its column. A new name of a
// stored row follows the same rules, the row itself excepted; renaming returns the former name.
// Removing is refused while an event names the section or a report the document type, and
// returns the removed name.
qint64 addSection(Database &db, const QString &name);
QString renameSection(Database &db, qint64 id, const QString &name);
QString removeSection(Database &db, qint64 id);
QList<NamedRow> sections(Database &db);
qint64 addDocType(Database &db, const QString &name);
QString renameDocType(Database &db, qint64 id, const QString &name);
QString removeDocType(Database &db, qint64 id);
QList<NamedRow> docTypes(Database &db);

} // namespace lantira::admin
