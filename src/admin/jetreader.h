#pragma once

#include <QIODevice>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

namespace lantira::admin {

// What a Jet column holds, as far as the conversion cares.
enum class JetKind { Integer, Boolean, Real, Decimal, DateTime, Text, Memo, LongBinary, Binary, Other };

struct JetColumn
{
    QString name;
    JetKind kind = JetKind::Other;
    QString typeName;
    // Characters a text column holds; 0 for other kinds.
    int width = 0;
};

class JetTable;

// A Jet (Microsoft Access) database opened read-only through libmdb. libmdb is not hardened against
// hostile files: only lantira-admin opens Jet files, and only after the header names the format.
class JetFile final
{
public:
    // Throws Error with a readable message for a missing, unreadable or non-Jet file.
    explicit JetFile(const QString &path);
    ~JetFile();
    Q_DISABLE_COPY_MOVE(JetFile)

    QStringList tables() const;
    // The user table named `name` (case ignored), or nullptr.
    std::unique_ptr<JetTable> table(const QString &name);

    struct Private;

private:
    std::unique_ptr<Private> d;
};

// One table, read row by row from the start.
class JetTable final
{
public:
    ~JetTable();
    Q_DISABLE_COPY_MOVE(JetTable)

    QString name() const;
    const QList<JetColumn> &columns() const;
    // Index of `column` (case ignored), or -1.
    int indexOf(const QString &column) const;
    qint64 rowCount() const;

    // Moves to the next row; false after the last one.
    bool next();

    bool isNull(int column) const;
    // A scalar value of the current row: integers as qint64, real numbers as double, everything else
    // as text (date-times as yyyy-MM-dd HH:mm:ss, decimals exactly as stored), short binary as bytes.
    // A null value is a null QVariant of that type. Long binary columns are read with openBinary().
    QVariant value(int column) const;

    // Declared size of a long binary value of the current row; -1 when it has no value.
    qint64 binarySize(int column) const;
    // A sequential reader of that value, valid until next(); it fails rather than give more or
    // fewer bytes than declared.
    std::unique_ptr<QIODevice> openBinary(int column);

    struct Private;

private:
    friend class JetFile;
    explicit JetTable(std::unique_ptr<Private> p);
    std::unique_ptr<Private> d;
};

} // namespace lantira::admin
