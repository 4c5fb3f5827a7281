#include "schema.h"

#include "database.h"

namespace lantira::schema {

// Widths are enforced here so a longer value is refused, never cut.
QStringList statements()
{
    return {
        QStringLiteral(
            "CREATE TABLE S_razdel ("
            " id INTEGER PRIMARY KEY AUTOINCREMENT,"
            " tip_name TEXT CHECK (length(tip_name) <= 255))"),
        QStringLiteral(
            "CREATE TABLE s_file_opis ("
            " id INTEGER PRIMARY KEY AUTOINCREMENT,"
            " file_opis TEXT CHECK (length(file_opis) <= 255))"),
        QStringLiteral(
            "CREATE TABLE users ("
            " id INTEGER PRIMARY KEY AUTOINCREMENT,"
            " fio TEXT CHECK (length(fio) <= 100),"
            " mon INTEGER,"
            " pror INTEGER,"
            " pass TEXT)"),
        QStringLiteral(
            "CREATE TABLE proekti ("
            " id INTEGER PRIMARY KEY AUTOINCREMENT,"
            " id_tip INTEGER,"
            " name TEXT CHECK (length(name) <= 50),"
            " dat_isp_plan DATETIME,"
            " prikaz BLOB,"
            " prikaz_file TEXT CHECK (length(prikaz_file) <= 150),"
            " progr_opis BLOB,"
            " otcet BLOB,"
            " url TEXT CHECK (length(url) <= 250),"
            " id_prorektor INTEGER,"
            " dat_isp_fact TEXT CHECK (length(dat_isp_fact) <= 10),"
            " reg_list BLOB,"
            " dat TEXT CHECK (length(dat) <= 10))"),
        QStringLiteral(
            "CREATE TABLE ispolniteli ("
            " id INTEGER PRIMARY KEY AUTOINCREMENT,"
            " id_proekti INTEGER,"
            " id_users INTEGER,"
            " opis TEXT CHECK (length(opis) <= 150),"
            " dat TEXT CHECK (length(dat) <= 10))"),
        QStringLiteral(
            "CREATE TABLE otcet ("
            " id INTEGER PRIMARY KEY AUTOINCREMENT,"
            " id_ispoln INTEGER,"
            " id_users INTEGER,"
            " dat TEXT CHECK (length(dat) <= 10),"
            " file1 BLOB,"
            " id_file_opis INTEGER,"
            " opis TEXT,"
            " file_name TEXT CHECK (length(file_name) <= 150),"
            " ver INTEGER DEFAULT 1,"
            " good INTEGER DEFAULT 0,"
            " id_proekti INTEGER)"),
        // Document bytes live beside their rows, not inside them: a row holding a large document
        // would be rewritten whole, in memory, by every update of any of its columns. The bytes
        // column comes last, so a document is written in place, piece by piece.
        QStringLiteral("CREATE TABLE proekti_prikaz (id INTEGER PRIMARY KEY, bytes BLOB NOT NULL)"),
        QStringLiteral("CREATE TABLE otcet_file1 (id INTEGER PRIMARY KEY, bytes BLOB NOT NULL)"),
        QStringLiteral("CREATE TRIGGER proekti_prikaz_delete AFTER DELETE ON proekti BEGIN "
                       "DELETE FROM proekti_prikaz WHERE id = old.id; END"),
        QStringLiteral("CREATE TRIGGER otcet_file1_delete AFTER DELETE ON otcet BEGIN "
                       "DELETE FROM otcet_file1 WHERE id = old.id; END"),
        // Lists join through these keys; without indexes every list would scan whole tables.
        QStringLiteral("CREATE INDEX ispolniteli_proekti ON ispolniteli (id_proekti)"),
        QStringLiteral("CREATE INDEX ispolniteli_users ON ispolniteli (id_users)"),
        QStringLiteral("CREATE INDEX otcet_ispoln ON otcet (id_ispoln)"),
        QStringLiteral("CREATE INDEX proekti_plan ON proekti (dat_isp_plan)"),
        QStringLiteral("PRAGMA application_id = %1").arg(ApplicationId),
        QStringLiteral("PRAGMA user_version = %1").arg(Version),
    };
}

void create(Database &db)
{
    Transaction tx(db);
    for (const QString &statement : statements())
        db.exec(statement);
    tx.commit();
}

} // namespace lantira::schema
