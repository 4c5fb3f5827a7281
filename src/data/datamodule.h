#pragma once

#include "database.h"
#include "lists.h"
#include "location.h"

#include <QObject>
#include <memory>

namespace lantira {

// What a window says when a directory it needs is empty, as in a database fresh from `init`.
inline const QString NoSectionsNotice =
    QStringLiteral("Разделов пока нет. Их добавляет администратор: lantira-admin section add \"Название\".");
inline const QString NoReportTypesNotice =
    QStringLiteral("Типов отчетов пока нет. Их добавляет администратор: lantira-admin doctype add \"Название\".");

// The one data module: the connection and the lists that several windows share.
class DataModule final : public QObject
{
    Q_OBJECT

public:
    // When the events list is read: with the other lists, or only once a window needs it (an
    // executor's session never shows it, and it is the one list that grows with the years).
    enum class EventsList { AtStart, OnDemand };

    // Opens `path` (never creating it; by default the database the working folder names) and the
    // shared lists, in order; throws Error on failure, and Refused for a file moved to a server.
    explicit DataModule(const QString &path = databaseLocation(), QObject *parent = nullptr,
                        EventsList eventsList = EventsList::AtStart);
    ~DataModule() override;
    Q_DISABLE_COPY_MOVE(DataModule)

    Database &db() { return *m_db; }
    // Opens the events list unless it is open; throws Error naming the list and the file.
    void openEvents();
    // "Войти": whether `password` lets the person with `key` in (access::signIn); when it does,
    // the lists that were not open yet (a server's login role reads only the login list) open.
    bool signIn(const QVariant &key, const QString &password);

    NameList *people = nullptr;
    NameList *sections = nullptr;
    NameList *supervisors = nullptr;
    EventList *events = nullptr;
    MyTaskList *myTasks = nullptr;
    NameList *documentTypes = nullptr;

private:
    void openList(DataSet *list);
    void openLists();
    EventsList m_eventsList = EventsList::AtStart;

    std::unique_ptr<Database> m_db;
    QString m_path;
};

} // namespace lantira
