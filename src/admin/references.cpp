/*
 * Finds rows whose key names no row in the table it points to, with one query for each entry of a
 * fixed list. The callback form does the work and hands on each result, failed or not; the list
 * form is built on it and turns a failure into an exception. The journal is counted apart from
 * that list.
 */
#include "references.h"

#include "data/database.h"

namespace lantira::admin {

namespace {

struct Reference
{
    const char *table;
    const char *column;
    const char *target;
};

// The only names these statements are built from.
constexpr Reference References[] = {
    {"proekti", "id_tip", "S_razdel"},        {"proekti", "id_prorektor", "users"},
    {"ispolniteli", "id_proekti", "proekti"}, {"ispolniteli", "id_users", "users"},
    {"otcet", "id_ispoln", "ispolniteli"},    {"otcet", "id_users", "users"},
    {"otcet", "id_file_opis", "s_file_opis"}, {"otcet", "id_proekti", "proekti"},
};

} // namespace

void countDanglingReferences(Database &db, const std::function<void(const DanglingReferences &)> &each)
{
    for (const Reference &r : References) {
        const QString table = QLatin1String(r.table);
        const QString column = QLatin1String(r.column);
        const QString target = QLatin1String(r.target);
        DanglingReferences d{table + QLatin1Char('.') + column, target + QStringLiteral(".id"), 0, {}};
        try {
            // NULL keys are left out: for keys 3, 7, 7 and NULL against ids 3 and 4 the count is
            // 2.
            d.count = db.scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE %2 IS NOT NULL AND %2 NOT IN "
                                               "(SELECT id FROM %3)")
                                    .arg(table, column, target))
                          .toLongLong();
        } catch (const Error &e) {
            d.failure = e.message();
        }
        each(d);
    }
}

QList<DanglingReferences> countDanglingReferences(Database &db)
{
    QList<DanglingReferences> result;
    countDanglingReferences(db, [&](const DanglingReferences &d) {
        // This throw leaves the other overload from outside its try block, so it ends the loop and
        // the remaining references are not queried.
        if (!d.failure.isEmpty())
            throw Error(d.failure);
        result.append(d);
    });
    return result;
}

JournalCounts countJournal(Database &db)
{
    return {db.scalar(QStringLiteral("SELECT count(*) FROM lantira_journal")).toLongLong(),
            db.scalar(QStringLiteral("SELECT count(*) FROM lantira_journal WHERE id_proekti NOT IN (SELECT id FROM proekti)"))
                .toLongLong()};
}

} // namespace lantira::admin
