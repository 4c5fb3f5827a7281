#include "datamodule.h"

#include "access.h"

#include <QFileInfo>

namespace lantira {

DataModule::DataModule(const QString &path, QObject *parent, EventsList eventsList)
    : QObject(parent), m_db(std::make_unique<Database>(path)), m_path(path)
{
    setObjectName(QStringLiteral("DataModule3"));
    Database &db = *m_db;
    // A file moved to a server is told at once, not at the first write of the day.
    db.ensureNotMoved();

    people = NameList::newLoginPeople(db, this);
    sections = NameList::newSections(db, this);
    supervisors = NameList::newSupervisors(db, this);
    events = new EventList(db, this);
    myTasks = new MyTaskList(db, this);
    myTasks->setPerson(2);
    documentTypes = NameList::newDocumentTypes(db, this);

    m_eventsList = eventsList;
    // Before anybody signs in to a server, only the login list can be read.
    if (access::readsEverything(db))
        openLists();
    else
        openList(people);
}

void DataModule::openLists()
{
    for (DataSet *list : std::initializer_list<DataSet *>{people, sections, supervisors, events, myTasks, documentTypes})
        if (list != events || m_eventsList == EventsList::AtStart)
            openList(list);
}

bool DataModule::signIn(const QVariant &key, const QString &password)
{
    if (key.isNull() || !key.isValid())
        return false;
    if (!access::signIn(*m_db, key.toLongLong(), password))
        return false;
    openLists();
    return true;
}

void DataModule::openEvents() { openList(events); }

void DataModule::openList(DataSet *list)
{
    if (list->isOpen())
        return;
    try {
        list->open();
    } catch (const Error &e) {
        // The user has to know which file is at fault.
        throw Error(QStringLiteral("Список %1 не открывается из базы данных «%2»: %3")
                        .arg(list->name(), QFileInfo(m_path).fileName(), e.message()),
                    e.detail());
    }
}

DataModule::~DataModule() = default;

} // namespace lantira
