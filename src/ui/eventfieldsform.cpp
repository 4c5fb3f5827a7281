/*
 * Builds the controls for one event straight onto the caller's window and arranges them in a
 * three-column grid. The grid is created without a parent, so the window has to install what
 * layout() returns. Values go in through show() and come out through fields(), but not
 * symmetrically: the order file's box is filled by show() and chooseOrderFile(), while fields()
 * leaves that member empty. The static helpers keep no state and supply a window's command buttons
 * and its handling of Enter.
 */
#include "eventfieldsform.h"

#include "data/datamodule.h"
#include "datebox.h"
#include "filedialogs.h"
#include "imagelist.h"
#include "lookupcombobox.h"
#include "windowparts.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <algorithm>

namespace lantira {

namespace names = objectNames::eventFields;

EventFieldsForm::EventFieldsForm(QWidget *window, DataModule &dm, QPushButton *orderButton)
    : m_orderButton(orderButton)
{
    m_section = new LookupComboBox(window);
    m_section->setObjectName(names::SectionBox);
    nameComboBox(m_section, QStringLiteral("Направление"));
    m_section->bind(dm.sections);
    showWhenEmpty(m_section, dm.sections, NoSectionsNotice);

    m_name = new QPlainTextEdit(window);
    m_name->setObjectName(names::NameBox);
    m_name->setAccessibleName(QStringLiteral("Наименование"));
    // Otherwise Tab would be typed into the text and the keyboard could not leave the box with it.
    m_name->setTabChangesFocus(true);
    m_name->setFixedHeight(65);
    limitToColumnWidth(m_name, schema::EventNameColumn);

    m_plan = new DateBox(window);
    m_plan->setObjectName(names::PlanDate);
    m_plan->lineEdit()->setAccessibleName(QStringLiteral("Срок исполнения по плану"));
    m_plan->setFixedWidth(177);

    m_orderFile = new QLineEdit(window);
    m_orderFile->setObjectName(names::OrderFileBox);
    m_orderFile->setAccessibleName(QStringLiteral("Скан приказа/распоряжения"));
    // Nothing can be typed here; the text comes from code, such as show() or chooseOrderFile().
    m_orderFile->setReadOnly(true);
    // In a dialog an auto-default button becomes the default while it has the focus, which would
    // take that role from the store button.
    m_orderButton->setAutoDefault(false);

    m_link = new QLineEdit(window);
    m_link->setObjectName(names::LinkBox);
    m_link->setAccessibleName(QStringLiteral("Ссылка на официальный сайт"));
    limitToColumnWidth(m_link, schema::EventLinkColumn);

    m_supervisor = new LookupComboBox(window);
    m_supervisor->setObjectName(names::SupervisorBox);
    nameComboBox(m_supervisor, QStringLiteral("Курирующий проректор"));
    m_supervisor->bind(dm.supervisors);

    // The set-up only runs when the slot is first dereferenced, so it captures nothing from this
    // constructor.
    m_openDialog = FileDialogSlot(window, names::OpenDialog, [](QFileDialog &d) {
        d.setWindowTitle(QStringLiteral("Скан приказа/распоряжения"));
        d.setAcceptMode(QFileDialog::AcceptOpen);
        d.setFileMode(QFileDialog::ExistingFile);
        d.setNameFilters({QStringLiteral("PDF (*.pdf)"), QStringLiteral("JPG (*.jpg)")});
        fitToScreen(&d, QSize(760, 480));
    });

    m_layout = new QGridLayout;
    m_layout->setHorizontalSpacing(8);
    m_layout->setVerticalSpacing(6);
    m_layout->setColumnMinimumWidth(0, 144);
    // Fits rows whose field is a single widget, since a buddy must be a widget. Rows 2 and 3 hold
    // nested layouts and are put together by hand below.
    auto addRow = [this](int row, QLabel *caption, QWidget *field) {
        m_layout->addWidget(caption, row, 0, Qt::AlignLeft | Qt::AlignVCenter);
        m_layout->addWidget(field, row, 1, 1, 2);
        caption->setBuddy(field);
    };
    addRow(0, namedLabel(window, names::SectionLabel, QStringLiteral("Направление")), m_section);
    addRow(1, namedLabel(window, names::NameLabel, QStringLiteral("Наименование")), m_name);
    // The name box is 65 pixels high, and a centred caption would sit halfway down it. The item
    // exists only after addRow(1, ...).
    m_layout->itemAtPosition(1, 0)->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto *planRow = new QHBoxLayout;
    planRow->addWidget(m_plan);
    // Takes up the rest of the row, so the fixed-width date box stays at the left.
    planRow->addStretch();
    auto *planLabel = namedLabel(window, names::PlanLabel, QStringLiteral("Срок исполнения по плану"));
    planLabel->setBuddy(m_plan);
    m_layout->addWidget(planLabel, 2, 0);
    m_layout->addLayout(planRow, 2, 1, 1, 2);
    auto *fileRow = new QHBoxLayout;
    fileRow->setSpacing(8);
    fileRow->addWidget(m_orderFile, 1);
    fileRow->addWidget(m_orderButton);
    auto *fileLabel = namedLabel(window, names::OrderLabel, QStringLiteral("Скан приказа/ распоряжения"));
    // The box beside it is read-only, so the caption leads to the button, the control that can be
    // acted on.
    fileLabel->setBuddy(m_orderButton);
    m_layout->addWidget(fileLabel, 3, 0);
    m_layout->addLayout(fileRow, 3, 1, 1, 2);
    addRow(4, namedLabel(window, names::LinkLabel, QStringLiteral("Ссылка на официальный сайт")), m_link);
    addRow(5, namedLabel(window, names::SupervisorLabel, QStringLiteral("Курирующий проректор")), m_supervisor);
    m_layout->setColumnStretch(1, 1);
}

events::EventFields EventFieldsForm::fields() const
{
    // An emptied date box still shows its separators.
    const QString plan = m_plan->text();
    // One digit is enough to pass the text on unchanged, so a half-typed date reaches the caller
    // as it stands and is not turned into "no date".
    const bool anyDigit = std::any_of(plan.cbegin(), plan.cend(), [](QChar c) { return c.isDigit(); });
    // Designated initialisers must follow the order in which EventFields declares its members.
    return {.section = m_section->key(),
            .name = m_name->toPlainText(),
            .plan = anyDigit ? plan : QString(),
            .url = m_link->text(),
            .supervisor = m_supervisor->key(),
            .orderFile = QString()};
}

// Overwrites all six boxes. Setting the texts also resets the undo history of the name and the
// link, so undo cannot bring back what stood there before.
void EventFieldsForm::show(const events::EventFields &fields)
{
    m_section->setKey(fields.section);
    m_name->setPlainText(fields.name);
    m_plan->setText(fields.plan);
    m_orderFile->setText(fields.orderFile);
    m_link->setText(fields.url);
    m_supervisor->setKey(fields.supervisor);
}

// Section, planned date and supervisor do not count, so a form with only those filled in has no
// text. Spaces do count, and so do texts put there by show(), not just typed ones.
bool EventFieldsForm::hasText() const
{
    return !m_name->toPlainText().isEmpty() || !m_orderFile->text().isEmpty() || !m_link->text().isEmpty();
}

// Clears the same three boxes that hasText() looks at, so that returns false afterwards; section,
// planned date and supervisor keep their values.
void EventFieldsForm::clearTexts()
{
    m_orderFile->clear();
    m_link->clear();
    m_name->clear();
}

// The first call also creates the dialog, through the slot. The focus moves to the link even when
// the user cancels.
QString EventFieldsForm::chooseOrderFile()
{
    // The link follows the order's file and its button.
    const QString path = chooseFile(*m_openDialog, m_link);
    if (!path.isEmpty())
        m_orderFile->setText(path);
    return path;
}

QPushButton *EventFieldsForm::commandButton(QWidget *window, QLatin1String name, int picture, const QString &caption,
                                            const QString &accessibleName)
{
    auto *b = new QPushButton(ImageList::icon(picture), caption, window);
    b->setObjectName(name);
    b->setAccessibleName(accessibleName);
    b->setIconSize(QSize(32, 32));
    b->setFixedSize(153, 41);
    return b;
}

// The stretches divide the spare width 204 : 111 : 178, so 986 spare pixels become 408, 222 and
// 356. Cancel gives up auto-default so that focusing it does not take the default role from
// `store`.
QHBoxLayout *EventFieldsForm::commandRow(QPushButton *store, QPushButton *cancel)
{
    store->setDefault(true);
    cancel->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(204);
    buttons->addWidget(store);
    buttons->addStretch(111);
    buttons->addWidget(cancel);
    buttons->addStretch(178);
    return buttons;
}

// Needed because a button without auto-default ignores Enter, and a dialog would then press its
// default button: Enter on Cancel would store. On false the caller should let the event take its
// normal course.
bool EventFieldsForm::pressFocusedButton(QWidget *window, QKeyEvent *event, const QPushButton *store)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return false;
    // Null when nothing has the focus or when the focus is in a field that is not a push button.
    auto *button = qobject_cast<QPushButton *>(window->focusWidget());
    if (!button || button == store)
        return false;
    button->click();
    return true;
}

} // namespace lantira
