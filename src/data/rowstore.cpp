/*
 * Holds rows as columns, where a column starts with no storage form, takes a compact one when its
 * first value comes, and gives that up once a value no longer suits it. Rows arrive from a
 * QSqlQuery, from a Filler cell by cell, or as whole RowValues. The columns are not told their
 * length except by the store, which passes m_rows and changes it after they have taken the row, so
 * they must stay in step. While rows are read, TextSharing finds repeated texts. KeySet is
 * separate and tests keys against a list.
 */
#include "rowstore.h"

#include <QHash>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>

namespace lantira {

namespace {

// Goes by the type alone: a double such as 3.0 is not one, and a NULL of an integer type is, so
// widen tests for NULL as well.
bool isWholeNumber(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

// Drops the entries of `items` marked in `gone`, keeping the others' order.
template <typename Items>
void keepUnmarked(Items &items, const std::vector<char> &gone)
{
    // Moves kept entries forward in place: with marks 0, 1, 0 the third entry moves to place 1 and
    // two remain. `gone` needs a mark for every entry.
    qsizetype kept = 0;
    for (qsizetype i = 0; i < qsizetype(items.size()); ++i) {
        if (gone[size_t(i)])
            continue;
        // Until something is dropped both indexes are equal, and an entry must not be moved onto
        // itself.
        if (kept != i)
            items[kept] = std::move(items[i]);
        ++kept;
    }
    items.resize(kept);
}

} // namespace

// Per column while a query is read: a text seen before is found again by value. A column whose
// texts seldom repeat (a task's own text) stops looking after a trial.
struct RowStore::TextSharing
{
    static constexpr int Trial = 512;
    // Maps a text to its place in the column's m_texts, so it holds good for one column only.
    QHash<QString, quint32> known;
    // The same for texts handed over as UTF-8: a repeated one is found before it is decoded.
    QHash<QByteArray, quint32> knownUtf8;
    // The place last found or added through the QString lookup. A run of equal texts is then
    // settled by one comparison, without hashing.
    quint32 last = Column::NoText;
    int tries = 0;
    int hits = 0;
    bool on = true;

    // After a text not found: whether the column is still worth looking in.
    bool keepsLooking()
    {
        // Checked at each miss, not once: at 512 tries 127 hits stop the search and 128 let it go
        // on, but a later miss may still stop it. Stopping is final and frees both tables; places
        // already shared stay valid.
        if (tries >= Trial && hits < tries / 4) {
            on = false;
            known = {};
            knownUtf8 = {};
        }
        return on;
    }
};

QVariant RowStore::Column::value(int row) const
{
    const auto none = [this] { return m_nullType ? QVariant(*m_nullType) : QVariant(); };
    switch (m_kind) {
    case Kind::Nulls:
        return none();
    case Kind::Numbers: {
        // The number stored for a NULL is 0, so the flag alone tells it from a real 0.
        if (m_isNull[size_t(row)])
            return none();
        const qint64 n = m_numbers[size_t(row)];
        switch (m_type.id()) {
        case QMetaType::Int:
            return QVariant(int(n));
        case QMetaType::UInt:
            return QVariant(uint(n));
        case QMetaType::ULongLong:
            return QVariant(qulonglong(n));
        default:
            return QVariant(qlonglong(n));
        }
    }
    case Kind::Texts: {
        const quint32 at = m_textAt[size_t(row)];
        return at == NoText ? none() : QVariant(m_texts[qsizetype(at)]);
    }
    case Kind::Values:
        return m_values[row];
    }
    return {};
}

bool RowStore::Column::fits(const QVariant &v) const
{
    // A column in compact form remembers one NULL type. A NULL of another type needs the Values
    // form, or it would read back with the wrong type.
    if (v.isNull())
        return m_kind == Kind::Values || !m_nullType || *m_nullType == v.metaType();
    switch (m_kind) {
    case Kind::Nulls:
        return false;
    // The type must be exactly the same: an int does not fit a column of qlonglong, since value()
    // gives all its numbers back as m_type.
    case Kind::Numbers:
    case Kind::Texts:
        return v.metaType() == m_type;
    case Kind::Values:
        return true;
    }
    return false;
}

void RowStore::Column::widen(const QVariant &v, int rows)
{
    // The rows so far are all NULL, so they need only null marks; m_nullType still tells how they
    // read back.
    if (m_kind == Kind::Nulls && !v.isNull() && (isWholeNumber(v) || v.metaType().id() == QMetaType::QString)) {
        m_type = v.metaType();
        if (isWholeNumber(v)) {
            m_kind = Kind::Numbers;
            m_numbers.assign(size_t(rows), 0);
            m_isNull.assign(size_t(rows), 1);
        } else {
            m_kind = Kind::Texts;
            m_textAt.assign(size_t(rows), NoText);
        }
        return;
    }
    QVector<QVariant> all;
    all.reserve(rows);
    // Reads every row through the old form, so this has to be done before m_kind changes and the
    // old storage is emptied.
    for (int i = 0; i < rows; ++i)
        all.append(value(i));
    m_kind = Kind::Values;
    m_values = std::move(all);
    m_numbers = {};
    m_isNull = {};
    m_textAt = {};
    m_texts = {};
}

quint32 RowStore::Column::textIndex(const QString &text, TextSharing *sharing)
{
    if (sharing && sharing->on) {
        ++sharing->tries;
        if (sharing->last != NoText && m_texts[qsizetype(sharing->last)] == text) {
            ++sharing->hits;
            return sharing->last;
        }
        if (const auto found = sharing->known.constFind(text); found != sharing->known.cend()) {
            ++sharing->hits;
            sharing->last = *found;
            return *found;
        }
        // May switch the sharing off and empty its tables, which is why `on` is tested again
        // before the new text is entered.
        sharing->keepsLooking();
    }
    const auto at = quint32(m_texts.size());
    m_texts.append(text);
    if (sharing && sharing->on) {
        sharing->known.insert(text, at);
        sharing->last = at;
    }
    return at;
}

qint64 RowStore::Column::numberOf(const QVariant &v) const
{
    // An unsigned 64-bit number keeps its bits; value() gives them back as one.
    if (v.isNull())
        return 0;
    return m_type.id() == QMetaType::ULongLong ? qint64(v.toULongLong()) : v.toLongLong();
}

void RowStore::Column::insertStored(int at, const QVariant &v, TextSharing *sharing)
{
    if (v.isNull() && !m_nullType)
        m_nullType = v.metaType();
    const auto place = size_t(at);
    switch (m_kind) {
    // Nothing is stored for a row here: the column's NULL type is enough to answer for it.
    case Kind::Nulls:
        break;
    case Kind::Numbers:
        m_numbers.insert(m_numbers.begin() + qsizetype(place), numberOf(v));
        m_isNull.insert(m_isNull.begin() + qsizetype(place), v.isNull() ? 1 : 0);
        break;
    case Kind::Texts:
        m_textAt.insert(m_textAt.begin() + qsizetype(place), v.isNull() ? NoText : textIndex(v.toString(), sharing));
        break;
    case Kind::Values:
        m_values.insert(at, v);
        break;
    }
}

void RowStore::Column::insert(int at, int rows, const QVariant &v, TextSharing *sharing)
{
    // Widening rebuilds the `rows` values already held, so it comes before the new one is stored.
    if (!fits(v))
        widen(v, rows);
    insertStored(at, v, sharing);
}

// Appends directly when the value matches the column's present form and type; the rest, including
// a column's first value, unsigned numbers and the Values form, goes through insert, which can
// widen.
void RowStore::Column::appendRead(const QVariant &v, int rows, TextSharing &sharing)
{
    const int type = v.metaType().id();
    if (v.isNull()) {
        if (m_nullType && m_nullType->id() == type) {
            if (m_kind == Kind::Numbers) {
                m_numbers.push_back(0);
                m_isNull.push_back(1);
                return;
            }
            if (m_kind == Kind::Texts) {
                m_textAt.push_back(NoText);
                return;
            }
        }
    } else if (type == m_type.id()) {
        // The form is tested as well as the type, because m_type keeps its old value after a
        // column has widened to Values.
        if (m_kind == Kind::Texts) {
            m_textAt.push_back(textIndex(*static_cast<const QString *>(v.constData()), &sharing));
            return;
        }
        if (m_kind == Kind::Numbers && (type == QMetaType::LongLong || type == QMetaType::Int)) {
            m_numbers.push_back(type == QMetaType::LongLong ? *static_cast<const qlonglong *>(v.constData())
                                                            : *static_cast<const int *>(v.constData()));
            m_isNull.push_back(0);
            return;
        }
    }
    insert(rows, rows, v, &sharing);
}

void RowStore::Column::appendNumber(qint64 n, int rows)
{
    // A column of another integer type does not take this path: insert turns it into Values, so
    // that each number keeps its own type.
    if (m_kind == Kind::Numbers && m_type.id() == QMetaType::LongLong) {
        m_numbers.push_back(n);
        m_isNull.push_back(0);
        return;
    }
    insert(rows, rows, QVariant(qlonglong(n)));
}

quint32 RowStore::Column::textIndex(const char *utf8, int bytes, TextSharing &sharing)
{
    if (sharing.on) {
        ++sharing.tries;
        // Looked up without a copy of the bytes.
        const QByteArray key = QByteArray::fromRawData(utf8, bytes);
        if (const auto found = sharing.knownUtf8.constFind(key); found != sharing.knownUtf8.cend()) {
            ++sharing.hits;
            return *found;
        }
        sharing.keepsLooking();
    }
    const auto at = quint32(m_texts.size());
    m_texts.append(QString::fromUtf8(utf8, bytes));
    // The key above only borrows the caller's bytes, so the table is given a copy that outlives
    // this call.
    if (sharing.on)
        sharing.knownUtf8.insert(QByteArray(utf8, bytes), at);
    return at;
}

void RowStore::Column::appendText(const char *utf8, int bytes, int rows, TextSharing &sharing)
{
    if (m_kind == Kind::Texts) {
        m_textAt.push_back(textIndex(utf8, bytes, sharing));
        return;
    }
    insert(rows, rows, QVariant(QString::fromUtf8(utf8, bytes)));
}

// Works like insert on a row that exists already, so `rows` includes it, and a value that does not
// fit widens the whole column first.
void RowStore::Column::set(int row, int rows, const QVariant &v)
{
    if (!fits(v))
        widen(v, rows);
    if (v.isNull() && !m_nullType)
        m_nullType = v.metaType();
    const auto place = size_t(row);
    switch (m_kind) {
    case Kind::Nulls:
        break;
    case Kind::Numbers:
        m_numbers[place] = numberOf(v);
        m_isNull[place] = v.isNull() ? 1 : 0;
        break;
    case Kind::Texts:
        // The text it held stays in the column's table: re-read rows are few.
        m_textAt[place] = v.isNull() ? NoText : textIndex(v.toString(), nullptr);
        break;
    case Kind::Values:
        m_values[row] = v;
        break;
    }
}

// The form stays as it is even if only NULLs remain. For texts only the places are dropped;
// m_texts is left whole, so the remaining places still point to the right entries.
void RowStore::Column::keep(const std::vector<char> &gone)
{
    switch (m_kind) {
    case Kind::Nulls:
        break;
    case Kind::Numbers:
        keepUnmarked(m_numbers, gone);
        keepUnmarked(m_isNull, gone);
        break;
    case Kind::Texts:
        keepUnmarked(m_textAt, gone);
        break;
    case Kind::Values:
        keepUnmarked(m_values, gone);
        break;
    }
}

RowStore::RowStore(const QStringList &fieldNames, const QVector<RowValues> &rows) : fields(fieldNames)
{
    for (const RowValues &row : rows)
        append(row);
}

RowStore RowStore::read(QSqlQuery &query)
{
    const QSqlRecord record = query.record();
    const int columns = record.count();
    QStringList names;
    names.reserve(columns);
    for (int i = 0; i < columns; ++i)
        names << record.fieldName(i);
    RowStore store(names);
    store.m_columns.resize(size_t(columns));
    std::vector<TextSharing> sharing{size_t(columns)};
    while (query.next()) {
        // m_rows is still the count before this row, which is what the columns expect; it goes up
        // once all of them have their value.
        for (int i = 0; i < columns; ++i)
            store.m_columns[size_t(i)].appendRead(query.value(i), store.m_rows, sharing[size_t(i)]);
        ++store.m_rows;
    }
    return store;
}

// The store's fields must be named beforehand, as they set the number of columns. Each row then
// needs exactly one value per column, NULLs included, before endRow.
RowStore::Filler::Filler(RowStore &store) : m_store(store), m_sharing(size_t(store.fields.size()))
{
    m_store.m_columns.resize(size_t(store.fields.size()));
}

// Defined here because the vector of TextSharing can be destroyed only where that type is
// complete.
RowStore::Filler::~Filler() = default;

void RowStore::Filler::number(int column, qint64 n) { m_store.m_columns[size_t(column)].appendNumber(n, m_store.m_rows); }

void RowStore::Filler::text(int column, const char *utf8, int bytes)
{
    m_store.m_columns[size_t(column)].appendText(utf8, bytes, m_store.m_rows, m_sharing[size_t(column)]);
}

void RowStore::Filler::value(int column, const QVariant &v)
{
    m_store.m_columns[size_t(column)].appendRead(v, m_store.m_rows, m_sharing[size_t(column)]);
}

QVariant RowStore::value(int row, int column) const
{
    // An index out of range gives an invalid QVariant; values() has no such check and needs an
    // existing row.
    if (row < 0 || row >= m_rows || column < 0 || size_t(column) >= m_columns.size())
        return {};
    return m_columns[size_t(column)].value(row);
}

RowValues RowStore::values(int row) const
{
    RowValues all;
    all.reserve(qsizetype(m_columns.size()));
    for (const Column &c : m_columns)
        all.append(c.value(row));
    return all;
}

// The columns go too, with their forms and NULL types, and insert makes them again. A Filler made
// earlier must not be used afterwards, since its columns and the places it remembers are gone.
void RowStore::clear()
{
    m_columns.clear();
    m_rows = 0;
}

void RowStore::insert(int at, const RowValues &values)
{
    // Columns come with the first row when the fields were not named (a store made by hand).
    const size_t wanted = std::max(size_t(fields.size()), size_t(values.size()));
    if (const size_t had = m_columns.size(); had < wanted) {
        m_columns.resize(wanted);
        // The rows before hold none in the new columns, whatever NULL comes later.
        for (size_t c = had; c < wanted; ++c)
            for (int r = 0; r < m_rows; ++r)
                m_columns[c].insert(r, r, QVariant());
    }
    // A row shorter than the columns is filled up with invalid QVariants, so every column grows by
    // one.
    for (size_t c = 0; c < m_columns.size(); ++c)
        m_columns[c].insert(at, m_rows, c < size_t(values.size()) ? values[qsizetype(c)] : QVariant());
    ++m_rows;
}

// Adds no columns: values beyond the existing ones are ignored, and missing ones become NULL.
void RowStore::replace(int row, const RowValues &values)
{
    for (size_t c = 0; c < m_columns.size(); ++c)
        m_columns[c].set(row, m_rows, c < size_t(values.size()) ? values[qsizetype(c)] : QVariant());
}

// With marks 0, 1, 0, 0 the result is 0, -1, 1, 2 and three rows remain. `gone` must cover all
// m_rows rows.
QVector<int> RowStore::remove(const std::vector<char> &gone)
{
    QVector<int> newIndex(m_rows, -1);
    int kept = 0;
    for (int i = 0; i < m_rows; ++i)
        if (!gone[size_t(i)])
            newIndex[i] = kept++;
    for (Column &c : m_columns)
        c.keep(gone);
    m_rows = kept;
    return newIndex;
}

// A key that converts to a number is entered in both sets, so the text "12" is found whether it is
// asked for as a number or as a text.
KeySet::KeySet(const QVariantList &keys)
{
    for (const QVariant &key : keys) {
        bool ok = false;
        const qlonglong number = key.toLongLong(&ok);
        if (ok)
            m_numbers.insert(number);
        m_texts.insert(key.toString());
    }
}

bool KeySet::contains(const QVariant &key) const
{
    if (isWholeNumber(key))
        return m_numbers.contains(key.toLongLong());
    return !key.isNull() && m_texts.contains(key.toString());
}

} // namespace lantira
