#include "command.h"

#include "database.h"
#include "error.h"
#include "files.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

namespace lantira {

namespace {

Error tooLarge(const QString &path, qint64 size)
{
    return Error(documents::TooLarge.arg(documents::bareName(path), files::sizeText(size),
                                         files::sizeText(documents::MaxSize)));
}

// What can be told of a picked file without opening it. Reading res.dat as a document would
// let go of the locks that keep other copies from deleting what this copy wrote.
void checkDocumentFile(const QString &path)
{
    if (path.isEmpty())
        throw Error(QStringLiteral("Файл не выбран."));
    if (Database::isDatabaseFile(path))
        throw Error(QStringLiteral("Файл «%1» — это сама база данных программы; его нельзя прикрепить как "
                                   "документ. Ничего не записано.")
                        .arg(documents::bareName(path)));
    // A FIFO, a device or a folder is told by stat; opening a FIFO would wait for a writer.
    if (const QString kind = files::specialKind(path); !kind.isEmpty())
        throw Error(QStringLiteral("«%1» %2: это %3. Ничего не записано.").arg(path, files::NotRegularFile, kind));
    const QFileInfo info(path);
    if (!info.isFile())
        throw Error(QStringLiteral("Файл «%1» не найден. Ничего не записано.").arg(path));
    if (!info.isReadable())
        throw Error(QStringLiteral("Файл «%1» нельзя прочитать: нет доступа. Ничего не записано.").arg(path));
    if (info.size() > documents::MaxSize)
        throw tooLarge(path, info.size());
}

// The most a file that reports no size is read into memory to learn it (files of the kernel's
// pseudo file systems report 0 and yield a few kilobytes).
constexpr qint64 UnsizedLimit = 64 * documents::ChunkSize;

// A file that reports size 0 may still yield bytes: it is read to its end, never stored empty.
std::unique_ptr<QIODevice> readWhole(const QString &path, std::unique_ptr<QIODevice> file, qint64 &size)
{
    QByteArray bytes;
    QByteArray chunk(qsizetype(documents::ChunkSize), Qt::Uninitialized);
    for (;;) {
        const qint64 got = file->read(chunk.data(), chunk.size());
        if (got < 0)
            throw Error(QStringLiteral("Файл «%1» не читается. Ничего не записано.").arg(path), file->errorString());
        if (got == 0)
            break;
        if (bytes.size() + got > UnsizedLimit)
            throw Error(QStringLiteral("Файл «%1» не сообщает свой размер и длиннее %2, поэтому его нельзя "
                                       "загрузить. Ничего не записано.")
                            .arg(path, files::sizeText(UnsizedLimit)));
        bytes.append(chunk.constData(), qsizetype(got));
    }
    size = bytes.size();
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(bytes);
    buffer->open(QIODevice::ReadOnly);
    return buffer;
}

} // namespace

std::unique_ptr<QIODevice> openDocumentFile(const QString &path, qint64 &size)
{
    // Checked again: the file may have changed since it was picked.
    checkDocumentFile(path);
    std::unique_ptr<QIODevice> file;
    try {
        file = files::openRegularForReading(path);
    } catch (const Error &e) {
        throw Error(e.message() + QStringLiteral(" Ничего не записано."), e.detail());
    }
    size = file->size();
    if (size == 0)
        file = readWhole(path, std::move(file), size);
    if (size > documents::MaxSize)
        throw tooLarge(path, size);
    return file;
}

Command::Command(Database &db, const QString &name, const QStringList &statements, QObject *parent)
    : QObject(parent), m_db(db), m_name(name), m_statements(statements)
{
    setObjectName(name);
}

void Command::setParam(const QString &name, const QVariant &value) { m_params.insert(name, value); }

void Command::clearParams()
{
    m_params.clear();
    m_documentFiles.clear();
}

void Command::declareDocumentParam(const QString &param, DocumentSlot slot) { m_documentParams.insert(param, slot); }

void Command::setDocumentFile(const QString &param, const QString &path)
{
    if (!m_documentParams.contains(param))
        throw Error(QStringLiteral("Параметр %1 команды %2 не принимает документ.").arg(param, m_name));
    checkDocumentFile(path);
    m_documentFiles.insert(param, path);
}

qint64 Command::execute()
{
    // Open every file first: a missing or unreadable file stores nothing at all.
    struct Pending
    {
        DocumentSlot slot;
        std::unique_ptr<QIODevice> file;
        qint64 size = 0;
    };
    std::vector<Pending> pending;
    QVariantMap params = m_params;
    for (auto it = m_documentParams.cbegin(); it != m_documentParams.cend(); ++it) {
        const QString path = m_documentFiles.value(it.key());
        if (path.isEmpty()) {
            params.insert(it.key(), QVariant(QMetaType::fromType<QByteArray>()));
            continue;
        }
        qint64 size = 0;
        std::unique_ptr<QIODevice> file = openDocumentFile(path, size);
        // The bytes go beside the row (see documents), so the row's own column stays empty.
        params.insert(it.key(), QVariant(QMetaType::fromType<QByteArray>()));
        pending.push_back({it.value(), std::move(file), size});
    }

    Transaction tx(m_db);
    qint64 lastId = -1;
    for (const QString &statement : m_statements) {
        QSqlQuery q = m_db.exec(statement, params);
        if (statement.trimmed().startsWith(QLatin1String("insert"), Qt::CaseInsensitive)) {
            const QVariant id = m_db.insertedKey(q);
            if (id.isValid() && !id.isNull())
                lastId = id.toLongLong();
        }
    }
    for (Pending &p : pending) {
        if (lastId < 0)
            throw Error(QStringLiteral("Команда %1 не создала строки для документа.").arg(m_name));
        documents::write(m_db, p.slot, lastId, *p.file, p.size, m_progress);
    }
    tx.commit();
    return lastId;
}

} // namespace lantira
