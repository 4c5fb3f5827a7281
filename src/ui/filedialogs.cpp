/*
 * Creates Qt's own file dialogs, which describe files from their names, and runs them to pick one
 * file. A FileDialogSlot builds its dialog through createFileDialog() on first use, and
 * chooseFile() then shows it modally, closes leftover completion lists and hands the focus on.
 * What must happen once per dialog is remembered in dynamic properties on the dialog itself, so it
 * holds whoever shows it.
 */
#include "filedialogs.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QKeyEvent>
#include <QMimeDatabase>

namespace lantira {

namespace {

// Icons and type names from the file name alone.
class NameOnlyIconProvider final : public QFileIconProvider
{
public:
    using QFileIconProvider::icon;

    // Everything that is not a folder gets the same generic icon, whatever its extension.
    QIcon icon(const QFileInfo &info) const override
    {
        return QFileIconProvider::icon(info.isDir() ? QFileIconProvider::Folder : QFileIconProvider::File);
    }

    QString type(const QFileInfo &info) const override
    {
        if (info.isDir())
            return QFileIconProvider::type(info);
        // The default match mode may read the content when the name does not settle the type;
        // MatchExtension goes by the name alone, so "a.pdf" is described as a PDF whatever it
        // holds.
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
    // A native dialog would not use the icon provider set next.
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    listFilesByNameOnly(*dialog);
    return dialog;
}

// Creates nothing yet; `parent` must still exist when the slot is first dereferenced.
FileDialogSlot::FileDialogSlot(QWidget *parent, const QString &objectName, std::function<void(QFileDialog &)> setUp)
    : m_parent(parent), m_objectName(objectName), m_setUp(std::move(setUp))
{}

// Const because the dialog is a cached, mutable member. get() and -> come through here too, so
// merely asking for the pointer creates the dialog.
QFileDialog &FileDialogSlot::operator*() const
{
    if (!m_dialog) {
        m_dialog = createFileDialog(m_parent, m_objectName);
        if (m_setUp)
            m_setUp(*m_dialog);
    }
    return *m_dialog;
}

void startInWorkingFolderOnce(QFileDialog &dialog)
{
    // A property that was never set reads as false.
    if (dialog.property("startedInWorkingFolder").toBool())
        return;
    dialog.setProperty("startedInWorkingFolder", true);
    dialog.setDirectory(QDir::currentPath());
}

namespace {

// Escape while a completion list shows closes the list, not the dialog under it.
class CompletionEscape final : public QObject
{
public:
    // Being a child of the completer, the filter is deleted with it and its pointer does not
    // outlive its target.
    CompletionEscape(QCompleter *completer) : QObject(completer), m_completer(completer) { }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if ((event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)
            && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape && m_completer->popup()->isVisible()) {
            // Qt sends ShortcutOverride before the KeyPress of the same key. Hiding the list on
            // the first would let the second find it closed and pass Escape on to the dialog.
            if (event->type() == QEvent::KeyPress)
                m_completer->popup()->hide();
            event->accept();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QCompleter *m_completer;
};

void closeCompletions(const QFileDialog &dialog)
{
    for (QCompleter *completer : dialog.findChildren<QCompleter *>())
        if (completer->popup())
            completer->popup()->hide();
}

} // namespace

QString chooseFile(QFileDialog &dialog, QWidget *next)
{
    startInWorkingFolderOnce(dialog);
    // Without this mark each showing would install another set of filters.
    if (!dialog.property("completionEscape").toBool()) {
        dialog.setProperty("completionEscape", true);
        for (QCompleter *completer : dialog.findChildren<QCompleter *>()) {
            auto *filter = new CompletionEscape(completer);
            completer->popup()->installEventFilter(filter);
            if (completer->widget())
                completer->widget()->installEventFilter(filter);
        }
    }
    // The check for an empty selection is what allows constFirst() below.
    const bool chosen = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    // Enter on a typed path accepts with the list still open; it would keep the keyboard.
    closeCompletions(dialog);
    if (next) {
        // Focus set in an inactive window takes effect only once that window is activated.
        next->activateWindow();
        next->setFocus(Qt::OtherFocusReason);
    }
    return chosen ? dialog.selectedFiles().constFirst() : QString();
}

} // namespace lantira
