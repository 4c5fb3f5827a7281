#pragma once

#include <QDialog>
#include <QVariant>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace lantira {

class DataModule;
class LookupComboBox;

// The described object names of Form2's controls: the window sets them, tests find the controls by them.
namespace objectNames::login {
inline constexpr QLatin1String Window{"Form2"};
inline constexpr QLatin1String Banner{"sImage1"};
inline constexpr QLatin1String NameLabel{"sLabel1"};
inline constexpr QLatin1String NameList{"sDBLookupComboBox1"};
inline constexpr QLatin1String PasswordLabel{"sLabel2"};
inline constexpr QLatin1String PasswordBox{"sEdit1"};
inline constexpr QLatin1String LoginButton{"sBitBtn1"};
inline constexpr QLatin1String LeaveButton{"sBitBtn2"};
} // namespace objectNames::login

// The two answers to "Войти".
inline const QString WelcomeText = QStringLiteral("Добро пожаловать в систему!");
inline const QString WrongPasswordText = QStringLiteral("Вы ввели неправильный пароль!");

// Form2: choose your name, type your password. One try per run.
class LoginWindow final : public QDialog
{
    Q_OBJECT

public:
    explicit LoginWindow(DataModule &dm, QWidget *parent = nullptr);

    // The key of the chosen name; null when none is chosen.
    QVariant chosenKey() const;
    // Whether "Войти" found the typed password right; false after "Выйти" or closing the window.
    bool passwordAccepted() const { return m_passwordAccepted; }

    LookupComboBox *nameList() const { return m_names; }
    QLineEdit *passwordBox() const { return m_password; }
    QPushButton *loginButton() const { return m_login; }
    QPushButton *leaveButton() const { return m_leave; }
    QToolButton *skinButton() const { return m_skinButton; }

    // The skin menu under the ☰ button, as Shift+F10 and the menu key open it.
    void openSkinMenu();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void checkPassword();
    void leave();

    DataModule &m_dm;
    LookupComboBox *m_names = nullptr;
    QLineEdit *m_password = nullptr;
    QPushButton *m_login = nullptr;
    QPushButton *m_leave = nullptr;
    QToolButton *m_skinButton = nullptr;
    bool m_passwordAccepted = false;
};

} // namespace lantira
