/*
 * Lets one task's fields be edited and writes them back with a check against what was read. The
 * constructor fills the controls and records what they then show; wanted() compares the controls
 * with that record, and save() passes both the old and the wanted fields to the data layer. After
 * a refusal save() reads the task again and either takes the new values as the record or marks the
 * dialog stale, and accept() closes a stale dialog once the refusal has been dealt with.
 */
#include "taskeditdialog.h"

#include "controlsfont.h"
#include "datebox.h"
#include "guard.h"
#include "imagelist.h"
#include "lookupcombobox.h"
#include "messages.h"
#include "windowparts.h"

#include "data/datamodule.h"
#include "data/error.h"
#include "data/events.h"
#include "data/lists.h"
#include "data/rowstore.h"
#include "data/schema.h"
#include "data/session.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace lantira {

namespace {

QPushButton *dialogButton(QWidget *parent, QLatin1String name, const QString &caption, int picture,
                          const QString &accessibleName)
{
    auto *b = new QPushButton(ImageList::icon(picture), caption, parent);
    b->setObjectName(name);
    b->setIconSize(QSize(24, 24));
    b->setMinimumHeight(34);
    b->setAccessibleName(accessibleName);
    return b;
}

} // namespace

// The people list's current key is read here, before the executor box is bound to that list and
// can move its row; the destructor needs the earlier place. The data module and session are held
// by reference and must outlive the dialog.
TaskEditDialog::TaskEditDialog(DataModule &dm, const Session &session, const Task &task, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
    , m_dm(dm)
    , m_session(session)
    , m_task(task)
    , m_shown(assignments::fields(dm.db(), task.key))
    , m_peopleCurrent(dm.people->key())
{
    setObjectName(objectNames::taskEdit::Window);
    setWindowTitle(Title);

    auto *form = new QGridLayout;
    form->setHorizontalSpacing(12);
    form->setVerticalSpacing(8);
    const auto row = [&](int at, const QString &caption, QWidget *control) {
        auto *label = new QLabel(caption, this);
        label->setBuddy(control);
        form->addWidget(label, at, 0);
        form->addWidget(control, at, 1, Qt::AlignLeft);
    };
    m_executor = new LookupComboBox(this);
    m_executor->setObjectName(objectNames::taskEdit::ExecutorBox);
    nameComboBox(m_executor, ExecutorLabel);
    m_executor->bind(dm.people);
    m_executor->setMinimumWidth(320);
    // A person who may no longer log in is not listed; the box names them until another is chosen.
    m_executor->setPlaceholderText(task.executorName);
    row(0, ExecutorLabel, m_executor);

    m_text = new QLineEdit(this);
    m_text->setObjectName(objectNames::taskEdit::TextBox);
    m_text->setAccessibleName(TextLabel);
    limitToColumnWidth(m_text, schema::TaskTextColumn);
    m_text->setMinimumWidth(460);
    row(1, TextLabel, m_text);
    // row() aligns controls to the left, which keeps them at their own width. Clearing that lets
    // the text box fill its column, the one that stretches with the dialog.
    form->itemAtPosition(1, 1)->setAlignment({});

    m_deadline = new DateBox(this);
    m_deadline->setObjectName(objectNames::taskEdit::DeadlineBox);
    // As when staging: picked in the calendar, where a day can also be typed.
    m_deadline->setTypingAllowed(false);
    m_deadline->setFixedWidth(150);
    m_deadline->lineEdit()->setAccessibleName(DeadlineLabel);
    row(2, DeadlineLabel, m_deadline);
    form->setColumnStretch(1, 1);

    m_save = dialogButton(this, objectNames::taskEdit::SaveButton, QStringLiteral("Сохранить"), ImageList::Save,
                          QStringLiteral("Сохранить изменения задачи"));
    auto *cancel = dialogButton(this, objectNames::taskEdit::CancelButton, QStringLiteral("Отменить"),
                                ImageList::Delete, QStringLiteral("Закрыть, не сохраняя изменений"));
    // Enter in a box stores what was typed; on "Отменить" it presses that button.
    m_save->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_save);
    buttons->addSpacing(12);
    buttons->addWidget(cancel);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 12);
    layout->addLayout(form);
    layout->addSpacing(10);
    layout->addLayout(buttons);
    connect(m_save, &QPushButton::clicked, this, &TaskEditDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &TaskEditDialog::reject);

    m_executor->setKey(m_shown.executor);
    // Read back from the box, not copied from m_shown: for an executor it does not list the box
    // has no key, and later comparisons must be with what it really showed.
    m_shownExecutorKey = m_executor->key();
    m_text->setText(m_shown.text);
    m_text->setCursorPosition(0);
    m_deadline->setText(m_shown.deadline);
    m_shownDeadlineText = m_deadline->text();

    // The font comes before the sizing, because sizeHint() depends on the text's measurements.
    setControlsFont(this, 13);
    fitToScreen(this, sizeHint());
    m_text->setFocus();
}

TaskEditDialog::~TaskEditDialog()
{
    // The staging list's chosen executor is where it was before the dialog.
    NameList *people = m_dm.people;
    // The row is looked up by key, so the person is found even if the rows have shifted meanwhile;
    // -1 restores having no current row.
    people->setCurrentRow(m_peopleCurrent.isNull() ? -1 : people->rowOf(m_peopleCurrent));
}

assignments::TaskFields TaskEditDialog::wanted() const
{
    assignments::TaskFields f = m_shown;
    // Compared with the key the box showed, not with the stored one. If stored executor 7 is not
    // listed, the box has no key at opening and none now, so 7 is kept; a comparison with 7 itself
    // would replace it with nothing.
    if (!sameKey(m_executor->key(), m_shownExecutorKey))
        f.executor = m_executor->key();
    f.text = m_text->text();
    if (m_deadline->text() != m_shownDeadlineText)
        f.deadline = m_deadline->text();
    return f;
}

bool TaskEditDialog::changed() const
{
    // Compares values, so a field changed and then put back does not count as a change.
    return !assignments::sameFields(wanted(), m_shown);
}

void TaskEditDialog::accept()
{
    runGuarded(this, [this] { save(); });
    // done() is called directly because reject() would ask about changes that can no longer be
    // stored.
    if (m_stale)
        QDialog::done(QDialog::Rejected);
}

void TaskEditDialog::save()
{
    const assignments::TaskFields w = wanted();
    // Nothing to write: the dialog closes as accepted, with saved() and touched() still false.
    if (assignments::sameFields(w, m_shown)) {
        QDialog::accept();
        return;
    }
    // Asked as when staging, of a deadline newly given; a stored one may have passed long ago.
    if (w.deadline != m_shown.deadline && assignments::isPast(w.deadline) &&
        !Messages::question(this, assignments::PastDeadlineChangeQuestion))
        return;
    try {
        // Set before the write so that a refused attempt counts too.
        m_touched = true;
        assignments::edit(m_dm.db(), m_task.key, m_shown, w, m_session.userId);
    } catch (const Refused &e) {
        // Whatever was refused, the task may have gone from under the dialog meanwhile.
        const std::optional<assignments::TaskFields> stored = storedIfChangeable();
        // Three outcomes: a task that can no longer be changed ends the dialog, one changed
        // elsewhere refreshes the record so the next save is checked against current values, and
        // after other refusals the controls stay as they are.
        if (!stored)
            m_stale = true;
        else if (e.message() == assignments::TaskChangedMeanwhile)
            takeStored(*stored);
        // Passes the refusal on to the guard in accept(); m_stale is already set by then.
        throw;
    }
    m_saved = true;
    QDialog::accept();
}

void TaskEditDialog::reject()
{
    if (changed() && !Messages::question(this, DiscardQuestion))
        return;
    QDialog::reject();
}

void TaskEditDialog::takeStored(const assignments::TaskFields &stored)
{
    // Each box shows the stored value from now on; one the person changed keeps their value.
    const QVariant chosen = m_executor->key();
    // Has to be decided before the box and its recorded key are overwritten below.
    const bool executorKept = sameKey(chosen, m_shownExecutorKey);
    // The stored executor goes in even when the person chose another, to learn how the box shows
    // it. Opened with 3, changed to 5 and now stored as 4, with all three listed: the record
    // becomes 4 and the box returns to 5.
    m_executor->setKey(stored.executor);
    m_shownExecutorKey = m_executor->key();
    if (!executorKept)
        m_executor->setKey(chosen);
    if (m_text->text() == m_shown.text)
        m_text->setText(stored.text);
    const QString typed = m_deadline->text();
    const bool deadlineKept = typed == m_shownDeadlineText;
    m_deadline->setText(stored.deadline);
    m_shownDeadlineText = m_deadline->text();
    if (!deadlineKept)
        m_deadline->setText(typed);
    // Comes last, since the text test above still needs the old value.
    m_shown = stored;
}

std::optional<assignments::TaskFields> TaskEditDialog::storedIfChangeable() const
{
    try {
        // Any refusal becomes "none", while other exceptions pass through. The refusal caught here
        // is finished with on return, so the rethrow in save() still passes on the first one.
        return assignments::changeableFields(m_dm.db(), m_task.key, m_session.userId);
    } catch (const Refused &) {
        return std::nullopt;
    }
}

} // namespace lantira
