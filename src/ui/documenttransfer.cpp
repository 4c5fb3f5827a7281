/*
 * Copies documents out of the database into files, and builds the progress callback that loading
 * uses too. Each command checks the data set's current row, reads its key, settles a target path
 * and ends in writeDocumentTo, which fills the new file and commits it last. A path picked by the
 * user may lead through links, while a name taken from the database may not. Copies made for
 * viewing share one temporary folder, held by a function-local static until it is removed.
 */
#include "documenttransfer.h"

#include "data/database.h"
#include "data/dataset.h"
#include "data/error.h"
#include "data/files.h"
#include "filedialogs.h"
#include "messages.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>


namespace lantira {

namespace {

// Below this a transfer is quick enough to need no dialog.
constexpr qint64 ProgressThreshold = 8LL * 1024 * 1024;

// Takes what follows the last dot: "a.tar.gz" gives "gz", while a name with no dot or with a
// trailing one gives an empty string.
QString suffixOf(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1);
}

// The key is read from the data set's current row, so call hasCurrentRow first. A null or invalid
// key throws instead of becoming 0, which toLongLong would return for it.
qint64 rowKey(const DocumentSource &source)
{
    const QVariant key = source.dataSet->field(source.keyColumn);
    if (key.isNull() || !key.isValid())
        throw Error(QStringLiteral("Не выбрана строка с документом."));
    return key.toLongLong();
}

// A database file in use is never read or written as a document: replacing it destroys the
// data, and closing any descriptor of it drops the locks SQLite holds on it in this process.
void refuseDatabaseFile(const QString &path, const QString &why)
{
    if (Database::isDatabaseFile(path))
        throw Error(QStringLiteral("Файл «%1» — это файл базы данных, с которой работает программа; %2")
                            .arg(QDir::toNativeSeparators(path), why));
}

// A null data set counts as no row. Callers return quietly on false, because the user has already
// been told here.
bool hasCurrentRow(QWidget *parent, const DocumentSource &source,
                   const QString &refusal = QStringLiteral("Нет документа для сохранения: не выбрана строка."))
{
    if (source.dataSet && source.dataSet->currentRow() >= 0)
        return true;
    // Without a row there is no document; an empty file would pass for one.
    Messages::info(parent, refusal);
    return false;
}

// The order matters: the database check comes before anything is created, and commit is reached
// only when the read returned without throwing, so a failed or cancelled read never gets that far.
void writeDocumentTo(QWidget *parent, Database &db, const DocumentSource &source, qint64 key, const QString &target,
                     files::Links links, const QString &progressLabel = QStringLiteral("Сохранение документа «%1»…"))
{
    refuseDatabaseFile(target, QStringLiteral("документ не может его заменить. Ничего не записано."));
    files::NewVersion file(target, links);
    file.create();
    try {
        documents::read(db, source.slot, key, file,
                        transferProgress(parent, progressLabel.arg(QFileInfo(target).fileName())));
    } catch (const Error &e) {
        // A failed write keeps the system's own words for the details.
        if (e.detail().isEmpty() && !file.failureDetail().isEmpty())
            throw Error(e.message(), file.failureDetail());
        // An error that already carries a detail, or for which the file has none to add, goes on
        // unchanged.
        throw;
    }
    file.commit();
}

// Returns a reference to the holder itself, so that openedCopiesFolder can fill it and
// removeOpenedCopies can empty it.
std::unique_ptr<QTemporaryDir> &openedCopies()
{
    static std::unique_ptr<QTemporaryDir> folder;
    return folder;
}

} // namespace

QString openedCopiesFolder()
{
    std::unique_ptr<QTemporaryDir> &folder = openedCopies();
    if (!folder) {
        // Made by mkdtemp: mode 0700, so other people on the machine cannot read the copies.
        auto made = std::make_unique<QTemporaryDir>(QDir::temp().filePath(QStringLiteral("lantira-XXXXXX")));
        // The folder is still local here: when it is invalid the holder stays empty, and the next
        // call tries again.
        if (!made->isValid())
            throw Error(QStringLiteral("Не удалось создать временную папку для открываемых документов."),
                        made->errorString());
        folder = std::move(made);
        // Registered each time a folder is made, so it may run more than once at exit; resetting
        // an empty holder does nothing.
        qAddPostRoutine(removeOpenedCopies);
    }
    return folder->path();
}

void removeOpenedCopies()
{
    // Destroying a QTemporaryDir deletes the directory with its contents, so paths returned
    // earlier by openedCopiesFolder stop being valid.
    openedCopies().reset();
}

void openDocument(QWidget *parent, Database &db, const DocumentSource &source)
{
    if (!hasCurrentRow(parent, source, QStringLiteral("Нет документа для открытия: не выбрана строка.")))
        return;
    const qint64 key = rowKey(source);
    // Only a negative size means that no document is attached; one of zero bytes is still opened.
    if (documents::size(db, source.slot, key) < 0) {
        Messages::info(parent, QStringLiteral("К этой строке не приложен документ: открывать нечего."));
        return;
    }
    const QVariant stored = source.dataSet->field(source.nameColumn);
    QString name = stored.isNull() ? QString() : documents::bareName(stored.toString()).trimmed();
    // "." and ".." name directories, so they get the same substitute as an empty name.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("документ");
    // One folder per stored document: two reports may keep files of the same name.
    const QString kind = [&] {
        // Rows of different slots may share a key, so the slot becomes part of the folder name:
        // key 7 gives "приказ-7" for one and "отчёт-7" for another.
        switch (source.slot) {
        case DocumentSlot::EventOrder:
            return QStringLiteral("приказ");
        case DocumentSlot::ReportFile:
            return QStringLiteral("отчёт");
        case DocumentSlot::ReplacedOrder:
            return QStringLiteral("прежний-приказ");
        }
        return QStringLiteral("документ");
    }();
    QDir folder(openedCopiesFolder());
    const QString place = QStringLiteral("%1-%2").arg(kind).arg(key);
    // A folder left by an earlier opening of the same document is used again. The owner's execute
    // bit is needed to reach files inside it.
    if (!folder.exists(place) && !folder.mkdir(place, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        throw Error(QStringLiteral("Не удалось создать временную папку для документа «%1».").arg(name));
    const QString target = folder.filePath(place + QLatin1Char('/') + name);
    writeDocumentTo(parent, db, source, key, target, files::Links::Refuse,
                    QStringLiteral("Открытие документа «%1»…"));
    // Set after the copy is written and before the viewer starts, so the viewer already finds a
    // read-only file.
    QFile::setPermissions(target, QFile::ReadOwner);
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(target)))
        throw Error(QStringLiteral("Документ «%1» не открылся: для файлов этого типа не выбрана программа. "
                                   "Сохраните документ и откройте его из папки.")
                        .arg(name),
                    QDir::toNativeSeparators(target));
}

Progress transferProgress(QWidget *parent, const QString &label)
{
    // The dialog goes with the last copy of the callback, so a transfer stopped by an error
    // does not leave it on screen.
    auto dialog = std::shared_ptr<QPointer<QProgressDialog>>(new QPointer<QProgressDialog>,
                                                             [](QPointer<QProgressDialog> *shown) {
                                                                 // The pointer is null if the dialog was never made
                                                                 // or has already been deleted.
                                                                 if (*shown)
                                                                     (*shown)->close();
                                                                 // A custom deleter replaces the default one, so it
                                                                 // has to free the QPointer itself.
                                                                 delete shown;
                                                             });
    // Tracked weakly: if the parent is gone before the dialog is made, the dialog simply gets no
    // parent.
    QPointer<QWidget> owner(parent);
    return [dialog, owner, label](qint64 done, qint64 total) {
        // Besides sparing small transfers a dialog, this keeps a zero total away from the division
        // below.
        if (total < ProgressThreshold)
            return true;
        if (!*dialog) {
            auto *d = new QProgressDialog(label, QStringLiteral("Отмена"), 0, 1000, owner);
            d->setObjectName(QStringLiteral("TransferProgress"));
            d->setWindowTitle(Messages::title());
            d->setWindowModality(Qt::WindowModal);
            // The size threshold has already decided that a dialog is wanted, so Qt's own delay is
            // turned off.
            d->setMinimumDuration(0);
            // Without these two settings the dialog would reset and hide itself on reaching 1000;
            // closing it is left to the code below.
            d->setAutoClose(false);
            d->setAutoReset(false);
            // Closing also deletes the dialog, which clears the shared QPointer.
            d->setAttribute(Qt::WA_DeleteOnClose);
            d->show();
            *dialog = d;
        }
        QProgressDialog *d = *dialog;
        // Progress in thousandths, multiplied before dividing because done / total alone would be
        // 0 until the end: 4 MiB of 16 MiB gives 250.
        d->setValue(int(done * 1000 / total));
        // The callback runs between chunks on the GUI thread, so events are handled here to let
        // the dialog repaint and a click on cancel register.
        QApplication::processEvents();
        const bool cancelled = d->wasCanceled();
        if (cancelled || done >= total)
            d->close();
        return !cancelled;
    };
}

// The path only supplies the name in the label; no file is touched, so an empty path is harmless
// here.
Progress loadProgress(QWidget *parent, const QString &path)
{
    return transferProgress(parent, QStringLiteral("Загрузка документа «%1»…").arg(documents::bareName(path)));
}

// "order.pdf" gives "Документ|*.pdf"; a name without a suffix leaves the pattern "*.".
QString documentFilter(const QString &storedName)
{
    return QStringLiteral("Документ|*.") + suffixOf(storedName);
}

QString documentNameFilter(const QString &storedName)
{
    return QStringLiteral("Документ (*.%1)").arg(suffixOf(storedName));
}

void prepareSaveDialog(QFileDialog &dialog)
{
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // saveDocumentAs looks up the "fileNameEdit" child, which exists only in Qt's own dialog.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    listFilesByNameOnly(dialog);
    startInWorkingFolderOnce(dialog);
}

void saveDocumentAs(QWidget *parent, Database &db, const DocumentSource &source, QFileDialog &dialog)
{
    if (!hasCurrentRow(parent, source))
        return;
    const qint64 key = rowKey(source);
    const QVariant stored = source.dataSet->field(source.nameColumn);
    const QString initial = stored.isNull() ? QString() : documents::bareName(stored.toString());
    // Repeated at every call, since the caller's dialog may have been used before.
    prepareSaveDialog(dialog);
    dialog.setNameFilters({documentNameFilter(initial)});
    dialog.setProperty("documentFilter", documentFilter(initial));
    dialog.selectFile(initial);
    // selectFile ignores an empty name, which would offer the previous document's name again.
    if (initial.isEmpty())
        if (auto *name = dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            name->clear();
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString target = dialog.selectedFiles().constFirst();
    if (target.isEmpty() || QFileInfo(target).isDir())
        throw Error(QStringLiteral("Не указано имя файла. Ничего не записано."));
    // The place the user chose, links included.
    writeDocumentTo(parent, db, source, key, target, files::Links::Follow);
}

// Unsuitable names and a declined replacement return an empty string, while failures to write
// throw Error, so a returned path means the file was committed.
QString saveDocumentToWorkingFolder(QWidget *parent, Database &db, const DocumentSource &source)
{
    if (!hasCurrentRow(parent, source))
        return {};
    const QVariant stored = source.dataSet->field(source.nameColumn);
    if (stored.isNull() || stored.toString().trimmed().isEmpty()) {
        Messages::info(parent,
                       QStringLiteral("У документа нет имени файла, поэтому его нельзя сохранить в рабочую папку. "
                                      "Ничего не записано."));
        return {};
    }
    // A stored name never leads outside the working folder.
    const QString name = documents::bareName(stored.toString()).trimmed();
    // Checked again after bareName, which can leave nothing usable of a text that was not blank.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) {
        Messages::info(parent,
                       QStringLiteral("Имя файла документа «%1» не подходит для сохранения. Ничего не записано.")
                           .arg(stored.toString()));
        return {};
    }
    const qint64 key = rowKey(source);
    const QString target = QDir::current().filePath(name);
    // writeDocumentTo checks this too; doing it here refuses before the user is asked about
    // replacing the file.
    refuseDatabaseFile(target, QStringLiteral("документ не может его заменить. Ничего не записано."));
    // Another server named in lantira.ini after one "Заменить?" would be worse than no download.
    if (const QString kind = documents::programFileKind(name); !kind.isEmpty()) {
        Messages::info(parent, ProgramFileNameRefusal.arg(name, kind, OpenDocumentCaption));
        return {};
    }
    // The name comes from the database, not from the user: a link there (even one leading nowhere)
    // would carry the document out of the working folder.
    files::ensureReplaceable(target, files::Links::Refuse);
    if (QFileInfo::exists(target) &&
        !Messages::question(parent, QStringLiteral("Файл «%1» уже есть в рабочей папке. Заменить его?").arg(name)))
        return {};
    // Links are refused again at the write itself, because the directory may have changed while
    // the question was open.
    writeDocumentTo(parent, db, source, key, target, files::Links::Refuse);
    return QDir::toNativeSeparators(QFileInfo(target).absoluteFilePath());
}

} // namespace lantira
