/*
 * Collects the fields of a new event and its staged assignments in a dialog, and stores them
 * together through one events::add call. The constructor builds the widgets and their connections,
 * and prepare sets the starting values before the dialog is shown. The widgets and the staging
 * list hold the input until addEvent reads it. Leaving without storing goes through discard or
 * reject, and both first ask the staging list whether its contents may be dropped.
 */
#include "addeventwindow.h"

#include "controlsfont.h"
#include "data/datamodule.h"
#include "data/events.h"
#include "datagrid.h"
#include "datebox.h"
#include "documenttransfer.h"
#include "filedialogs.h"
#include "guard.h"
#include "imagelist.h"
#include "liverefresh.h"
#include "lookupcombobox.h"
#include "staginglist.h"
#include "windowparts.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace lantira {

AddEventWindow::AddEventWindow(DataModule &dm, QWidget *parent)
    : QDialog(parent, ToolWindowFlags)
    , m_dm(dm)
{
    setObjectName(objectNames::addEvent::Window);
    setWindowTitle(QStringLiteral("...:: Добавление мероприятия ::..."));

    m_section = new LookupComboBox(this);
    m_section->setObjectName(objectNames::addEvent::SectionBox);
    m_section->setAccessibleName(QStringLiteral("Направление"));
    m_section->bind(dm.sections);
    showWhenEmpty(m_section, dm.sections, NoSectionsNotice);

    m_name = new QPlainTextEdit(this);
    m_name->setObjectName(objectNames::addEvent::NameBox);
    m_name->setAccessibleName(QStringLiteral("Наименование"));
    // QPlainTextEdit would otherwise take Tab as text, and the tab order set below would stop at
    // this field.
    m_name->setTabChangesFocus(true);
    m_name->setFixedHeight(65);
    limitToColumnWidth(m_name, schema::EventNameColumn);

    m_plan = new DateBox(this);
    m_plan->setObjectName(objectNames::addEvent::PlanDate);
    m_plan->lineEdit()->setAccessibleName(QStringLiteral("Срок исполнения по плану"));
    m_plan->setFixedWidth(177);

    m_orderFile = new QLineEdit(this);
    m_orderFile->setObjectName(objectNames::addEvent::OrderFileBox);
    m_orderFile->setAccessibleName(QStringLiteral("Скан приказа/распоряжения"));
    // The path cannot be typed: chooseOrderFile puts it here and addEvent reads it back, so the
    // text of this field is the only record of the chosen file.
    m_orderFile->setReadOnly(true);
    m_chooseOrder = new QPushButton(QStringLiteral("..."), this);
    m_chooseOrder->setObjectName(objectNames::addEvent::ChooseOrderButton);
    m_chooseOrder->setAccessibleName(QStringLiteral("Выбрать файл приказа/распоряжения"));
    m_chooseOrder->setFixedSize(33, 27);
    // Push buttons in a QDialog are auto-default, which would let this one take over as the
    // default button when focused. Switching that off here and on m_cancel leaves the role to
    // m_add.
    m_chooseOrder->setAutoDefault(false);

    m_link = new QLineEdit(this);
    m_link->setObjectName(objectNames::addEvent::LinkBox);
    m_link->setAccessibleName(QStringLiteral("Ссылка на официальный сайт"));
    limitToColumnWidth(m_link, schema::EventLinkColumn);

    m_supervisor = new LookupComboBox(this);
    m_supervisor->setObjectName(objectNames::addEvent::SupervisorBox);
    m_supervisor->setAccessibleName(QStringLiteral("Курирующий проректор"));
    m_supervisor->bind(dm.supervisors);

    m_staging = new StagingList(dm, this,
                                {objectNames::addEvent::PeopleGrid, 904, objectNames::addEvent::TaskPanel, false,
                                 objectNames::addEvent::OpenPanelButton});
    // The lists grow with the window.
    m_staging->peopleGrid()->setMinimumHeight(120);
    m_staging->grid()->setMinimumHeight(120);

    // The staging list creates this button, but the window puts it into its own layout and tab
    // order.
    m_openPanel = m_staging->openButton();

    m_add = new QPushButton(ImageList::icon(ImageList::Check), QStringLiteral("Добавить"), this);
    m_add->setObjectName(objectNames::addEvent::AddButton);
    m_add->setAccessibleName(QStringLiteral("Добавить мероприятие"));
    m_add->setIconSize(QSize(32, 32));
    m_add->setFixedSize(153, 41);
    m_add->setDefault(true);
    m_cancel = new QPushButton(ImageList::icon(ImageList::Delete), QStringLiteral("Отменить"), this);
    m_cancel->setObjectName(objectNames::addEvent::CancelButton);
    m_cancel->setAccessibleName(QStringLiteral("Отменить добавление мероприятия"));
    m_cancel->setIconSize(QSize(32, 32));
    m_cancel->setFixedSize(153, 41);
    m_cancel->setAutoDefault(false);

    m_openDialog = createFileDialog(this, objectNames::addEvent::OpenDialog);
    m_openDialog->setWindowTitle(QStringLiteral("Скан приказа/распоряжения"));
    m_openDialog->setAcceptMode(QFileDialog::AcceptOpen);
    m_openDialog->setFileMode(QFileDialog::ExistingFile);
    // The size set below applies to Qt's own dialog widget; a platform dialog would not follow it.
    m_openDialog->setOption(QFileDialog::DontUseNativeDialog, true);
    m_openDialog->setNameFilters({QStringLiteral("PDF (*.pdf)"), QStringLiteral("JPG (*.jpg)")});
    m_openDialog->resize(760, 480);
    listFilesByNameOnly(*m_openDialog);

    auto *form = new QGridLayout;
    form->setHorizontalSpacing(8);
    form->setVerticalSpacing(6);
    form->setColumnMinimumWidth(0, 144);
    // Handles rows whose field is a single widget, spanning columns 1 and 2. The plan and order
    // file rows are added by hand because their field is a nested layout, which cannot be a
    // label's buddy.
    auto addRow = [form](int row, QLabel *caption, QWidget *field) {
        form->addWidget(caption, row, 0, Qt::AlignLeft | Qt::AlignVCenter);
        form->addWidget(field, row, 1, 1, 2);
        caption->setBuddy(field);
    };
    addRow(0, namedLabel(this, objectNames::addEvent::SectionLabel, QStringLiteral("Направление")), m_section);
    addRow(1, namedLabel(this, objectNames::addEvent::NameLabel, QStringLiteral("Наименование")), m_name);
    // The name box is 65 pixels high, so its caption is moved from the middle to the top. The item
    // exists only after addRow has filled row 1.
    form->itemAtPosition(1, 0)->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The date box has a fixed width, and the trailing stretch takes the rest of the row so that
    // the box stays at the left edge.
    auto *planRow = new QHBoxLayout;
    planRow->addWidget(m_plan);
    planRow->addStretch();
    auto *planLabel = namedLabel(this, objectNames::addEvent::PlanLabel, QStringLiteral("Срок исполнения по плану"));
    planLabel->setBuddy(m_plan);
    form->addWidget(planLabel, 2, 0);
    form->addLayout(planRow, 2, 1, 1, 2);
    auto *fileRow = new QHBoxLayout;
    fileRow->setSpacing(8);
    fileRow->addWidget(m_orderFile, 1);
    fileRow->addWidget(m_chooseOrder);
    auto *fileLabel = namedLabel(this, objectNames::addEvent::OrderLabel, QStringLiteral("Скан приказа/ распоряжения"));
    // The buddy is the button, not the read-only path field, because the button is what the user
    // operates to fill this row.
    fileLabel->setBuddy(m_chooseOrder);
    form->addWidget(fileLabel, 3, 0);
    form->addLayout(fileRow, 3, 1, 1, 2);
    addRow(4, namedLabel(this, objectNames::addEvent::LinkLabel, QStringLiteral("Ссылка на официальный сайт")), m_link);
    addRow(5, namedLabel(this, objectNames::addEvent::SupervisorLabel, QStringLiteral("Курирующий проректор")),
           m_supervisor);
    form->setColumnStretch(1, 1);

    auto *buttons = new QHBoxLayout;
    // The factors share out the free width. At a window width of 815, the side margins (16) and
    // the two buttons (306) leave about 493, which is 204 + 111 + 178, so each factor is close to
    // its gap in pixels; a wider window keeps the proportions.
    buttons->addStretch(204);
    buttons->addWidget(m_add);
    buttons->addStretch(111);
    buttons->addWidget(m_cancel);
    buttons->addStretch(178);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 10);
    layout->setSpacing(6);
    layout->addLayout(form);
    layout->addSpacing(8);
    layout->addWidget(namedLabel(this, objectNames::addEvent::ExecutorsLabel, QStringLiteral("Исполнитель(и)")));
    layout->addWidget(m_staging->peopleGrid(), 1);
    layout->addWidget(m_openPanel, 0, Qt::AlignHCenter);
    layout->addWidget(m_staging->grid(), 1);
    layout->addLayout(buttons);
    m_staging->placePanel(this, QPoint(151, 244));
    // The add-task panel has the window's size.
    setControlsFont(this, 16);
    resize(815, 648);

    // The tab order of the window: the event's fields, its commands, then the staging list.
    const QList<QWidget *> order{m_section,
                                 m_name,
                                 m_plan,
                                 m_supervisor,
                                 m_orderFile,
                                 m_chooseOrder,
                                 m_link,
                                 m_add,
                                 m_cancel,
                                 m_staging->grid(),
                                 m_staging->peopleGrid(),
                                 m_openPanel,
                                 m_staging->taskEdit(),
                                 m_staging->deadlineBox(),
                                 m_staging->addButton(),
                                 m_staging->closeButton()};
    // Each call places the second widget right after the first, so the pairs must be linked from
    // front to back or a later call could break an earlier link. The supervisor box comes before
    // the order file here, although it is the last row of the form.
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);

    // The callback reports whether the user has entered something. Section, plan date and
    // supervisor do not count, because prepare fills them and they would make an untouched window
    // look edited.
    ListRefresher::install(this, {dm.sections, dm.supervisors, dm.people}, [this] {
        return !m_name->toPlainText().isEmpty() || !m_orderFile->text().isEmpty() || !m_link->text().isEmpty() ||
               m_staging->hasInput();
    });
    connectCommand(m_chooseOrder, &QPushButton::clicked, this, [this] { chooseOrderFile(); });
    connectCommand(m_add, &QPushButton::clicked, this, [this] { addEvent(); });
    connectCommand(m_cancel, &QPushButton::clicked, this, [this] { discard(); });
    connectCommand(m_staging->peopleGrid(), &DataGrid::rowDoubleClicked, this, [this] { m_staging->openPanel(); });
}

// Sets only the fields with a starting value, and empties the staging list so that assignments
// from an earlier use cannot end up in this event. Name, order file and link are left as they are;
// addEvent and discard clear those.
void AddEventWindow::prepare(const QVariant &sectionKey, qint64 supervisorId)
{
    m_section->setKey(sectionKey);
    m_supervisor->setKey(supervisorId);
    m_staging->clear();
    m_plan->setDate(QDate::currentDate());
}

void AddEventWindow::chooseOrderFile()
{
    startInWorkingFolderOnce(*m_openDialog);
    // Cancelling leaves a previously chosen path in place.
    if (m_openDialog->exec() != QDialog::Accepted || m_openDialog->selectedFiles().isEmpty())
        return;
    const QString path = m_openDialog->selectedFiles().constFirst();
    if (!path.isEmpty())
        m_orderFile->setText(path);
}

// Input is cleared only after events::add has returned. If it throws, the rest is skipped, so the
// window stays open with everything the user entered.
void AddEventWindow::addEvent()
{
    // Nothing is checked here: the values go to events::add as they stand in the widgets, the plan
    // date as text and the file path possibly empty. Designated initializers must keep the order
    // in which NewEvent declares its members.
    const events::NewEvent event{.section = m_section->key(),
                                 .name = m_name->toPlainText(),
                                 .plan = m_plan->text(),
                                 .url = m_link->text(),
                                 .supervisor = m_supervisor->key(),
                                 .orderFile = m_orderFile->text()};
    const qint64 id = events::add(m_dm.db(), event, m_staging->newAssignments(), loadProgress(this, event.orderFile));

    m_staging->clear();
    m_orderFile->clear();
    m_link->clear();
    m_name->clear();
    // Only the new row is read; the list keeps its sort, filter and place.
    m_dm.events->refreshRows({id});
    // Closes through accept, not reject, so the user is not asked about discarding what was just
    // stored.
    accept();
}

// The cancel button's way out, which also empties the name, order file and link.
void AddEventWindow::discard()
{
    if (!m_staging->mayDiscard())
        return;
    m_staging->clear();
    m_orderFile->clear();
    m_link->clear();
    m_name->clear();
    // The base version is called directly, since this class's own reject would run mayDiscard a
    // second time.
    QDialog::reject();
}

// QDialog calls this for Escape and for closing the window, so returning early keeps the dialog
// open. Unlike discard, it empties only the staging list; name, order file and link remain if the
// same window is shown again.
void AddEventWindow::reject()
{
    if (!m_staging->mayDiscard())
        return;
    m_staging->clear();
    QDialog::reject();
}

void AddEventWindow::keyPressEvent(QKeyEvent *event)
{
    // Enter on a focused button presses that button: only "Добавить" and the event's own
    // fields store the event.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        auto *button = qobject_cast<QPushButton *>(focusWidget());
        // Without this branch, Enter on m_cancel would reach QDialog, which clicks the default
        // button and would store the event the user meant to cancel. When the focus is not on a
        // push button the cast gives null, and Enter takes that default route to m_add.
        if (button && button != m_add) {
            button->click();
            return;
        }
    }
    QDialog::keyPressEvent(event);
}

} // namespace lantira
