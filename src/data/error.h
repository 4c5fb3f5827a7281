#pragma once

#include <QString>
#include <stdexcept>

namespace lantira {

// A database or file failure, carrying a message the user can read.
class Error : public std::runtime_error
{
public:
    explicit Error(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    QString message() const { return m_message; }

private:
    QString m_message;
};

// The user cancelled a long transfer; whatever it started has been undone.
class Cancelled : public Error
{
public:
    Cancelled() : Error(QStringLiteral("Операция отменена.")) {}
};

// A rule of the program forbids the command; nothing was written. Shown as a plain message,
// not as an error.
class Refused : public Error
{
public:
    using Error::Error;
};

} // namespace lantira
