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

    LookupComboBox *nameList() const { return m_names; }
    QLineEdit *passwordBox() const { return m_password; }
    QPushButton *loginButton() const { return m_login; }
    QPushButton *leaveButton() const { return m_leave; }

protected:
    bool event(QEvent *event) override;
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
};

} // namespace lantira
