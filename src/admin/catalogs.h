#pragma once

#include <QList>
#include <QString>
#include <QVariant>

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
// %1 "Раздел" or "Тип документа", %2 the new name, %3 and %4 the key and name already stored.
inline const QString DuplicateNameRefusal
    = QStringLiteral("%1 «%2» уже есть: номер %3, «%4». Названия, которые отличаются только регистром букв "
                     "или пробелами, в списках не различить. Ничего не записано.");

// %1 the new name, %2 and %3 the key and name of the person already stored.
inline const QString DuplicatePersonRefusal
    = QStringLiteral("Человек с ФИО «%1» уже есть: номер %2, «%3». ФИО, которые отличаются только регистром букв или "
                     "пробелами, в списке входа и в списках исполнителей не различить; если это другой человек, "
                     "добавьте к ФИО то, что их различает. Ничего не записано.");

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

// Throws Refused when `fio` breaks the name rules, is wider than its column or equals a stored
// person's name, letter case, blanks around it and repeated blanks ignored. addPerson checks it
// again inside its transaction; a caller may check first, before asking for the password.
void checkNewPerson(Database &db, const QString &fio);
// Adds a person (pror 1 for a supervisor, mon 0 for someone who may not log in); an empty
// password stores no value. Returns the new key.
qint64 addPerson(Database &db, const QString &fio, bool supervisor, bool inactive, const QString &password);
// Replaces the password of person `id`; an empty one stores no value.
void setPassword(Database &db, qint64 id, const QString &password);
QList<Person> people(Database &db);

// A section or a document type whose name equals a stored one, letter case, blanks around it
// and repeated blanks ignored, is refused, as is one wider than its column.
qint64 addSection(Database &db, const QString &name);
QList<NamedRow> sections(Database &db);
qint64 addDocType(Database &db, const QString &name);
QList<NamedRow> docTypes(Database &db);

} // namespace lantira::admin
