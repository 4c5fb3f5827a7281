#pragma once

#include "assignments.h"
#include "documents.h"

#include <QString>
#include <QVariant>
#include <QVector>

namespace lantira {

class Database;
class EventList;

namespace events {

// The refusal shown when a done event would change.
inline const QString DoneRefusal = QStringLiteral("Мероприятие завершено. Изменения запрещены.");
// Why a new event was not stored: an input it needs is missing.
inline const QString Incomplete = QStringLiteral("Вы ввели не все данные по мероприятию!!!");
// Under Incomplete: the missing inputs, by their fields' names ("«Наименование», «Ссылка на официальный сайт»").
inline const QString MissingFields = QStringLiteral("Заполните: %1.");
// Incomplete with the fields of `labels` named under it.
QString incompleteMessage(const QStringList &labels);

// The refusal when the event a command is about has been deleted (by another copy) meanwhile.
inline const QString Gone = QStringLiteral("Мероприятие удалено (возможно, другим пользователем). Список обновлен.");

// Throws Refused(Gone) when no event has this key now.
void ensureExists(Database &db, const QVariant &eventId);

// Only an event's own supervisor (proekti.id_prorektor) changes it: deletes it, adds its tasks,
// judges and deletes its reports, marks it done. Everyone else reads it.
// The refusal of a change (%1: the event's name, %2: its supervisor).
inline const QString NotSupervisor = QStringLiteral(
    "Мероприятие «%1» ведёт %2; изменять его, его задачи и отчёты может только он. Ничего не изменено.");
// Why a window offers no change of its current event (%1: its supervisor).
inline const QString SupervisedByAnother = QStringLiteral("Это мероприятие ведёт %1: изменять его может только он.");

// Throws Refused(NotSupervisor) unless `person` (users.id) supervises the event, read now; Refused(Gone)
// when no event has this key now. Every change of an existing event calls it inside its transaction.
void ensureSupervisedBy(Database &db, const QVariant &eventId, qint64 person);

// Why `person` may not change the current event of `events` (DataModule::events), for a window
// to show beside the commands it turns off; empty when they may, or when no event is current.
QString changeRefusal(const EventList &events, qint64 person);

// Whether the event has its completion date stored, read now from the database (another copy
// may have stored it since a list was read). Call it inside the write's transaction.
bool isDone(Database &db, const QVariant &eventId);

// Throws Refused(DoneRefusal) when the event is done.
void ensureOpen(Database &db, const QVariant &eventId);

// An event as its supervisor enters it.
struct NewEvent
{
    QVariant section;    // S_razdel.id; null when none is chosen
    QString name;
    QString plan;        // the planned end, dd.MM.yyyy
    QString url;
    QVariant supervisor; // users.id
    QString orderFile;   // the order document, streamed into the database
};

// Stores the event dated today, its order document and its first assignments in one
// transaction: all of it or nothing. Refused with incompleteMessage, naming each of the section,
// the name, the plan (no calendar day), the order file and the link that is missing, and with the column's width
// refusal when a text is too wide (an event without a section drops out of the list as soon as
// any section is picked there). Throws Error when the file or the database fails. Returns the
// new event's key.
qint64 add(Database &db, const NewEvent &event, const QVector<assignments::NewAssignment> &tasks,
           const Progress &progress = {});

// An event's own fields as its supervisor sees and edits them (the order apart).
struct EventFields
{
    QVariant section;    // S_razdel.id
    QString name;
    QString plan;        // the planned end, dd.MM.yyyy
    QString url;
    QVariant supervisor; // users.id
    QString orderFile;   // the order's stored file name: compared, never written by edit
};
// Whether two sets of fields hold the same values (keys compared as numbers).
bool sameFields(const EventFields &a, const EventFields &b);

// Why an edit was not stored: another copy changed the event since the window read it.
inline const QString ChangedMeanwhile = QStringLiteral(
    "Мероприятие изменено другим пользователем, пока вы его правили. Ничего не записано: посмотрите, что "
    "изменилось, и внесите свои изменения ещё раз.");

// The event's fields as stored now; Refused(Gone) when no event has this key.
EventFields fields(Database &db, const QVariant &eventId);

// Stores `wanted` as the event's fields for `person`, its supervisor, while it is open, with the
// checks of adding; refused with ChangedMeanwhile when the stored fields (the order's file name
// included) are no longer `shown`, what the window read. With `newOrderFile` the order document is
// replaced in the same transaction: the previous one moves into the journal's row of the
// replacement, where the history still reads it. One transaction; the journal gets a row per
// changed field. Returns whether anything changed.
bool edit(Database &db, const QVariant &eventId, const EventFields &shown, const EventFields &wanted, qint64 person,
          const QString &newOrderFile = {}, const Progress &progress = {});

// What a deletion of the event takes with it: its tasks, their reports, and every document among
// them (the order and the reports' files), as remove() deletes them.
struct Dependents
{
    QString name; // the event's own
    qint64 tasks = 0;
    qint64 reports = 0;
    qint64 documentBytes = 0;
};
// Under the question before a deletion: the event's name and what goes to the bin with it (the
// counts of its tasks and reports, its documents' size); and under the question before erasing.
inline const QString BinDetails = QStringLiteral(
    "«%1»\nВместе с ним в корзину перейдут задачи (%2), отчёты (%3) и документы (%4); оттуда его можно восстановить.");
inline const QString EraseDetails =
    QStringLiteral("«%1»\nВместе с ним навсегда будут удалены задачи (%2), отчёты (%3) и документы (%4).");
// Read in one view of the database, of an event in the bin too; throws Refused(Gone) when no event
// has this key now.
Dependents dependents(Database &db, const QVariant &eventId);
// `details` (BinDetails, EraseDetails) filled in for `d`.
QString dependentsText(const QString &details, const Dependents &d);

// Moves the event with everything under it to the bin, for `person`, who must supervise it
// (ensureSupervisedBy): it drops out of every list and nothing of it changes, its documents stay.
// A done event goes too; one that is already gone or in the bin is no error.
void remove(Database &db, const QVariant &eventId, qint64 person);

// The bin: events moved there by remove(), restored whole or erased for good by their supervisor.
// The refusal when the event is no longer in the bin (restored or erased by another copy).
inline const QString NotInBin = QStringLiteral("Мероприятия уже нет в корзине (возможно, его восстановил или удалил "
                                               "другой пользователь). Список обновлен.");
// Asked before an event is erased from the bin for good; under it, Dependents as for a deletion.
inline const QString EraseQuestion = QStringLiteral("Удалить мероприятие навсегда? Восстановить его будет нельзя.");
// Whether the event is in the bin now.
bool isInBin(Database &db, const QVariant &eventId);
// Puts the event back in every list as it was, with its tasks, reports and documents. Refused with
// NotInBin, and unless `person` supervises it.
void restore(Database &db, const QVariant &eventId, qint64 person);
// Erases a binned event for good with its tasks, reports and documents (the orders its journal
// kept included); the journal's rows stay. Refused with NotInBin, and unless `person` supervises it.
void erase(Database &db, const QVariant &eventId, qint64 person);
// How long an event stays in the bin before `purge` erases it, kept in the database.
constexpr int DefaultBinDays = 30;
int binDays(Database &db);
void setBinDays(Database &db, int days);
// Erases every event that has been in the bin for more than `days` days, each for good as
// erase() does, in one transaction; the journal names nobody as who erased them. Returns their names.
QStringList purge(Database &db, int days);
// The moment before which an event entered the bin `days` days ago or earlier, as the bin stores it.
QString binCutoff(int days);
// How many events are in the bin, and how many of them longer than `days` days.
struct BinCounts
{
    qint64 events = 0;
    qint64 outstayed = 0;
};
BinCounts countBin(Database &db, int days);
// The note of the journal's row of such an erasing (%1: the days).
inline const QString PurgedNote = QStringLiteral("Удалено из корзины по сроку хранения (%1 дн.)");

// Stores today as the event's completion date unless a date is stored already (another copy
// may have stored it first): a stored date is never replaced. Returns whether this call stored it.
// Refused with Gone when another copy deleted the event, and unless `person` supervises it.
bool markDone(Database &db, const QVariant &eventId, qint64 person);

// How many of the event's tasks have no accepted report: marking the event done closes them
// without one for good.
int tasksWithoutAcceptedReport(Database &db, const QVariant &eventId);

} // namespace events
} // namespace lantira
