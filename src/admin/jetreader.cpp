/*
 * Reads Microsoft Jet files through libmdb. JetFile checks the head and size of the file, opens
 * the handle and lists the user tables; its table() binds a buffer to each column and hands out a
 * JetTable. That is a forward cursor: next() loads a row and its null mask, and value(),
 * binarySize() and openBinary() look at that row. Part of the data comes from the bound buffers
 * and part straight from the page buffer of the handle, which all tables of a file share. Tables
 * are therefore read one after another, and the JetFile must outlive its tables and their devices.
 */
#include "jetreader.h"

#include "data/error.h"
#include "data/files.h"

#include <QFile>
#include <QFileInfo>

#include <mdbtools.h>

#include <cstring>
#include <vector>

namespace lantira::admin {

namespace {

// libmdb cuts text and memo values at its bind size (16 KiB by default); ours holds millions of
// characters, and a value that still reaches the limit is refused instead of being cut.
constexpr size_t BindSize = 16u << 20;
// An int like libmdb's cur_value_len, so the length check in binarySize() compares signed numbers.
constexpr int MemoHeader = MDB_MEMO_OVERHEAD;

// Gives the bare file name for messages; a path that ends in a slash has none, and is then shown
// whole.
QString label(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    return name.isEmpty() ? path : name;
}

// Groups the types by how value() has to read them. Money and numeric are Decimal and not Real, so
// they are passed on as libmdb's text and never go through a double. Types not listed become Other
// and are read as text too.
JetKind kindOf(int type)
{
    switch (type) {
    case MDB_BYTE:
    case MDB_INT:
    case MDB_LONGINT:
        return JetKind::Integer;
    case MDB_BOOL:
        return JetKind::Boolean;
    case MDB_FLOAT:
    case MDB_DOUBLE:
        return JetKind::Real;
    case MDB_MONEY:
    case MDB_NUMERIC:
        return JetKind::Decimal;
    case MDB_DATETIME:
        return JetKind::DateTime;
    case MDB_TEXT:
        return JetKind::Text;
    case MDB_MEMO:
        return JetKind::Memo;
    case MDB_OLE:
        return JetKind::LongBinary;
    case MDB_BINARY:
        return JetKind::Binary;
    default:
        return JetKind::Other;
    }
}

// Finer than kindOf, since it is meant for messages: byte and long integer are one kind but have
// two names. An unknown type shows its number, so 99 gives "тип 99".
QString typeNameOf(int type)
{
    switch (type) {
    case MDB_BOOL:
        return QStringLiteral("логический");
    case MDB_BYTE:
        return QStringLiteral("байт");
    case MDB_INT:
        return QStringLiteral("целое");
    case MDB_LONGINT:
        return QStringLiteral("длинное целое");
    case MDB_MONEY:
        return QStringLiteral("денежный");
    case MDB_FLOAT:
        return QStringLiteral("одинарное с плавающей точкой");
    case MDB_DOUBLE:
        return QStringLiteral("двойное с плавающей точкой");
    case MDB_DATETIME:
        return QStringLiteral("дата/время");
    case MDB_BINARY:
        return QStringLiteral("двоичный");
    case MDB_TEXT:
        return QStringLiteral("текстовый");
    case MDB_OLE:
        return QStringLiteral("поле объекта OLE");
    case MDB_MEMO:
        return QStringLiteral("MEMO");
    case MDB_REPID:
        return QStringLiteral("код репликации");
    case MDB_NUMERIC:
        return QStringLiteral("действительное");
    default:
        return QStringLiteral("тип %1").arg(type);
    }
}

struct HandleCloser
{
    void operator()(MdbHandle *h) const { mdb_close(h); }
};

struct TableFreer
{
    void operator()(MdbTableDef *t) const { mdb_free_tabledef(t); }
};

// Reads one long binary value page by page as libmdb hands it out.
class BinaryDevice final : public QIODevice
{
public:
    // Keeps its own copy of the value's header, because libmdb is given it again on each fetch.
    // The handle and the column are borrowed, so the device is usable only while its table exists
    // and stays on the same row.
    BinaryDevice(MdbHandle *mdb, MdbColumn *col, const QByteArray &header, qint64 size, QString where)
        : m_mdb(mdb), m_col(col), m_header(header), m_size(size), m_where(std::move(where))
    {
        open(QIODevice::ReadOnly);
    }

    bool isSequential() const override { return true; }
    qint64 size() const override { return m_size; }
    // Bytes the base class has buffered already count as delivered, so they are added back. Of 100
    // bytes, with 60 pulled into that buffer and 10 of them read, this gives 40 + 50 = 90.
    qint64 bytesAvailable() const override { return m_size - m_delivered + QIODevice::bytesAvailable(); }

protected:
    // Fills the request across chunk borders: with chunks of 2000 bytes and a request for 3000, it
    // copies 2000, fetches, and copies 1000 more. If a fetch fails, bytes already copied are
    // returned first, and -1 comes only when there are none.
    qint64 readData(char *data, qint64 maxSize) override
    {
        qint64 produced = 0;
        while (produced < maxSize && m_delivered < m_size) {
            if (m_pos >= m_chunk.size() && !fetch())
                return produced > 0 ? produced : -1;
            const qint64 n = std::min<qint64>(maxSize - produced, m_chunk.size() - m_pos);
            std::memcpy(data + produced, m_chunk.constData() + m_pos, size_t(n));
            m_pos += n;
            produced += n;
            m_delivered += n;
        }
        return produced;
    }

    qint64 writeData(const char *, qint64) override { return -1; }

private:
    bool fetch()
    {
        char *ole = m_header.data();
        // The first call starts the value and sets the chunk limit; the later ones continue from
        // the position libmdb keeps in the column, so two devices on one column must not be read
        // in turn.
        const size_t n = m_started ? mdb_ole_read_next(m_mdb, m_col, ole) : mdb_ole_read(m_mdb, m_col, ole, BindSize);
        m_started = true;
        // Called only while bytes are still owed, so an empty chunk means the value was cut short.
        // Too much is refused as well: with 5000 declared and 4000 received, a chunk of 1500 would
        // make 5500.
        if (n == 0 || m_received + qint64(n) > m_size) {
            setErrorString(QStringLiteral("%1: документ повреждён или прочитан не полностью (объявлено %2, "
                                          "прочитано %3)")
                               .arg(m_where, files::sizeText(m_size), files::sizeText(m_received + qint64(n))));
            return false;
        }
        // Copied out because libmdb puts each chunk into the same bound buffer, and the next fetch
        // overwrites it.
        m_chunk = QByteArray(static_cast<const char *>(m_col->bind_ptr), qsizetype(n));
        m_pos = 0;
        m_received += qint64(n);
        return true;
    }

    MdbHandle *m_mdb;
    MdbColumn *m_col;
    QByteArray m_header;
    qint64 m_size;
    QString m_where;
    bool m_started = false;
    QByteArray m_chunk;
    qsizetype m_pos = 0;
    // Bytes taken from libmdb, as against m_delivered, the bytes handed to the reader; the
    // difference is the unread rest of m_chunk.
    qint64 m_received = 0;
    qint64 m_delivered = 0;
};

} // namespace

struct JetFile::Private
{
    QString path;
    std::unique_ptr<MdbHandle, HandleCloser> mdb;
    // The entries belong to the catalog of the handle and are not freed here.
    QList<MdbCatalogEntry *> tables;
};

// The handle is borrowed from JetFile, while the table definition is owned. libmdb holds raw
// pointers into buffers and lengths, so neither may be resized once the columns are bound.
struct JetTable::Private
{
    MdbHandle *mdb = nullptr;
    std::unique_ptr<MdbTableDef, TableFreer> def;
    QString name;
    QList<JetColumn> columns;
    std::vector<std::unique_ptr<char[]>> buffers;
    std::vector<int> lengths;
    std::vector<bool> nulls;

    MdbColumn *column(int i) const { return static_cast<MdbColumn *>(g_ptr_array_index(def->columns, guint(i))); }
    QString where(int i) const { return QStringLiteral("таблица %1, столбец %2").arg(name, columns.at(i).name); }
};

// Goes from simple checks to libmdb itself, so that a missing file, a folder, an SQLite file and a
// damaged one each get a message of their own instead of one general failure to open.
JetFile::JetFile(const QString &path) : d(std::make_unique<Private>())
{
    d->path = path;
    const QString name = label(path);
    QFileInfo info(path);
    if (!info.exists())
        throw Error(QStringLiteral("Файл «%1» не найден.").arg(path));
    QFile file(path);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Файл «%1» нельзя прочитать: %2.")
                        .arg(path, info.isFile() ? file.errorString() : QStringLiteral("это не файл")));
    // Enough for all the header fields tested below: the leading bytes, the format name at offset
    // 4 and the version byte at 0x14.
    const QByteArray head = file.read(0x20);
    if (head.startsWith(QByteArrayLiteral("SQLite format 3")))
        throw Error(QStringLiteral("Файл «%1» — не база Microsoft Jet, а база SQLite (возможно, уже база «Лантиры»); "
                                   "переносить нечего.")
                        .arg(name));
    // The lengths are given explicitly because the compared bytes contain zeros, where a plain C
    // string would end. The size test comes first and also covers the access to offset 0x14
    // further down.
    const bool jet = head.size() >= 0x20 && head.left(4) == QByteArray("\x00\x01\x00\x00", 4)
        && (head.mid(4, 16) == QByteArray("Standard Jet DB\0", 16)
            || head.mid(4, 16) == QByteArray("Standard ACE DB\0", 16));
    if (!jet)
        throw Error(
            QStringLiteral("Файл «%1» не является базой данных Microsoft Jet (res.dat прежней программы).").arg(name));
    // Read as unsigned, so that a byte above 127 does not turn negative.
    const int version = static_cast<unsigned char>(head.at(0x14));
    const qint64 pageSize = version == MDB_VER_JET3 ? 2048 : 4096;
    // A file has to consist of whole pages, at least two. With pages of 4096 bytes, a file of 4096
    // is too short, and one of 10000 leaves a remainder of 1808.
    if (file.size() < 2 * pageSize || file.size() % pageSize != 0)
        throw Error(QStringLiteral("Файл «%1» повреждён: его размер (%2) не подходит базе Microsoft Jet, которая "
                                   "состоит не менее чем из двух страниц по %3.")
                        .arg(name, files::sizeText(file.size()), files::sizeText(pageSize)));
    file.close();

    // libmdb converts texts to what these name; the database must come out in UTF-8.
    qunsetenv("MDB_ICONV");
    // Jet 3 files keep texts in a code page; Russian ones in Windows-1251.
    if (version == MDB_VER_JET3 && qEnvironmentVariableIsEmpty("MDB_JET3_CHARSET"))
        qputenv("MDB_JET3_CHARSET", "CP1251");

    const QByteArray local = QFile::encodeName(path);
    d->mdb.reset(mdb_open(local.constData(), MDB_NOFLAGS));
    if (!d->mdb)
        throw Error(QStringLiteral("Файл «%1» нельзя прочитать как базу данных Microsoft Jet.").arg(name));
    // Tells libmdb how much it may write to a bound buffer, so it must equal the size that table()
    // allocates for each column.
    mdb_set_bind_size(d->mdb.get(), BindSize);
    // Both formats are set alike, so a column displayed as a short date still delivers its time
    // and all dates have one form.
    mdb_set_date_fmt(d->mdb.get(), "%Y-%m-%d %H:%M:%S");
    mdb_set_shortdate_fmt(d->mdb.get(), "%Y-%m-%d %H:%M:%S");
    // Makes yes/no values come as digits, which value() parses as a number; words would all be
    // read as 0.
    mdb_set_boolean_fmt_numbers(d->mdb.get());
    GPtrArray *catalog = mdb_read_catalog(d->mdb.get(), MDB_TABLE);
    if (!catalog)
        throw Error(QStringLiteral("Каталог таблиц файла «%1» не читается; файл повреждён.").arg(name));
    for (guint i = 0; i < catalog->len; ++i) {
        auto *entry = static_cast<MdbCatalogEntry *>(g_ptr_array_index(catalog, i));
        // Leaves out the system tables of Jet, so tables() and table() do not know them.
        if (entry->object_type == MDB_TABLE && mdb_is_user_table(entry))
            d->tables.append(entry);
    }
}

JetFile::~JetFile() = default;

QStringList JetFile::tables() const
{
    QStringList names;
    for (const MdbCatalogEntry *entry : d->tables)
        names.append(QString::fromUtf8(entry->object_name));
    return names;
}

// Finds the table without regard to case and returns null if there is none, which lets the
// importer list all missing tables; a table that exists but cannot be read throws. Each call
// builds a separate cursor with its own buffers, standing before the first row.
std::unique_ptr<JetTable> JetFile::table(const QString &name)
{
    MdbCatalogEntry *found = nullptr;
    for (MdbCatalogEntry *entry : d->tables) {
        if (QString::fromUtf8(entry->object_name).compare(name, Qt::CaseInsensitive) == 0)
            found = entry;
    }
    if (!found)
        return nullptr;
    auto p = std::make_unique<JetTable::Private>();
    p->mdb = d->mdb.get();
    p->def.reset(mdb_read_table(found));
    if (!p->def || !mdb_read_columns(p->def.get()))
        throw Error(QStringLiteral("Таблица %1 файла «%2» не читается; файл повреждён.").arg(name, label(d->path)));
    p->name = QString::fromUtf8(found->object_name);
    const int count = int(p->def->num_cols);
    // Sized before the loop, because binding hands libmdb the addresses of single elements.
    p->buffers.resize(size_t(count));
    p->lengths.assign(size_t(count), 0);
    p->nulls.assign(size_t(count), true);
    // Later formats than Jet 3 declare text columns at two bytes per character, so a col_size of
    // 100 means 50 characters there and 100 in Jet 3.
    const bool ucs2 = d->mdb->f->jet_version != MDB_VER_JET3;
    for (int i = 0; i < count; ++i) {
        MdbColumn *col = p->column(i);
        JetColumn c;
        c.name = QString::fromUtf8(col->name);
        c.kind = kindOf(col->col_type);
        c.typeName = typeNameOf(col->col_type);
        if (c.kind == JetKind::Text)
            c.width = ucs2 ? col->col_size / 2 : col->col_size;
        p->columns.append(c);
        // Left uninitialised: only the bytes of each value are ever touched.
        p->buffers[size_t(i)].reset(new char[BindSize]);
        // libmdb counts bound columns from 1, the lists here from 0.
        mdb_bind_column(p->def.get(), i + 1, p->buffers[size_t(i)].get(), &p->lengths[size_t(i)]);
    }
    mdb_rewind_table(p->def.get());
    return std::unique_ptr<JetTable>(new JetTable(std::move(p)));
}

JetTable::JetTable(std::unique_ptr<Private> p) : d(std::move(p)) { }

JetTable::~JetTable() = default;

QString JetTable::name() const
{
    return d->name;
}

const QList<JetColumn> &JetTable::columns() const
{
    return d->columns;
}

int JetTable::indexOf(const QString &column) const
{
    for (int i = 0; i < d->columns.size(); ++i) {
        if (d->columns.at(i).name.compare(column, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// The number recorded in the table definition; rows are not counted, so it serves for showing
// progress and not as a loop limit.
qint64 JetTable::rowCount() const
{
    return qint64(d->def->num_rows);
}

// Fetching fills the bound buffers; the same row is then located and taken apart a second time
// just for its null flags. Returns false at the end of the table and throws if the row cannot be
// taken apart.
bool JetTable::next()
{
    MdbTableDef *def = d->def.get();
    if (!mdb_fetch_row(def))
        return false;
    // The bound values cannot tell no value from empty text; the row's null mask can.
    int start = 0;
    size_t size = 0;
    // The fetch has already moved cur_row past the row it delivered, hence the minus one.
    if (mdb_find_row(d->mdb, int(def->cur_row) - 1, &start, &size) != 0)
        throw Error(QStringLiteral("Таблица %1: строку нельзя прочитать; файл повреждён.").arg(d->name));
    std::vector<MdbField> fields(MDB_MAX_COLS);
    const int cracked = mdb_crack_row(def, start, size, fields.data());
    // Also catches a negative result, by which libmdb reports a row it could not take apart.
    if (cracked < int(def->num_cols))
        throw Error(QStringLiteral("Таблица %1: строку нельзя разобрать; файл повреждён.").arg(d->name));
    for (int i = 0; i < int(def->num_cols); ++i) {
        // Flags are stored by the column number that the field carries, not by its place in the
        // list, and a number outside the table is ignored instead of being used as an index.
        const int column = fields[size_t(i)].colnum;
        if (column >= 0 && column < int(def->num_cols))
            d->nulls[size_t(column)] = fields[size_t(i)].is_null != 0;
    }
    return true;
}

bool JetTable::isNull(int column) const
{
    // A yes/no column keeps its value in the null mask; it always has a value.
    if (d->columns.at(column).kind == JetKind::Boolean)
        return false;
    return d->nulls.at(size_t(column));
}

// Reads from the current row. A null comes back as a typed null variant, so a caller can tell it
// from 0 or from empty text. Dates, decimals and unlisted types share the text path at the end.
QVariant JetTable::value(int column) const
{
    const JetColumn &c = d->columns.at(column);
    MdbColumn *col = d->column(column);
    const char *bound = d->buffers.at(size_t(column)).get();
    switch (c.kind) {
    case JetKind::Integer:
        return isNull(column) ? QVariant(QMetaType::fromType<qint64>()) : QVariant(QByteArray(bound).toLongLong());
    case JetKind::Boolean:
        return QVariant(qint64(QByteArray(bound).toLongLong() != 0 ? 1 : 0));
    case JetKind::Real:
        if (isNull(column))
            return QVariant(QMetaType::fromType<double>());
        // Decoded from the raw bytes in the page, so the number is not rounded by a detour through
        // its printed form.
        return col->col_type == MDB_FLOAT ? double(mdb_get_single(d->mdb->pg_buf, col->cur_value_start))
                                          : mdb_get_double(d->mdb->pg_buf, col->cur_value_start);
    case JetKind::Binary:
        if (isNull(column))
            return QVariant(QMetaType::fromType<QByteArray>());
        // The length is taken from the field, since binary data may contain zero bytes.
        return QByteArray(reinterpret_cast<const char *>(d->mdb->pg_buf) + col->cur_value_start, col->cur_value_len);
    case JetKind::LongBinary:
        throw Error(QStringLiteral("%1: длинное двоичное значение читается потоком.").arg(d->where(column)));
    default:
        break;
    }
    if (isNull(column))
        return QVariant(QMetaType::fromType<QString>());
    const size_t length = std::strlen(bound);
    if (length == 0)
        return QStringLiteral(""); // empty text, which is not the same as no value
    // A text that fills the buffer cannot be told from one that was cut, so the last few bytes
    // count as the limit: with 16 MiB, 16777208 bytes and more are refused.
    if (length + 8 >= BindSize)
        throw Error(QStringLiteral("%1: текст длиннее %2 не может быть прочитан целиком.")
                        .arg(d->where(column), files::sizeText(qint64(BindSize - 8))));
    return QString::fromUtf8(bound, qsizetype(length));
}

// Returns -1 for no value and 0 or more otherwise; callers rely on that difference to keep empty
// documents apart from missing ones.
qint64 JetTable::binarySize(int column) const
{
    if (isNull(column))
        return -1;
    MdbColumn *col = d->column(column);
    if (col->cur_value_len < MemoHeader)
        throw Error(QStringLiteral("%1: заголовок документа повреждён.").arg(d->where(column)));
    // The two top bits of the stored length are flags and are masked off: 0x40001000 gives 0x1000,
    // that is 4096 bytes.
    return qint64(quint32(mdb_get_int32(d->mdb->pg_buf, col->cur_value_start)) & 0x3fffffffu);
}

// The header is copied out of the page buffer here, but the data is fetched only as the device is
// read, so it must be read before the next call of next().
std::unique_ptr<QIODevice> JetTable::openBinary(int column)
{
    const qint64 size = binarySize(column);
    if (size < 0)
        throw Error(QStringLiteral("%1: у значения нет данных.").arg(d->where(column)));
    MdbColumn *col = d->column(column);
    const QByteArray header(reinterpret_cast<const char *>(d->mdb->pg_buf) + col->cur_value_start, MemoHeader);
    return std::make_unique<BinaryDevice>(d->mdb, col, header, size, d->where(column));
}

} // namespace lantira::admin
