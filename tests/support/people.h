#pragma once

#include "data/session.h"
#include "workspace.h"

namespace lantira::test {

// The people most window tests start from, each in a fresh workspace with the section "Наука".

// A supervisor and two executors; by name they list as Алексеев, Борисов, Васильев.
struct ThreePeople
{
    Workspace ws;
    SectionPeople people =
        ws.addSectionPeople(QStringLiteral("Васильев В.В."),
                            {QStringLiteral("Алексеев А.А."), QStringLiteral("Борисов Б.Б.")}, QStringLiteral("Наука"));
    qint64 boss = people.boss;
    qint64 first = people.executors.at(0);
    qint64 second = people.executors.at(1);
    qint64 section = people.section;
    // The supervisor logged in: the events they supervise are theirs to change.
    Session bossSession{boss, true};
};

// A supervisor and the one executor, `me`, who works on the tasks.
struct SupervisorAndExecutor
{
    Workspace ws;
    SectionPeople people =
        ws.addSectionPeople(QStringLiteral("Петров П.П."), {QStringLiteral("Иванов И.И.")}, QStringLiteral("Наука"));
    qint64 boss = people.boss;
    qint64 me = people.executors.at(0);
    qint64 section = people.section;
    // The supervisor logged in: the events they supervise are theirs to change.
    Session bossSession{boss, true};
};

} // namespace lantira::test
