#include "mainwindow.h"

#include "addeventwindow.h"
#include "app/loginstate.h"
#include "data/datamodule.h"
#include "datagrid.h"
#include "guard.h"
#include "imagelist.h"
#include "lookuplistbox.h"
#include "messages.h"
#include "projectcardwindow.h"
#include "projecttaskswindow.h"
#include "sectionswindow.h"
#include "yourtaskswindow.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QResizeEvent>
#include <QSplitter>
#include <QStatusBar>
#include <QVBoxLayout>

namespace lantira {

namespace {

QPushButton *toolButton(QWidget *parent, const QString &name, const QString &caption, int picture, int width)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    if (picture >= 0) {
        b->setIcon(ImageList::icon(picture));
        b->setIconSize(QSize(32, 32));
    }
    b->setFixedSize(width, 51);
    b->setAccessibleName(caption);
    return b;
}

} // namespace

MainWindow::MainWindow(DataModule &dm, QWidget *parent) : QMainWindow(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Модуль \"Лантира\""));
    QFont f = font();
    f.setPixelSize(16);
    setFont(f);
    setMinimumSize(1014, 730);

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(5, 5, 5, 5);
    layout->setSpacing(4);
    auto *toolbar = new QWidget(central);
    toolbar->setObjectName(QStringLiteral("sPanel2"));
    toolbar->setFixedHeight(65);
    buildToolbar(toolbar);
    layout->addWidget(toolbar);
    m_workArea = new QWidget(central);
    m_workArea->setObjectName(QStringLiteral("sPanel1"));
    buildWorkArea();
    layout->addWidget(m_workArea, 1);
    setCentralWidget(central);

    auto *status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("sStatusBar1"));
    status->setFixedHeight(19);
    status->setSizeGripEnabled(false);
    m_hint = new QLabel(status);
    m_hint->setFixedWidth(800);
    status->addWidget(m_hint);
    auto *second = new QLabel(status);
    second->setFixedWidth(100);
    status->addWidget(second);
    auto *third = new QLabel(status);
    third->setFixedWidth(50);
    status->addWidget(third);
    setStatusBar(status);
    connect(status, &QStatusBar::messageChanged, m_hint, [this](const QString &text) { m_hint->setText(text); });

    buildMenus();
    resize(1254, 720 + menuBar()->sizeHint().height() + 19);
    updateCommands();
}

void MainWindow::buildToolbar(QWidget *toolbar)
{
    auto *row = new QHBoxLayout(toolbar);
    row->setContentsMargins(4, 7, 4, 7);
    row->setSpacing(4);
    m_addButton = toolButton(toolbar, QStringLiteral("sBitBtn1"), QStringLiteral("Добавить мероприятие"), ImageList::Add, 153);
    m_editButton = toolButton(toolbar, QStringLiteral("sBitBtn3"), QStringLiteral("Редактировать мероприятие"), ImageList::Edit, 162);
    m_editButton->hide();
    m_deleteButton = toolButton(toolbar, QStringLiteral("sBitBtn2"), QStringLiteral("Удалить мероприятие"), ImageList::Delete, 151);
    m_tasksButton = toolButton(toolbar, QStringLiteral("sBitBtn8"), QStringLiteral("Исполнитель"), -1, 145);
    for (QPushButton *b : {m_addButton, m_editButton, m_deleteButton, m_tasksButton}) {
        QFont small = b->font();
        small.setPixelSize(13);
        b->setFont(small);
        row->addWidget(b);
    }
    row->addStretch();
    connectCommand(m_addButton, &QPushButton::clicked, this, [this] { addEvent(); });
    connectCommand(m_deleteButton, &QPushButton::clicked, this, [this] { deleteEvent(); });
    connectCommand(m_tasksButton, &QPushButton::clicked, this, [this] { openYourTasks(); });
}

void MainWindow::buildWorkArea()
{
    auto *layout = new QHBoxLayout(m_workArea);
    layout->setContentsMargins(0, 0, 0, 0);
    m_splitter = new QSplitter(Qt::Horizontal, m_workArea);
    m_splitter->setObjectName(QStringLiteral("sSplitter1"));
    m_splitter->setChildrenCollapsible(false);

    m_sections = new LookupListBox(m_splitter);
    m_sections->setObjectName(QStringLiteral("sDBLookupListBox1"));
    m_sections->setAccessibleName(QStringLiteral("Разделы"));
    m_sections->bind(m_dm.DBRazdel, QStringLiteral("tip_name"));
    m_sections->setMinimumWidth(280);
    m_sections->setMaximumWidth(600);
    QPalette white = m_sections->palette();
    white.setColor(QPalette::Base, Qt::white);
    m_sections->setPalette(white);
    connectCommand(m_sections, &LookupListBox::keyClicked, this, [this](const QVariant &key) { filterBySection(key); });

    m_grid = new DataGrid(m_splitter);
    m_grid->setObjectName(QStringLiteral("sDBGrid1"));
    m_grid->setAccessibleName(QStringLiteral("Мероприятия"));
    m_grid->setProperty("tag", 1006);
    m_grid->setDataSet(m_dm.DBProekti);
    m_grid->setColumns({
        {QStringLiteral("name"), QStringLiteral("Наименование"), 277, Qt::AlignLeft | Qt::AlignVCenter},
        {QStringLiteral("datt"), QStringLiteral("Дата исполнения по плану"), 190, Qt::AlignCenter},
        {QStringLiteral("datt1"), QStringLiteral("Дата исполнения по факту"), 194, Qt::AlignCenter},
        {QStringLiteral("fio"), QStringLiteral("Курирующий проректор"), 247, Qt::AlignLeft | Qt::AlignVCenter},
    });
    QFont titleFont = m_grid->horizontalHeader()->font();
    titleFont.setPixelSize(13);
    titleFont.setBold(true);
    m_grid->horizontalHeader()->setFont(titleFont);
    m_grid->setTitleSort(true);
    m_grid->setWrapRows(true);
    m_grid->setRowColor([this](int row) {
        const QVariant done = m_dm.DBProekti->value(row, QStringLiteral("datt1"));
        return !done.isNull() && !done.toString().isEmpty() ? QColor(0, 255, 0) : QColor(255, 255, 255);
    });
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connectCommand(m_grid, &DataGrid::rowDoubleClicked, this, [this] { openProjectCard(); });
    connect(m_dm.DBProekti, &DataSet::currentRowChanged, this, &MainWindow::updateCommands);

    m_splitter->addWidget(m_sections);
    m_splitter->addWidget(m_grid);
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({280, 1254 - 280});
    connect(m_splitter, &QSplitter::splitterMoved, this, [this] {
        const int w = firstColumnOnSplitter(m_grid->width(), m_grid->columnWidth(1), m_grid->columnWidth(2));
        m_grid->setColumnWidth(0, w);
    });
    layout->addWidget(m_splitter);

    m_popup = new QMenu(this);
    m_popup->setObjectName(QStringLiteral("PopupMenu1"));
    QAction *n10 = m_popup->addAction(QStringLiteral("Посмотреть выполненные задачи по проекту"));
    n10->setObjectName(QStringLiteral("N10"));
    QAction *n11 = m_popup->addAction(QStringLiteral("Посмотреть/добавить задачи по проекту"));
    n11->setObjectName(QStringLiteral("N11"));
    m_popup->addSeparator()->setObjectName(QStringLiteral("N12"));
    connectCommand(n10, &QAction::triggered, this, [this] { openProjectCard(); });
    connectCommand(n11, &QAction::triggered, this, [this] { openProjectTasks(); });
    connect(m_grid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { m_popup->popup(m_grid->viewport()->mapToGlobal(pos)); });
}

void MainWindow::buildMenus()
{
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    QMenu *file = bar->addMenu(QStringLiteral("Файл"));
    file->setObjectName(QStringLiteral("N7"));
    QAction *exit = file->addAction(QStringLiteral("&Выход"));
    exit->setObjectName(QStringLiteral("N8"));
    connect(exit, &QAction::triggered, this, &QWidget::close);

    QMenu *refs = bar->addMenu(QStringLiteral("&Справочники"));
    refs->setObjectName(QStringLiteral("N1"));
    QAction *sections = refs->addAction(QStringLiteral("Разделы"));
    sections->setObjectName(QStringLiteral("N4"));
    connectCommand(sections, &QAction::triggered, this, [this] { showSections(); });

    QMenu *help = bar->addMenu(QStringLiteral("Помощь"));
    help->setObjectName(QStringLiteral("N2"));
    QAction *about = help->addAction(QStringLiteral("О программе"));
    about->setObjectName(QStringLiteral("N3"));
    connectCommand(about, &QAction::triggered, this, [this] { showAbout(); });
}

void MainWindow::applyLayout(bool supervisor)
{
    m_supervisor = supervisor;
    m_workArea->setVisible(supervisor);
    m_addButton->setEnabled(supervisor);
    if (!supervisor)
        m_editButton->setEnabled(false);
    updateCommands();
}

void MainWindow::updateCommands()
{
    m_deleteButton->setEnabled(m_supervisor && m_dm.DBProekti->currentRow() >= 0);
}

int MainWindow::firstColumnOnResize(int gridWidth, int col1, int col2, int col3)
{
    return std::max(0, gridWidth - col1 - col2 - col3 - 35);
}

int MainWindow::firstColumnOnSplitter(int gridWidth, int col1, int col2) { return std::max(0, gridWidth - col1 - col2 - 50); }

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    // The grid gets its new size from the layout; apply the rule once it has it.
    QMetaObject::invokeMethod(this, [this] {
        m_grid->setColumnWidth(0, firstColumnOnResize(m_grid->width(), m_grid->columnWidth(1), m_grid->columnWidth(2),
                                                      m_grid->columnWidth(3)));
    }, Qt::QueuedConnection);
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event) { return QMainWindow::eventFilter(watched, event); }

QString MainWindow::currentUrlText() const
{
    const QVariant url = m_dm.DBProekti->field(QStringLiteral("url"));
    return url.isNull() ? QString() : url.toString();
}

void MainWindow::filterBySection(const QVariant &sectionKey)
{
    DataSet *events = m_dm.DBProekti;
    events->setFiltered(false);
    events->setFilter(QStringLiteral("[id_tip]=%1").arg(sectionKey.toLongLong()));
    events->setFiltered(true);
}

void MainWindow::addEvent()
{
    m_windows.form4->prepare(m_sections->selectedKey(), CurrentUserId);
    m_windows.form4->exec();
}

void MainWindow::deleteEvent()
{
    if (m_dm.DBProekti->currentRow() < 0)
        return;
    if (!Messages::question(this, QStringLiteral("Вы уверены, что хотите удалить мероприятие?")))
        return;
    m_dm.DBProektiDel->setParam(QStringLiteral("p1"), m_dm.DBProekti->field(QStringLiteral("id")));
    m_dm.DBProektiDel->execute();
    m_dm.DBProekti->requery();
}

void MainWindow::openProjectCard()
{
    if (m_dm.DBProekti->currentRow() < 0)
        return;
    m_windows.form6->openForEvent(m_dm.DBProekti->field(QStringLiteral("id")), currentUrlText());
    m_windows.form6->exec();
}

void MainWindow::openProjectTasks()
{
    if (m_dm.DBProekti->currentRow() < 0)
        return;
    m_windows.form8->openForEvent(m_dm.DBProekti->field(QStringLiteral("id")), currentUrlText());
    m_windows.form8->exec();
}

void MainWindow::openYourTasks()
{
    DataSet *tasks = m_dm.DBPrIsp;
    tasks->close();
    tasks->setParam(QStringLiteral("p1"), CurrentUserId);
    tasks->open();
    m_windows.form7->exec();
}

void MainWindow::showSections() { m_windows.form5->exec(); }

void MainWindow::showAbout()
{
    QMessageBox box(this);
    box.setObjectName(QStringLiteral("AboutBox"));
    box.setWindowTitle(QStringLiteral("О программе"));
    box.setIconPixmap(QApplication::windowIcon().pixmap(64, 64));
    box.setText(QStringLiteral("Модуль \"Лантира\" v.1.3"));
    box.setInformativeText(QStringLiteral("Планирование мероприятий, задачи исполнителям и отчёты о выполнении.\n"));
    box.exec();
}

} // namespace lantira
