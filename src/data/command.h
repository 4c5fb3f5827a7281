#pragma once

#include "documents.h"

#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <memory>

class QIODevice;

namespace lantira {

class Database;

// A picked file opened to be stored as a document, with its size: refused (Error, "nothing
// written") when it is no regular readable file, is the database itself or is too large.
std::unique_ptr<QIODevice> openDocumentFile(const QString &path, qint64 &size);

// An INSERT, UPDATE or DELETE (or several, run together) with named parameters p1, p2, ...
// Everything one execute() writes is stored in one transaction, or nothing is.
class Command : public QObject
{
    Q_OBJECT

public:
    Command(Database &db, const QString &name, const QStringList &statements, QObject *parent = nullptr);

    QString name() const { return m_name; }

    void setParam(const QString &name, const QVariant &value);
    QVariant param(const QString &name) const { return m_params.value(name); }
    void clearParams();

    // Declares that parameter `param` carries a document of `slot`: the insert stores an empty
    // value there and the file is then streamed into the new row, in the same transaction.
    void declareDocumentParam(const QString &param, DocumentSlot slot);
    // The file whose bytes the document parameter stores at the next execute().
    void setDocumentFile(const QString &param, const QString &path);
    QString documentFile(const QString &param) const { return m_documentFiles.value(param); }

    // Reports the document's transfer; returning false cancels and stores nothing.
    void setProgress(Progress progress) { m_progress = std::move(progress); }

    // Runs every statement; returns the key of the last inserted row (or -1).
    qint64 execute();

private:
    Database &m_db;
    QString m_name;
    QStringList m_statements;
    QVariantMap m_params;
    QMap<QString, DocumentSlot> m_documentParams;
    QMap<QString, QString> m_documentFiles;
    Progress m_progress;
};

} // namespace lantira
