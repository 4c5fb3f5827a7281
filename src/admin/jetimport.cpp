/*
 * Copies a Jet database into a newly built one in two stages: importJet first compares the file
 * with the schema and gathers all mismatches, and only when there are none does it start writing.
 * Inside the callback of buildNewDatabase it adds the further columns of users, has Importer copy
 * the tables row by row, and then counts dangling references and gives roles. One JetImportReport
 * is filled along the way through a reference, and formatReport turns it into text. The Jet side
 * is a forward cursor whose values belong to the current row, so a row is written out completely,
 * documents included, before the cursor moves on.
 */
#include "jetimport.h"

#include "jetreader.h"
#include "newdatabase.h"
#include "textdates.h"

#include "data/access.h"
#include "data/database.h"
#include "data/engineface.h"
#include "data/dates.h"
#include "data/documents.h"
#include "data/error.h"
#include "data/files.h"
#include "data/passwords.h"
#include "data/schema.h"

#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>

#include <optional>
#include <vector>

namespace lantira::admin {

namespace {

using Field = schema::Kind;
using KnownColumn = schema::Column;
using KnownTable = schema::Table;

// The tables and columns that are read; the only names the statements are built from,
// besides the further columns of users, which are checked and quoted.
const std::vector<KnownTable> &knownTables()
{
    // The schema decides what is read, so a table or column added there is demanded of the Jet
    // file too, unless its table is marked as not imported.
    return schema::tables();
}

// Text and Memo are interchangeable because JetTable::value delivers both as strings. Boolean,
// Real, Decimal, Binary and Other satisfy no field, so a known column of such a kind ends up in
// the list of wrong types.
bool accepts(Field field, JetKind kind)
{
    switch (field) {
    case Field::Key:
    case Field::Integer:
        return kind == JetKind::Integer;
    case Field::Text:
    case Field::TextDate:
    case Field::Password:
        return kind == JetKind::Text || kind == JetKind::Memo;
    case Field::DateTime:
        return kind == JetKind::DateTime;
    case Field::Document:
    case Field::LongBinary:
        return kind == JetKind::LongBinary;
    }
    return false;
}

// Names for the user what accepts() lets through; the two switches have to change together, or the
// message would ask for a type that is then refused.
QString expectedType(Field field)
{
    switch (field) {
    case Field::Key:
    case Field::Integer:
        return QStringLiteral("целое");
    case Field::Text:
    case Field::TextDate:
    case Field::Password:
        return QStringLiteral("текстовый или MEMO");
    case Field::DateTime:
        return QStringLiteral("дата/время");
    case Field::Document:
    case Field::LongBinary:
        return QStringLiteral("поле объекта OLE");
    }
    return {};
}

// A further column of users is added under its own name, so the name must be one that cannot
// break out of its quotes.
bool isSafeColumnName(const QString &name)
{
    // One letter or underscore, then at most 63 letters, digits, underscores, spaces or hyphens:
    // "Дата рождения" passes, "2phone" fails on its first character, and a double quote fails
    // anywhere.
    static const QRegularExpression pattern(QStringLiteral("^[\\p{L}_][\\p{L}\\p{N}_ -]{0,63}$"));
    return pattern.match(name).hasMatch() && !name.endsWith(QLatin1Char(' '));
}

// Quotes inside the name are not doubled, so this may be given only names that passed
// isSafeColumnName. The extras did: importJet puts a column there after that check.
QString quoted(const QString &name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

// Has to agree with what JetTable::value returns for the same kind: a Boolean, for instance,
// arrives as the number 0 or 1 and therefore gets an INTEGER column.
QString sqlTypeOf(const JetColumn &c)
{
    switch (c.kind) {
    case JetKind::Integer:
    case JetKind::Boolean:
        return QStringLiteral("INTEGER");
    case JetKind::Real:
        return QStringLiteral("REAL");
    case JetKind::DateTime:
        return QStringLiteral("DATETIME");
    case JetKind::LongBinary:
    case JetKind::Binary:
        return QStringLiteral("BLOB");
    case JetKind::Text:
        // Carries the width limit of the Jet column over as a constraint: a width of 50 gives TEXT
        // CHECK (length("name") <= 50). Chaining arg() works because a checked name holds no
        // percent sign that the second call could replace.
        return c.width > 0 ? QStringLiteral("TEXT CHECK (length(%1) <= %2)").arg(quoted(c.name)).arg(c.width)
                           : QStringLiteral("TEXT");
    // Money and decimals stay exact as text.
    case JetKind::Decimal:
    case JetKind::Memo:
    case JetKind::Other:
        return QStringLiteral("TEXT");
    }
    return QStringLiteral("TEXT");
}

// Ties a schema table to its Jet cursor. source runs parallel to known->columns, so source[0] is
// the key column; it may hold -1 while importJet is still checking, but then the import stops
// before a row is read.
struct OpenTable
{
    const KnownTable *known = nullptr;
    std::unique_ptr<JetTable> jet;
    std::vector<int> source; // Jet column index of each known column
    std::vector<int> extras; // Jet column indexes carried along (users only)
};

// Loads a long binary value of the current row into memory. The value must not be null, so callers
// test binarySize() for a negative result first.
QByteArray readWhole(JetTable &table, int column)
{
    const qint64 size = table.binarySize(column);
    std::unique_ptr<QIODevice> device = table.openBinary(column);
    // An empty array rather than a null one, so that a value of zero bytes stays different from no
    // value when it is bound.
    QByteArray bytes("", 0);
    bytes.reserve(qsizetype(size));
    char buffer[64 * 1024];
    while (bytes.size() < size) {
        const qint64 n = device->read(buffer, sizeof buffer);
        // The loop ends only at the declared size, so a read that yields nothing before that means
        // a cut or damaged value, and half of it is never returned.
        if (n <= 0)
            throw Error(device->errorString());
        bytes.append(buffer, qsizetype(n));
    }
    return bytes;
}

// Keeps only references, so the report and the progress function must outlive it. Counters grow
// while rows are written; after a failure they describe a partial run, and importJet throws
// instead of returning them.
class Importer
{
public:
    Importer(JetImportReport &report, const ImportProgress &progress) : m_report(report), m_progress(progress) { }

    // Runs the cursor of the table from its start to its end. Nothing here rewinds it, so an
    // OpenTable can be copied once.
    void copy(Database &db, OpenTable &t)
    {
        const KnownTable &known = *t.known;
        const QString table = QLatin1String(known.name);
        QStringList names;
        QStringList markers;
        for (const KnownColumn &c : known.columns)
            names.append(QLatin1String(c.name));
        for (int index : t.extras)
            names.append(quoted(t.jet->columns().at(index).name));
        // Markers are numbered through the known columns first and the extras after them; copyRow
        // binds by the same numbering. With 5 known columns and 2 extras, the extras are :v5 and
        // :v6.
        for (int i = 0; i < names.size(); ++i)
            markers.append(QStringLiteral(":v%1").arg(i));
        const QString insert = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                   .arg(table, names.join(QStringLiteral(", ")), markers.join(QStringLiteral(", ")));

        const qint64 total = t.jet->rowCount();
        qint64 done = 0;
        // Announced before the first row, so a table without rows is shown as well.
        if (m_progress)
            m_progress(table, 0, total);
        while (t.jet->next()) {
            // Read outside the try block so that the error text below can name the row, whatever
            // step of copyRow fails.
            const QVariant key = t.jet->value(t.source[0]);
            try {
                copyRow(db, t, insert, key);
            } catch (const Error &e) {
                throw Error(QStringLiteral("Таблица %1, строка с ключом %2: %3")
                                .arg(table, key.isNull() ? QStringLiteral("(нет)") : key.toString(), e.message()));
            }
            ++done;
            // The total comes from the table definition, not from counting. If it says 10 and an
            // eleventh row turns up, the caller gets 11 of 11 instead of 11 of 10.
            if (m_progress)
                m_progress(table, done, std::max(total, done));
        }
        m_report.tables.append({table, done});
    }

private:
    // Collects the parameters of one row, inserts it and only then writes its documents, which are
    // addressed by table and id and so need the row to exist.
    void copyRow(Database &db, OpenTable &t, const QString &insert, const QVariant &key)
    {
        const KnownTable &known = *t.known;
        const QString table = QLatin1String(known.name);
        if (key.isNull())
            throw Error(QStringLiteral("у строки нет ключа id; такую строку нельзя перенести."));
        // Costs one query per row, but gives a duplicate key a message that explains the trouble
        // instead of a bare constraint failure.
        if (db.scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE id = :id").arg(table),
                      {{QStringLiteral("id"), key}})
                .toInt()
            > 0)
            throw Error(QStringLiteral("ключ id=%1 встречается в таблице дважды; ссылки на него были бы неоднозначны.")
                            .arg(key.toString()));
        QVariantMap params;
        struct PendingDocument
        {
            int column;
            qint64 size;
        };
        // Documents to be written after the insert, each with its Jet column and declared size.
        std::vector<PendingDocument> documents;
        for (size_t i = 0; i < known.columns.size(); ++i) {
            const KnownColumn &c = known.columns[i];
            const int src = t.source[i];
            const QString param = QStringLiteral("v%1").arg(i);
            const QString where = QStringLiteral("%1 id=%2, %3").arg(table, key.toString(), QLatin1String(c.name));
            switch (c.kind) {
            case Field::Key:
            case Field::Integer:
            case Field::Text:
                params.insert(param, t.jet->value(src));
                break;
            case Field::Password: {
                const QVariant pass = t.jet->value(src);
                // A server checks passwords itself: not even a hash of the old one is written there.
                if (!db.engine().keepsPasswordHashes()) {
                    params.insert(param, QVariant());
                } else if (pass.isNull() || pass.toString().isEmpty()) {
                    // A missing or empty password is carried over unchanged and not counted;
                    // hashing it would turn "no password" into a value that looks like a real one.
                    params.insert(param, pass);
                } else {
                    params.insert(param, passwords::hash(pass.toString()));
                    ++m_report.passwordsHashed;
                }
                break;
            }
            case Field::TextDate: {
                const QVariant value = t.jet->value(src);
                if (value.isNull()) {
                    params.insert(param, value);
                    break;
                }
                // The normalised value is stored whatever the outcome. Converted and Unclear also
                // leave a note with the row's location; any other outcome passes silently.
                const TextDate date = normalizeTextDate(value.toString());
                if (date.outcome == TextDate::Outcome::Converted)
                    m_report.convertedDates.append({where, value.toString(), date.value});
                else if (date.outcome == TextDate::Outcome::Unclear)
                    m_report.keptDates.append({where, value.toString(), date.value});
                params.insert(param, date.value);
                break;
            }
            case Field::DateTime: {
                const QVariant value = t.jet->value(src);
                if (!value.isNull()) {
                    // Counts planned dates that have a value. One that does not parse in the
                    // storage format is still written as it stands, with a note in keptDates.
                    ++m_report.plannedDates;
                    if (!QDateTime::fromString(value.toString(), dates::StorageFormat).isValid())
                        m_report.keptDates.append({where, value.toString(), value.toString()});
                }
                params.insert(param, value);
                break;
            }
            case Field::Document: {
                const qint64 size = t.jet->binarySize(src);
                // Stored by the documents module right after the row, in chunks.
                params.insert(param, QVariant(QMetaType::fromType<QByteArray>()));
                // Zero is a size too: an empty document is written, while -1 means there is none
                // and the column stays null.
                if (size >= 0)
                    documents.push_back({src, size});
                break;
            }
            case Field::LongBinary: {
                if (t.jet->binarySize(src) < 0) {
                    params.insert(param, QVariant(QMetaType::fromType<QByteArray>()));
                } else {
                    // Unlike documents, these values are bound as ordinary parameters, so each is
                    // held in memory whole.
                    const QByteArray bytes = readWhole(*t.jet, src);
                    ++m_report.otherBinaries;
                    m_report.otherBinaryBytes += bytes.size();
                    params.insert(param, bytes);
                }
                break;
            }
            }
        }
        for (size_t i = 0; i < t.extras.size(); ++i) {
            const int src = t.extras[i];
            const QString param = QStringLiteral("v%1").arg(known.columns.size() + i);
            const JetKind kind = t.jet->columns().at(src).kind;
            // JetTable::value throws for long binaries, so these must go through readWhole. They
            // are left out of the otherBinaries count, which covers schema columns only.
            if (kind == JetKind::LongBinary)
                params.insert(param,
                              t.jet->binarySize(src) < 0 ? QVariant(QMetaType::fromType<QByteArray>())
                                                         : QVariant(readWhole(*t.jet, src)));
            else
                params.insert(param, t.jet->value(src));
        }

        db.exec(insert, params);
        for (const PendingDocument &d : documents) {
            // Still the same Jet row, since next() has not been called again; the device takes its
            // data from the cursor's current position.
            std::unique_ptr<QIODevice> device = t.jet->openBinary(d.column);
            try {
                documents::write(db, *known.documents, key.toLongLong(), *device, d.size);
            } catch (const Error &e) {
                // When reading the Jet value was what failed, the device's text names the table
                // and column and tells more than the error of the write. Without such a text the
                // database's own message is kept.
                throw Error(device->errorString().isEmpty() ? e.message() : device->errorString());
            }
            ++m_report.documents;
            m_report.documentBytes += d.size;
        }
    }

    JetImportReport &m_report;
    const ImportProgress &m_progress;
};

} // namespace

// Checks everything first and writes afterwards. Problems are collected rather than thrown one at
// a time, so a single run lists all tables and columns that do not fit.
JetImportReport importJet(const QString &oldPath, const QString &newPath, const ImportProgress &progress)
{
    if (QFileInfo::exists(newPath))
        throw Error(databaseTexts::FileExists.arg(newPath));

    // Must be declared before tables: locals are destroyed in reverse order, and the JetTable
    // objects use the handle that this one owns.
    JetFile jet(oldPath);
    const QString oldName = QFileInfo(oldPath).fileName();
    QStringList missingTables;
    QStringList missingColumns;
    QStringList wrongTypes;
    QStringList badNames;
    std::vector<OpenTable> tables;
    JetImportReport report;
    report.source = oldPath;
    report.target = newPath;
    for (const KnownTable &known : knownTables()) {
        // The program's own tables (the journal) start empty.
        if (!known.imported)
            continue;
        OpenTable t;
        t.known = &known;
        t.jet = jet.table(QLatin1String(known.name));
        if (!t.jet) {
            missingTables.append(QLatin1String(known.name));
            continue;
        }
        const QList<JetColumn> &columns = t.jet->columns();
        // Marks the Jet columns that the schema claimed; what is left unmarked is either an extra
        // of users or a skipped column.
        std::vector<bool> matched(size_t(columns.size()), false);
        for (const KnownColumn &c : known.columns) {
            const int index = t.jet->indexOf(QLatin1String(c.name));
            // Pushed even when it is -1, so that positions in source keep matching those in
            // known.columns.
            t.source.push_back(index);
            const QString full = QStringLiteral("%1.%2").arg(QLatin1String(known.name), QLatin1String(c.name));
            if (index < 0) {
                missingColumns.append(full);
                continue;
            }
            matched[size_t(index)] = true;
            if (!accepts(c.kind, columns.at(index).kind))
                wrongTypes.append(
                    QStringLiteral("%1 (%2, а нужен %3)").arg(full, columns.at(index).typeName, expectedType(c.kind)));
        }
        for (int i = 0; i < columns.size(); ++i) {
            if (matched[size_t(i)])
                continue;
            const QString full = QStringLiteral("%1.%2").arg(QLatin1String(known.name), columns.at(i).name);
            // Only users may carry columns that the schema does not know. Elsewhere they are
            // dropped but listed in the report, so the loss is visible.
            if (QLatin1String(known.name) != QLatin1String("users")) {
                report.skippedColumns.append(full);
            } else if (!isSafeColumnName(columns.at(i).name)) {
                badNames.append(QStringLiteral("«%1»").arg(columns.at(i).name));
            } else {
                t.extras.push_back(i);
                report.extraUserColumns.append(columns.at(i).name);
            }
        }
        tables.push_back(std::move(t));
    }
    QStringList problems;
    if (!missingTables.isEmpty())
        problems.append(QStringLiteral("нет таблиц: %1").arg(missingTables.join(QStringLiteral(", "))));
    if (!missingColumns.isEmpty())
        problems.append(QStringLiteral("нет столбцов: %1").arg(missingColumns.join(QStringLiteral(", "))));
    if (!wrongTypes.isEmpty())
        problems.append(QStringLiteral("столбцы другого типа: %1").arg(wrongTypes.join(QStringLiteral("; "))));
    if (!badNames.isEmpty())
        problems.append(QStringLiteral("столбцы users с именами, которые нельзя перенести: %1")
                            .arg(badNames.join(QStringLiteral(", "))));
    if (!problems.isEmpty())
        throw Error(QStringLiteral("Файл «%1» не похож на базу данных прежней программы: %2. Ничего не записано.")
                        .arg(oldName, problems.join(QStringLiteral("; "))));

    Importer importer(report, progress);
    try {
        // The order matters: the insert statements name the extra columns, so those are added
        // first. References are counted after the last table, because a row may point into a table
        // that is copied later, and roles are given once the people are there.
        buildNewDatabase(newPath, [&](Database &db) {
            for (const OpenTable &t : tables) {
                // Only users ever has extras, which is why the table name in the statement can be
                // fixed.
                for (int index : t.extras) {
                    const JetColumn &c = t.jet->columns().at(index);
                    db.exec(QStringLiteral("ALTER TABLE users ADD COLUMN %1 %2").arg(quoted(c.name), sqlTypeOf(c)));
                }
            }
            for (OpenTable &t : tables)
                importer.copy(db, t);
            report.dangling = countDanglingReferences(db);
            report.waitingForPassword = access::giveRoles(db);
        });
    } catch (const Error &e) {
        throw Error(QStringLiteral("%1 Новая база данных «%2» не создана.").arg(e.message(), newPath));
    }
    return report;
}

// Sections that concern special cases appear only when they have content, while the row counts,
// date counts and dangling references always get a heading, even with zero entries.
QString formatReport(const JetImportReport &report)
{
    QStringList lines;
    lines << QStringLiteral("Данные перенесены из «%1» в «%2».").arg(report.source, report.target);
    lines << QStringLiteral("Строк перенесено:");
    // The width of -12 pads the name on the right, so the numbers line up: "users" is followed by
    // seven spaces before the colon.
    for (const auto &t : report.tables)
        lines << QStringLiteral("  %1: %2").arg(t.table, -12).arg(t.rows);
    lines << documentsLine(report.documents, report.documentBytes);
    if (report.otherBinaries > 0)
        lines << QStringLiteral("Других двоичных значений (progr_opis, otcet, reg_list): %1, всего %2.")
                     .arg(report.otherBinaries)
                     .arg(files::sizeText(report.otherBinaryBytes));
    // No database is open here, so the engine is derived from the target's location; it decides
    // between the two password texts just as the engine decided in copyRow whether to hash.
    if (!EngineFace::forLocation(report.target)->keepsPasswordHashes()) {
        lines << QStringLiteral("Пароли не перенесены: на сервере их проверяет сам сервер.");
        lines << waitingForPasswordLines(report.target, report.waitingForPassword);
    } else {
        lines << QStringLiteral(
                     "Паролей заменено хешами argon2id: %1 (пароли без значения и пустые оставлены как были).")
                     .arg(report.passwordsHashed);
    }
    if (!report.extraUserColumns.isEmpty())
        lines << QStringLiteral("Дополнительные столбцы users перенесены: %1.")
                     .arg(report.extraUserColumns.join(QStringLiteral(", ")));
    if (!report.skippedColumns.isEmpty())
        lines << QStringLiteral("Столбцы, которых программа не знает, не перенесены: %1.")
                     .arg(report.skippedColumns.join(QStringLiteral(", ")));
    lines << QStringLiteral("Плановых дат (proekti.dat_isp_plan) перенесено как дата и время: %1.")
                 .arg(report.plannedDates);
    lines << QStringLiteral("Текстовых дат приведено к виду дд.ММ.гггг: %1.").arg(report.convertedDates.size());
    for (const auto &n : report.convertedDates)
        lines << QStringLiteral("  %1: «%2» → «%3»").arg(n.where, n.from, n.to);
    lines << QStringLiteral("Дат оставлено как есть (не дата или неоднозначная запись): %1.")
                 .arg(report.keptDates.size());
    for (const auto &n : report.keptDates)
        lines << QStringLiteral("  %1: «%2»").arg(n.where, n.from);
    lines << QStringLiteral("Ссылки на несуществующие строки (сохранены как есть; такие строки не видны в списках):");
    for (const auto &d : report.dangling)
        lines << QStringLiteral("  %1 → %2: %3").arg(d.from, d.to).arg(d.count);
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

} // namespace lantira::admin
