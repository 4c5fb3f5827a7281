/*
 * Asks for a name and a password and closes with the result. Each press of the login button is one
 * complete try: checkPassword() hands the chosen key and the typed text to the data module, then
 * accepts the dialog on success and rejects it otherwise, so the window does not stay open for a
 * second attempt. m_passwordAccepted keeps the outcome. The rest of the code serves the skin menu,
 * which opens from the button, the keyboard or a right click, and the handling of focus and
 * Escape.
 */
#include "loginwindow.h"

#include "data/datamodule.h"
#include "data/people.h"
#include "controlsfont.h"
#include "guard.h"
#include "lookupcombobox.h"
#include "messages.h"
#include "skins.h"
#include "uiresources.h"
#include "windowparts.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace lantira {

LoginWindow::LoginWindow(DataModule &dm, QWidget *parent)
    : QDialog(parent, ToolWindowFlags), m_dm(dm)
{
    // Comes before the banner, which is loaded from a resource path.
    ensureResources();
    setObjectName(objectNames::login::Window);
    setWindowTitle(QStringLiteral("...::: Лантира :::..."));
    QFont f = font();
    f.setPixelSize(scaledPixels(13));
    setFont(f);

    auto *banner = new QLabel(this);
    banner->setObjectName(objectNames::login::Banner);
    banner->setAlignment(Qt::AlignCenter);
    banner->setFixedHeight(201);
    const QPixmap picture(QStringLiteral(":/banner.png"));
    // Without the picture the banner stays empty but keeps its fixed height, so the fields below
    // do not move.
    if (!picture.isNull())
        banner->setPixmap(picture.scaled(363, 201, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    banner->setAccessibleName(QStringLiteral("Заставка программы «Лантира»"));

    // The button is a child of the banner and is placed by move(), not by a layout. Its left edge
    // is at 363 - 30 = 333, which fits only while the window keeps its width of 363.
    m_skinButton = new QToolButton(banner);
    m_skinButton->setObjectName(QStringLiteral("SkinMenuButton"));
    m_skinButton->setText(QStringLiteral("☰"));
    m_skinButton->setToolTip(QStringLiteral("Доступные скины"));
    m_skinButton->setAccessibleName(QStringLiteral("Доступные скины"));
    m_skinButton->setPopupMode(QToolButton::InstantPopup);
    m_skinButton->setMenu(Skins::createMenu(this));
    m_skinButton->setAutoRaise(true);
    m_skinButton->move(363 - 30, 4);
    // Reached by Tab, and by Shift+F10 or the menu key from anywhere in the window.
    m_skinButton->setFocusPolicy(Qt::StrongFocus);
    auto *skinKeys = new QAction(this);
    skinKeys->setObjectName(QStringLiteral("OpenSkinMenu"));
    skinKeys->setShortcuts({QKeySequence(Qt::SHIFT | Qt::Key_F10), QKeySequence(Qt::Key_Menu)});
    skinKeys->setShortcutContext(Qt::WindowShortcut);
    // The action appears in no menu; adding it to the window is what makes its shortcuts work.
    addAction(skinKeys);
    connect(skinKeys, &QAction::triggered, this, &LoginWindow::openSkinMenu);

    auto *nameLabel = new QLabel(QStringLiteral("Выберите свои ФИО"), this);
    nameLabel->setObjectName(objectNames::login::NameLabel);
    m_names = new LookupComboBox(this);
    m_names->setObjectName(objectNames::login::NameList);
    m_names->bind(dm.people);
    m_names->setFixedHeight(24);
    nameComboBox(m_names, QStringLiteral("Выберите свои ФИО"));
    nameLabel->setBuddy(m_names);
    // The name list stays white under a skin that colours such boxes otherwise.
    QPalette white = m_names->palette();
    white.setColor(QPalette::Base, Qt::white);
    white.setColor(QPalette::Button, Qt::white);
    m_names->setPalette(white);

    auto *passwordLabel = new QLabel(QStringLiteral("Введите пароль"), this);
    passwordLabel->setObjectName(objectNames::login::PasswordLabel);
    m_password = new QLineEdit(this);
    m_password->setObjectName(objectNames::login::PasswordBox);
    // Every typed character shows as "*": the program's style answers so under every skin.
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setFixedHeight(24);
    m_password->setAccessibleName(QStringLiteral("Введите пароль"));
    passwordLabel->setBuddy(m_password);

    m_login = new QPushButton(QStringLiteral("Войти"), this);
    m_login->setObjectName(objectNames::login::LoginButton);
    // Enter in the password box presses this button.
    m_login->setDefault(true);
    m_login->setAutoDefault(true);
    m_login->setFixedSize(137, 25);
    m_leave = new QPushButton(QStringLiteral("Выйти"), this);
    m_leave->setObjectName(objectNames::login::LeaveButton);
    // A focused button with auto-default on would take over the default role from the login
    // button.
    m_leave->setAutoDefault(false);
    m_leave->setFixedSize(75, 25);

    auto *fields = new QVBoxLayout;
    fields->setContentsMargins(8, 8, 8, 8);
    fields->setSpacing(4);
    fields->addWidget(nameLabel);
    fields->addWidget(m_names);
    fields->addSpacing(4);
    fields->addWidget(passwordLabel);
    fields->addWidget(m_password);
    fields->addSpacing(8);
    auto *buttons = new QHBoxLayout;
    // The stretches share the free width in the ratio 104 to 31. The window's 363 less 16 for
    // margins and 137 + 75 for the buttons leaves 135, which is also the sum of the two factors.
    buttons->addStretch(104);
    buttons->addWidget(m_login);
    buttons->addStretch(31);
    buttons->addWidget(m_leave);
    fields->addLayout(buttons);
    fields->addStretch();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(banner);
    layout->addLayout(fields);
    // The width is the same 363 that the banner picture and the skin button's place are worked out
    // from; change them together.
    fitToScreen(this, QSize(363, 359), WindowSizing::Fixed);

    // Top to bottom, left to right, as the window shows them: the skin button on the banner first.
    setTabOrder(m_skinButton, m_names);
    setTabOrder(m_names, m_password);
    setTabOrder(m_password, m_login);
    setTabOrder(m_login, m_leave);

    // The menu key in a box opens the skin menu, not the box's own menu.
    m_names->installEventFilter(this);
    m_password->installEventFilter(this);

    connectCommand(m_login, &QPushButton::clicked, this, [this] { checkPassword(); });
    connectCommand(m_leave, &QPushButton::clicked, this, [this] { leave(); });
}

// Read from the list at the time of the call, so it follows the current choice and is not a copy
// made at sign-in.
QVariant LoginWindow::chosenKey() const { return m_names->key(); }

bool LoginWindow::event(QEvent *e)
{
    // This happens at each activation, not just the first: coming back from another program also
    // puts the focus on the name list.
    if (e->type() == QEvent::WindowActivate)
        m_names->setFocus(Qt::ActiveWindowFocusReason);
    return QDialog::event(e);
}

void LoginWindow::openSkinMenu()
{
    QMenu *menu = m_skinButton->menu();
    // popup() returns at once, unlike exec(), so the active item can be set on the open menu right
    // after.
    menu->popup(m_skinButton->mapToGlobal(QPoint(0, m_skinButton->height())));
    // From the keyboard the menu starts on the skin in use.
    for (QAction *a : menu->actions())
        if (a->isChecked())
            menu->setActiveAction(a);
}

bool LoginWindow::eventFilter(QObject *watched, QEvent *e)
{
    // Watches the name list and the password box. A right click there passes through and opens the
    // box's own menu; returning true for the keyboard keeps that menu from opening as well.
    if (e->type() == QEvent::ContextMenu
        && static_cast<QContextMenuEvent *>(e)->reason() == QContextMenuEvent::Keyboard) {
        openSkinMenu();
        return true;
    }
    return QDialog::eventFilter(watched, e);
}

void LoginWindow::contextMenuEvent(QContextMenuEvent *e)
{
    if (e->reason() == QContextMenuEvent::Keyboard) {
        openSkinMenu();
        return;
    }
    // A right click elsewhere gets a temporary menu at the pointer, with the skins as a submenu.
    // exec() waits until it closes, so the local object lives long enough.
    QMenu menu(this);
    menu.addMenu(Skins::createMenu(&menu));
    menu.exec(e->globalPos());
}

void LoginWindow::keyPressEvent(QKeyEvent *e)
{
    // Nothing in this window has a cancel role: Escape only closes an open name list.
    if (e->key() == Qt::Key_Escape) {
        // QDialog would reject the window on Escape, so the key must not reach the base class.
        // Other keys do, Enter among them.
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

void LoginWindow::checkPassword()
{
    const QString typed = m_password->text();
    bool ok = false;
    // Starts as true and is cleared only once signIn() has returned. An exception caught by
    // runGuarded() skips that line, which tells "no answer" apart from "wrong password", where ok
    // is false but failed is false too.
    bool failed = true;
    // A server that cannot be reached is told by its own box; the run ends as after a wrong password.
    runGuarded(this, [&] {
        ok = m_dm.signIn(chosenKey(), typed);
        failed = false;
    });
    // Stored before any message box or closing, so the outcome is already set when the dialog
    // finishes.
    m_passwordAccepted = ok;
    // runGuarded() has shown the error, so no text about a wrong password follows.
    if (failed) {
        m_password->clear();
        reject();
        return;
    }
    Messages::info(this, ok ? WelcomeText : WrongPasswordText);
    // The typed password is cleared on this path as on the failed one, before the window closes.
    m_password->clear();
    if (ok)
        accept();
    else
        reject();
}

void LoginWindow::leave()
{
    // Leaving also drops an acceptance kept from an earlier run of the same window.
    m_passwordAccepted = false;
    reject();
}

} // namespace lantira
