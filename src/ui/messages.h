#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace lantira {

// Every message box of the program goes through here, so tests can see and answer them.
namespace Messages {

enum class Kind { Information, Question, Error, StartupError };

struct Shown
{
    Kind kind;
    QString caption;
    QString text;
    QString detail = QString(); // the engine's or the system's own words, behind the box's details button
    QString informative = QString(); // what the message concerns, under it
};

// Asked before a form's typed input is thrown away (Escape, the close box, "Отменить").
inline const QString DiscardInputQuestion = QStringLiteral("Отменить изменения? Введённые данные будут потеряны.");

// The application title that captions message boxes.
QString title();

// A plain box with one OK button and no icon; `informative`, when given, is shown under the text.
void info(QWidget *parent, const QString &text, const QString &informative = QString());
// A box with the information icon and Yes/No; true only for Yes. `informative`, when given, is
// shown under the question.
bool question(QWidget *parent, const QString &text, const QString &informative = QString());
// A failure during the run, captioned with the application title; `detail`, when given, is
// shown behind the box's details button.
void error(QWidget *parent, const QString &text, const QString &detail = QString());
// A failure during start-up, captioned "Application Error".
void startupError(const QString &text, const QString &detail = QString());

// Tests replace the boxes: the responder sees each message and answers questions.
using Responder = std::function<bool(const Shown &)>;
void setResponder(Responder responder);
void clearResponder();

} // namespace Messages
} // namespace lantira
