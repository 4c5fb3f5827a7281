#include "projectcardwindow.h"

#include "controlsfont.h"
#include "filedialogs.h"
#include "windowparts.h"

#include "data/command.h"
#include "data/database.h"
#include "data/datamodule.h"
#include "data/dataset.h"
#include "data/dates.h"
#include "data/events.h"
#include "datagrid.h"
#include "datalabel.h"
#include "documenttransfer.h"
#include "gridbehaviour.h"
#include "guard.h"
#include "imagelist.h"
#include "messages.h"
#include "weblabel.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace lantira {

namespace {

const QString GridHint = QStringLiteral("Двойное нажате - скачивание документа");

QLabel *caption(QWidget *parent, const QString &name, const QString &text, bool bold = false)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    if (bold) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    return l;
}

} // namespace

ProjectCardWindow::ProjectCardWindow(DataModule &dm, QWidget *parent)
    : QDialog(parent, ToolWindowFlags)
    , m_dm(dm)
{
    setObjectName(QStringLiteral("Form6"));
    setWindowTitle(QStringLiteral("Карточка проекта"));

    Database &db = dm.db();
    // Documents stay out of the list: a download reads one by the report's key.
    ADOQuery1 = new DataSet(
        db, QStringLiteral("ADOQuery1"),
        QStringLiteral("SELECT otcet.id as id_3, proekti.id as id, users.fio as fio, ispolniteli.opis as opis, "
                       "FORMAT(ispolniteli.dat,'dd.MM.yyyy') as datt, otcet.opis as opis_1, "
                       "FORMAT(otcet.dat,'dd.MM.yyyy') as datt1, S_file_opis.file_opis as file_opis, otcet.ver as ver, "
                       "otcet.good as good, otcet.file_name as file_name, otcet.id_ispoln as id_ispoln, "
                       "otcet.id_users as id_users, ispolniteli.id_users as \"ispolniteli.id_users\"\n"
                       "FROM S_file_opis INNER JOIN (otcet INNER JOIN ((ispolniteli INNER JOIN proekti ON "
                       "ispolniteli.id_proekti = proekti.id) INNER JOIN users ON ispolniteli.id_users = users.id) ON "
                       "otcet.id_ispoln = ispolniteli.id) ON S_file_opis.id = otcet.id_file_opis\n"
                       "Where proekti.id=:p1\n"
                       "order by otcet.id desc"),
        this);
    ADOQuery1->setKeyField(QStringLiteral("id_3"));
    ADOQuery1->open();
    ADOQuery2 =
        new Command(db, QStringLiteral("ADOQuery2"), {QStringLiteral("Update otcet set good=:p1 where id=:p2")}, this);
    // A completion date once stored is never replaced, also when another copy stored it first.
    ADOQuery3 = new Command(db, QStringLiteral("ADOQuery3"),
                            {QStringLiteral("update proekti set dat_isp_fact=:p1 where id=:p2 "
                                            "and (dat_isp_fact is null or dat_isp_fact='')")},
                            this);
    ADOQuery4 = new Command(db, QStringLiteral("ADOQuery4"), {QStringLiteral("delete from otcet where id=:p1")}, this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 5, 5, 5);
    layout->setSpacing(0);
    QWidget *panel = buildEventPanel();
    layout->addWidget(panel);
    buildReportGrid();
    layout->addWidget(m_grid, 1);
    m_statusBar = new QStatusBar(this);
    m_statusBar->setObjectName(QStringLiteral("sStatusBar1"));
    m_statusBar->setAccessibleName(QStringLiteral("Строка состояния"));
    m_statusBar->setFixedHeight(19);
    m_statusBar->setSizeGripEnabled(false);
    layout->addWidget(m_statusBar);

    // Sizes go on every control once all exist: the window's 11 pixels, the event panel's 16,
    // the report titles' 13.
    setControlsFont(this, 11);
    setControlsFont(panel, 16);
    setControlsFont(m_grid->horizontalHeader(), 13);
    // Wide enough for its caption on one line.
    m_doneButton->setFixedSize(std::max(111, m_doneButton->sizeHint().width()), 55);

    m_saveDialog = createFileDialog(this, QStringLiteral("sSaveDialog1"));
    prepareSaveDialog(*m_saveDialog);

    connect(ADOQuery1, &DataSet::currentRowChanged, this, &ProjectCardWindow::updateCommands);
    connect(ADOQuery1, &QAbstractItemModel::modelReset, this, &ProjectCardWindow::updateCommands);
    connect(m_dm.events, &DataSet::currentRowChanged, this, &ProjectCardWindow::updateCommands);
    connect(m_dm.events, &QAbstractItemModel::modelReset, this, &ProjectCardWindow::updateCommands);
    resize(1034 + 10, 598 + 10);
    // No button is the window's default: Enter in the report grid must not start a command.
    for (QPushButton *button : findChildren<QPushButton *>())
        if (button->window() == this)
            button->setAutoDefault(false);
    updateCommands();
}

QWidget *ProjectCardWindow::buildEventPanel()
{
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("sPanel1"));
    panel->setFixedHeight(185);
    DataSet *events = m_dm.events;

    auto *grid = new QGridLayout(panel);
    grid->setContentsMargins(16, 15, 17, 10);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(8);
    grid->addWidget(caption(panel, QStringLiteral("sLabel1"), QStringLiteral("Информация о мероприятии"), true), 0, 0,
                    1, 4);

    grid->addWidget(caption(panel, QStringLiteral("sLabel2"), QStringLiteral("Наименование")), 1, 0, Qt::AlignTop);
    DataLabel *name =
        boundLabel(panel, QStringLiteral("sDBText1"), events, QStringLiteral("name"), QStringLiteral("Наименование"));
    name->setWordWrap(true);
    grid->addWidget(name, 1, 1, 1, 4, Qt::AlignTop);

    grid->addWidget(caption(panel, QStringLiteral("sLabel3"), QStringLiteral("Дата окончания (по плану)")), 2, 0);
    DataLabel *plan = boundLabel(panel, QStringLiteral("sDBText2"), events, QStringLiteral("datt"),
                               QStringLiteral("Дата окончания (по плану)"));
    plan->setMinimumWidth(121);
    grid->addWidget(plan, 2, 1);
    grid->addWidget(caption(panel, QStringLiteral("sLabel6"), QStringLiteral("Дата окончания (по факту)")), 2, 2);
    m_doneDate = boundLabel(panel, QStringLiteral("sDBText3"), events, QStringLiteral("datt1"),
                          QStringLiteral("Дата окончания (по факту)"));
    m_doneDate->setMinimumWidth(121);
    grid->addWidget(m_doneDate, 2, 3);

    grid->addWidget(caption(panel, QStringLiteral("sLabel4"), QStringLiteral("Приказ/распоряжение")), 3, 0);
    auto *order = new QPushButton(panel);
    order->setObjectName(QStringLiteral("sBitBtn4"));
    order->setIcon(ImageList::icon(ImageList::ArrowRight));
    order->setIconSize(QSize(20, 20));
    order->setFixedSize(75, 25);
    order->setStatusTip(QStringLiteral("Скачать документ"));
    order->setAccessibleName(QStringLiteral("Скачать приказ/распоряжение"));
    grid->addWidget(order, 3, 1, Qt::AlignLeft);
    grid->addWidget(caption(panel, QStringLiteral("sLabel5"), QStringLiteral("Ссылка в Интернет")), 3, 2);
    m_link = new WebLabel(panel);
    m_link->setObjectName(QStringLiteral("sWebLabel1"));
    m_link->setAccessibleName(QStringLiteral("Ссылка в Интернет"));
    grid->addWidget(m_link, 3, 3, 1, 2);

    m_doneButton = new QPushButton(QStringLiteral("Мероприятие выполнено"), panel);
    m_doneButton->setObjectName(QStringLiteral("sBitBtn1"));
    m_doneButton->setAccessibleName(QStringLiteral("Мероприятие выполнено"));
    grid->addWidget(m_doneButton, 0, 5, 2, 1, Qt::AlignRight | Qt::AlignTop);
    grid->setColumnStretch(4, 1);

    for (QLabel *l : panel->findChildren<QLabel *>())
        if (l->accessibleName().isEmpty())
            l->setAccessibleName(l->text());

    connectCommand(order, &QPushButton::clicked, this, [this] { downloadOrder(); });
    connectCommand(m_doneButton, &QPushButton::clicked, this, [this] { markEventDone(); });
    return panel;
}

void ProjectCardWindow::buildReportGrid()
{
    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("sDBGrid1"));
    m_grid->setAccessibleName(QStringLiteral("Отчеты по мероприятию"));
    m_grid->setStatusTip(GridHint);
    m_grid->setDataSet(ADOQuery1);
    m_grid->setColumns({
        {QStringLiteral("fio"), QStringLiteral("ФИО исполнителя"), 165, Qt::AlignLeft | Qt::AlignVCenter},
        {QStringLiteral("opis"), QStringLiteral("Задание"), 152, Qt::AlignLeft | Qt::AlignVCenter},
        {QStringLiteral("datt"), QStringLiteral("Срок исполнения"), 123, Qt::AlignCenter},
        {QStringLiteral("opis_1"), QStringLiteral("Отчет о выполнении"), 172, Qt::AlignLeft | Qt::AlignVCenter},
        {QStringLiteral("datt1"), QStringLiteral("Дата исполнения"), 125, Qt::AlignCenter},
        {QStringLiteral("file_opis"), QStringLiteral("Тип отчета"), 183, Qt::AlignLeft | Qt::AlignVCenter},
        {QStringLiteral("ver"), QStringLiteral("№ отчета"), 71, Qt::AlignCenter},
        {QStringLiteral("good"), QString(), 64, Qt::AlignLeft | Qt::AlignVCenter, false},
    });
    QFont titleFont = m_grid->horizontalHeader()->font();
    titleFont.setBold(true);
    m_grid->horizontalHeader()->setFont(titleFont);
    QPalette white = m_grid->palette();
    white.setColor(QPalette::Base, Qt::white);
    m_grid->setPalette(white);
    m_grid->setTitleSort(true);
    m_grid->setRowColor([this](int row) { return reportStatusColor(ADOQuery1->value(row, QStringLiteral("good"))); });
    connectCommand(m_grid, &DataGrid::rowDoubleClicked, this, [this] { downloadReport(); });

    m_popup = new QMenu(this);
    m_popup->setObjectName(QStringLiteral("PopupMenu1"));
    QAction *accept = m_popup->addAction(QStringLiteral("Принято"));
    accept->setObjectName(QStringLiteral("N1"));
    QAction *reject = m_popup->addAction(QStringLiteral("Отказано"));
    reject->setObjectName(QStringLiteral("N2"));
    m_popup->addSeparator()->setObjectName(QStringLiteral("N3"));
    m_deleteAction = m_popup->addAction(QStringLiteral("Удалить"));
    m_deleteAction->setObjectName(QStringLiteral("E1"));
    connectCommand(accept, &QAction::triggered, this, [this] { setStatus(Accepted); });
    connectCommand(reject, &QAction::triggered, this, [this] { setStatus(Rejected); });
    connectCommand(m_deleteAction, &QAction::triggered, this, [this] { deleteReport(); });
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_grid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { m_popup->popup(m_grid->viewport()->mapToGlobal(pos)); });
}

void ProjectCardWindow::openForEvent(const QVariant &eventId, const QString &url)
{
    m_eventId = eventId;
    ADOQuery1->close();
    ADOQuery1->setParam(QStringLiteral("p1"), eventId);
    ADOQuery1->open();
    m_link->setLink(url);
    m_statusBar->clearMessage();
    updateCommands();
}

// What the card shows decides, so the refusal matches what the supervisor sees.
bool ProjectCardWindow::eventDone() const
{
    return !m_doneDate->text().isEmpty();
}

void ProjectCardWindow::updateCommands()
{
    m_deleteAction->setEnabled(ADOQuery1->currentRow() >= 0);
    m_doneButton->setEnabled(!m_eventId.isNull() && m_dm.events->currentRow() >= 0 && !eventDone());
}

void ProjectCardWindow::setStatus(int status)
{
    if (eventDone()) {
        Messages::info(this, events::DoneRefusal);
        return;
    }
    if (ADOQuery1->currentRow() < 0)
        return;
    bool doneElsewhere = false;
    {
        Database &db = m_dm.db();
        Transaction tx(db);
        // Another copy may have marked the event done since the card showed it.
        doneElsewhere = events::isDone(db, m_eventId);
        if (!doneElsewhere) {
            ADOQuery2->setParam(QStringLiteral("p1"), status);
            ADOQuery2->setParam(QStringLiteral("p2"), ADOQuery1->field(QStringLiteral("id_3")));
            ADOQuery2->execute();
            tx.commit();
        }
    }
    if (doneElsewhere) {
        m_dm.events->refresh();
        Messages::info(this, events::DoneRefusal);
        return;
    }
    ADOQuery1->refresh();
}

void ProjectCardWindow::deleteReport()
{
    const QVariant good = ADOQuery1->field(QStringLiteral("good"));
    if (ADOQuery1->currentRow() < 0 || good.isNull() || good.toInt() != Rejected) {
        Messages::info(this, QStringLiteral("Нельзя удалять отчет в статусе не проверен или новый."));
        return;
    }
    if (!Messages::question(this, QStringLiteral("Вы уверены, что хотите удалить?")))
        return;
    const QVariant report = ADOQuery1->field(QStringLiteral("id_3"));
    bool judgedElsewhere = false;
    {
        Database &db = m_dm.db();
        Transaction tx(db);
        // Another copy may have judged the report again since the card read it.
        const QVariant now =
            db.scalar(QStringLiteral("SELECT good FROM otcet WHERE id=:p1"), {{QStringLiteral("p1"), report}});
        judgedElsewhere = now.isValid() && (now.isNull() || now.toInt() != Rejected);
        if (!judgedElsewhere) {
            ADOQuery4->setParam(QStringLiteral("p1"), report);
            ADOQuery4->execute();
            tx.commit();
        }
    }
    if (judgedElsewhere) {
        ADOQuery1->refresh();
        Messages::info(this, QStringLiteral("Нельзя удалять отчет в статусе не проверен или новый."));
        return;
    }
    ADOQuery1->requery();
}

void ProjectCardWindow::markEventDone()
{
    if (m_eventId.isNull() || eventDone())
        return;
    if (!Messages::question(this, QStringLiteral("Отметить мероприятие как выполненное? После этого изменения по нему "
                                                 "будут запрещены.")))
        return;
    ADOQuery3->setParam(QStringLiteral("p1"), dates::todayText());
    ADOQuery3->setParam(QStringLiteral("p2"), m_eventId);
    ADOQuery3->execute();
    m_dm.events->refresh();
    updateCommands();
}

void ProjectCardWindow::downloadOrder()
{
    saveDocumentAs(this, m_dm.db(),
                   {m_dm.events, DocumentSlot::EventOrder, QStringLiteral("id"), QStringLiteral("prikaz_file")},
                   *m_saveDialog);
}

void ProjectCardWindow::downloadReport()
{
    saveDocumentAs(this, m_dm.db(),
                   {ADOQuery1, DocumentSlot::ReportFile, QStringLiteral("id_3"), QStringLiteral("file_name")},
                   *m_saveDialog);
}

bool ProjectCardWindow::event(QEvent *event)
{
    if (event->type() == QEvent::StatusTip) {
        m_statusBar->showMessage(static_cast<QStatusTipEvent *>(event)->tip());
        return true;
    }
    return QDialog::event(event);
}

} // namespace lantira
