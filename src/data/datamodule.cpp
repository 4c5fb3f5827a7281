#include "datamodule.h"

#include "access.h"
#include "people.h"

#include <QFileInfo>

namespace lantira {

DataModule::DataModule(const QString &path, QObject *parent, EventsList eventsList)
    : QObject(parent), m_db(std::make_unique<Database>(path)), m_path(path)
{
    setObjectName(QStringLiteral("DataModule3"));
    Database &db = *m_db;
    // A file moved to a server is told at once, not at the first write of the day.
    db.ensureNotMoved();

    // The people lists carry no password hashes: the login reads the one it checks by key. Only the
    // key and the name: on a server, that is all the login role may read.
    people = new DataSet(db, QStringLiteral("DBUsers"),
                          QStringLiteral("select id, fio from users where mon=:p1 order by fio COLLATE RU, id"),
                          this);
    people->setParam(QStringLiteral("p1"), int(people::Login::Allowed));
    sections = new DataSet(db, QStringLiteral("DBRazdel"),
                           QStringLiteral("select * from S_razdel order by tip_name COLLATE RU, id"), this);
    supervisors = new DataSet(db, QStringLiteral("DBPror"),
                         QStringLiteral("select id, fio from users where pror=:p1 order by fio COLLATE RU, id"),
                         this);
    supervisors->setParam(QStringLiteral("p1"), int(people::Role::Supervisor));

    // Only what a window shows or uses: the list that grows with the years holds nothing else in
    // memory. Documents are never part of a list.
    events = new DataSet(
        db, QStringLiteral("DBProekti"),
        QStringLiteral(
            "select proekti.id as id, users.fio as fio, proekti.id_tip as id_tip, proekti.name as name, "
            "proekti.prikaz_file as prikaz_file, proekti.url as url, proekti.id_prorektor as id_prorektor, "
            "FORMAT(proekti.dat_isp_plan,'dd.MM.yyyy') as datt, FORMAT(proekti.dat_isp_fact,'dd.MM.yyyy') as datt1\n"
            "from users INNER JOIN proekti ON users.id = proekti.id_prorektor\n"
            "order by proekti.dat_isp_plan desc, proekti.id desc"),
        this);
    events->setDateTextFields({QStringLiteral("datt"), QStringLiteral("datt1")});
    events->setStatementOrder({QStringLiteral("datt DESC"), QStringLiteral("id DESC")});

    myTasks = new DataSet(
        db, QStringLiteral("DBPrIsp"),
        QStringLiteral(
            "SELECT proekti.name as name, proekti.dat_isp_plan as dat_isp_plan, proekti.prikaz_file as prikaz_file, "
            "proekti.dat_isp_fact as dat_isp_fact, proekti.id as id, ispolniteli.opis as opis, ispolniteli.id as idd, "
            "FORMAT(ispolniteli.dat,'dd.MM.yyyy') as dat\n"
            "FROM users INNER JOIN (proekti INNER JOIN ispolniteli ON proekti.id = ispolniteli.id_proekti) "
            "ON users.id = ispolniteli.id_users\n"
            "where users.id=:p1\n"
            "order by ispolniteli.id"),
        this);
    myTasks->setKeyField(QStringLiteral("idd"));
    myTasks->setDateTimeFields({QStringLiteral("dat_isp_plan")});
    myTasks->setDateTextFields({QStringLiteral("dat_isp_fact"), QStringLiteral("dat")});
    myTasks->setParam(QStringLiteral("p1"), 2);

    documentTypes = new DataSet(db, QStringLiteral("DBfileO"),
                          QStringLiteral("select * from s_file_opis order by file_opis COLLATE RU, id"), this);

    m_eventsList = eventsList;
    // Before anybody signs in to a server, only the login list can be read.
    if (access::readsEverything(db))
        openLists();
    else
        openList(people);
}

void DataModule::openLists()
{
    for (DataSet *list : {people, sections, supervisors, events, myTasks, documentTypes})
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
