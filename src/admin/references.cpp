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

QList<DanglingReferences> countDanglingReferences(Database &db)
{
    QList<DanglingReferences> result;
    for (const Reference &r : References) {
        const QString table = QLatin1String(r.table);
        const QString column = QLatin1String(r.column);
        const QString target = QLatin1String(r.target);
        const qint64 count = db.scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE %2 IS NOT NULL AND %2 NOT IN "
                                                      "(SELECT id FROM %3)")
                                           .arg(table, column, target))
                                 .toLongLong();
        result.append({table + QLatin1Char('.') + column, target + QStringLiteral(".id"), count});
    }
    return result;
}

} // namespace lantira::admin
