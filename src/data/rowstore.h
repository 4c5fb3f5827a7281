#pragma once

#include <QMetaType>
#include <QSet>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <optional>
#include <vector>

class QSqlQuery;

namespace lantira {

class RowStore;

// One row's values, in the result's column order: what is handed to a store.
using RowValues = QVector<QVariant>;

// One row of a store, by its index: what row tests and comparisons read. Valid while the store
// is not changed.
class StoredRow
{
public:
    StoredRow(const RowStore &store, int index) : m_store(&store), m_index(index) {}
    QVariant operator[](int column) const;
    int index() const { return m_index; }

private:
    const RowStore *m_store;
    int m_index;
};

// A list's rows as read, in the statement's order, with their result names. Rows are addressed by
// their index here; views and sort orders hold indexes.
//
// Values are kept by column, each column in the narrowest form its values allow: whole numbers of
// one integer type as numbers, texts as places in a table of the column's texts (a repeated
// supervisor, day or section is held once), anything else as it came. A value reads back as the
// driver handed it over, its type and a NULL's type included; a long list so costs a few bytes a
// cell instead of a QVariant.
class RowStore
{
    struct TextSharing;

public:
    QStringList fields;

    RowStore() = default;
    explicit RowStore(const QStringList &fieldNames) : fields(fieldNames) {}
    RowStore(const QStringList &fieldNames, const QVector<RowValues> &rows);

    // Every row of an executed query.
    static RowStore read(QSqlQuery &query);

    int size() const { return m_rows; }
    bool isEmpty() const { return m_rows == 0; }
    QVariant value(int row, int column) const;
    StoredRow row(int index) const { return StoredRow(*this, index); }
    RowValues values(int row) const;

    // Drops every row; the fields stay.
    void clear();
    void append(const RowValues &values) { insert(m_rows, values); }
    // `values` becomes row `at`; the rows from `at` on move down one.
    void insert(int at, const RowValues &values);
    void replace(int row, const RowValues &values);
    // Drops the rows marked in `gone` (one flag per row); returns each old index's new one
    // (-1 for a dropped row).
    QVector<int> remove(const std::vector<char> &gone);

    // Fills a store cell by cell, row after row, from a reader that hands plain values over (an
    // engine's own rows): texts as UTF-8, repeated ones held once as `read` holds them.
    class Filler
    {
    public:
        explicit Filler(RowStore &store);
        ~Filler();
        Filler(const Filler &) = delete;
        Filler &operator=(const Filler &) = delete;
        // A whole number, given back as qlonglong.
        void number(int column, qint64 n);
        void text(int column, const char *utf8, int bytes);
        void value(int column, const QVariant &v);
        void endRow() { ++m_store.m_rows; }

    private:
        RowStore &m_store;
        std::vector<TextSharing> m_sharing;
    };

private:
    class Column
    {
    public:
        static constexpr quint32 NoText = 0xffffffffu;
        QVariant value(int row) const;
        // `rows`: how many rows the column holds before the change.
        void insert(int at, int rows, const QVariant &v, TextSharing *sharing = nullptr);
        // A query's value after the column's last row: the common cases without conversions.
        void appendRead(const QVariant &v, int rows, TextSharing &sharing);
        void appendNumber(qint64 n, int rows);
        void appendText(const char *utf8, int bytes, int rows, TextSharing &sharing);
        void set(int row, int rows, const QVariant &v);
        void keep(const std::vector<char> &gone);

    private:
        enum class Kind : char { Nulls, Numbers, Texts, Values };
        bool fits(const QVariant &v) const;
        // Takes a form that holds `v` too: from only NULLs to numbers or texts, else to values.
        void widen(const QVariant &v, int rows);
        // A number as this column keeps it (0 for a NULL).
        qint64 numberOf(const QVariant &v) const;
        quint32 textIndex(const QString &text, TextSharing *sharing);
        quint32 textIndex(const char *utf8, int bytes, TextSharing &sharing);
        void insertStored(int at, const QVariant &v, TextSharing *sharing);

        Kind m_kind = Kind::Nulls;
        QMetaType m_type;
        // The type of this column's NULLs, as the driver gave them (unset until one is stored).
        std::optional<QMetaType> m_nullType;
        std::vector<qint64> m_numbers;
        std::vector<char> m_isNull;
        std::vector<quint32> m_textAt;
        QVector<QString> m_texts;
        QVector<QVariant> m_values;
    };

    std::vector<Column> m_columns;
    int m_rows = 0;
};

inline QVariant StoredRow::operator[](int column) const { return m_store->value(m_index, column); }

// Whether two keys are the same: both none, or the same whole number whatever integer type a
// driver handed them over as.
inline bool sameKey(const QVariant &a, const QVariant &b)
{
    return a.isNull() == b.isNull() && (a.isNull() || a.toLongLong() == b.toLongLong());
}

// The keys a re-reading asks for. Whole-number keys are matched as numbers, so a long list's keys
// are not turned into texts one by one, whichever integer type a driver hands them over as.
class KeySet
{
public:
    explicit KeySet(const QVariantList &keys);
    bool contains(const QVariant &key) const;

private:
    QSet<qlonglong> m_numbers;
    QSet<QString> m_texts;
};

} // namespace lantira
