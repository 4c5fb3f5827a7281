#pragma once

#include "command.h"
#include "database.h"
#include "dataset.h"

#include <QObject>
#include <memory>

namespace lantira {

// The one data module: the connection and the queries and commands that several windows share.
class DataModule final : public QObject
{
    Q_OBJECT

public:
    // Opens `path` (never creating it) and the shared lists, in order; throws Error on failure.
    explicit DataModule(const QString &path = QStringLiteral("res.dat"), QObject *parent = nullptr);
    ~DataModule() override;
    Q_DISABLE_COPY_MOVE(DataModule)

    Database &db() { return *m_db; }

    DataSet *people = nullptr;
    DataSet *sections = nullptr;
    DataSet *supervisors = nullptr;
    Command *insertEvent = nullptr;
    DataSet *events = nullptr;
    Command *deleteEvent = nullptr;
    DataSet *myTasks = nullptr;
    DataSet *documentTypes = nullptr;
    Command *insertReport = nullptr;

private:
    std::unique_ptr<Database> m_db;
};

} // namespace lantira
