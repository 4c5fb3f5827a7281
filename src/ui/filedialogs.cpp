#include "filedialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QMimeDatabase>

namespace lantira {

namespace {

// Icons and type names from the file name alone.
class NameOnlyIconProvider final : public QFileIconProvider
{
public:
    using QFileIconProvider::icon;

    QIcon icon(const QFileInfo &info) const override
    {
        return QFileIconProvider::icon(info.isDir() ? QFileIconProvider::Folder : QFileIconProvider::File);
    }

    QString type(const QFileInfo &info) const override
    {
        if (info.isDir())
            return QFileIconProvider::type(info);
        return QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchExtension).comment();
    }
};

} // namespace

void listFilesByNameOnly(QFileDialog &dialog)
{
    // Dialogs keep a pointer to it; one provider serves all of them for the life of the program.
    static auto *const provider = new NameOnlyIconProvider;
    dialog.setIconProvider(provider);
}

} // namespace lantira

namespace lantira {

QFileDialog *createFileDialog(QWidget *parent, const QString &objectName)
{
    auto *dialog = new QFileDialog(parent, QString(), QDir::rootPath());
    dialog->setObjectName(objectName);
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    listFilesByNameOnly(*dialog);
    return dialog;
}

void startInWorkingFolderOnce(QFileDialog &dialog)
{
    if (dialog.property("startedInWorkingFolder").toBool())
        return;
    dialog.setProperty("startedInWorkingFolder", true);
    dialog.setDirectory(QDir::currentPath());
}

} // namespace lantira
