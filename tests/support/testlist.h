#pragma once

#include "data/dataset.h"

namespace lantira::test {

// A list on an ad-hoc statement, for the tests of the list mechanism itself (sort, filter,
// re-reading): they reach it by result names and parameters as only the data layer's typed lists
// may. Tests of the program's own lists read them through lists.h.
class TestList final : public DataSet
{
public:
    // Inherited constructors would stay protected.
    TestList(Database &db, const QString &name, const QString &statement, QObject *parent = nullptr)
        : DataSet(db, name, statement, parent)
    {
    }
    TestList(Database &db, const QString &name, const QString &statement, const QStringList &columns,
             QObject *parent = nullptr)
        : DataSet(db, name, statement, columns, parent)
    {
    }

    using DataSet::displayText;
    using DataSet::field;
    using DataSet::fieldIndex;
    using DataSet::fieldNames;
    using DataSet::filter;
    using DataSet::findRow;
    using DataSet::locate;
    using DataSet::param;
    using DataSet::setDateTextFields;
    using DataSet::setDateTimeFields;
    using DataSet::setFilter;
    using DataSet::setKeyField;
    using DataSet::setParam;
    using DataSet::setSort;
    using DataSet::setStatementOrder;
    using DataSet::sort;
    using DataSet::value;
};

} // namespace lantira::test
