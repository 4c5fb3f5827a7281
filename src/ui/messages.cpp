/*
 * Shows messages as modal Qt boxes or hands them to a replacement callback. Each box function
 * first tests the one shared responder; if it is set, the message goes to it as a Shown and no
 * widget is made. Otherwise a QMessageBox is built on the stack, and exec() holds the caller until
 * it closes.
 */
#include "messages.h"

#include <QApplication>
#include <QMessageBox>

namespace lantira::Messages {

namespace {

// Built on first use, so it exists whenever a setter or box function asks; an empty function tests
// false.
Responder &responder()
{
    static Responder r;
    return r;
}

} // namespace

QString title()
{
    const QString name = QApplication::applicationDisplayName();
    return name.isEmpty() ? QStringLiteral("Лантира") : name;
}

void setResponder(Responder r) { responder() = std::move(r); }

void clearResponder() { responder() = nullptr; }

void info(QWidget *parent, const QString &text, const QString &informative)
{
    if (responder()) {
        // The returned answer is dropped; only question() uses it.
        responder()({Kind::Information, title(), text, QString(), informative});
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, title(), text, QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("MessageBox"));
    box.setInformativeText(informative);
    box.exec();
}

bool question(QWidget *parent, const QString &text, const QString &informative)
{
    if (responder())
        return responder()({Kind::Question, title(), text, QString(), informative});
    QMessageBox box(QMessageBox::Information, title(), text, QMessageBox::Yes | QMessageBox::No, parent);
    box.setObjectName(QStringLiteral("QuestionBox"));
    box.setInformativeText(informative);
    // Enter then answers No, so a stray key press does not confirm.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void error(QWidget *parent, const QString &text, const QString &detail)
{
    if (responder()) {
        responder()({Kind::Error, title(), text, detail});
        return;
    }
    QMessageBox box(QMessageBox::Critical, title(), text, QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("ErrorBox"));
    box.setDetailedText(detail);
    box.exec();
}

void startupError(const QString &text, const QString &detail)
{
    if (responder()) {
        responder()({Kind::StartupError, QStringLiteral("Application Error"), text, detail});
        return;
    }
    // Without a parent the box is a top-level window.
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Application Error"), text, QMessageBox::Ok);
    box.setObjectName(QStringLiteral("StartupErrorBox"));
    box.setDetailedText(detail);
    box.exec();
}

} // namespace lantira::Messages
