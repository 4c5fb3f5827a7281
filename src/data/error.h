#pragma once

#include <QString>
#include <stdexcept>

namespace lantira {

// A database or file failure, carrying a message the user can read and, apart from it, the
// engine's or the system's own words for the details of the message box.
class Error : public std::runtime_error
{
public:
    explicit Error(const QString &message, const QString &detail = QString())
        : std::runtime_error(message.toStdString()), m_message(message), m_detail(detail)
    {
    }
    QString message() const { return m_message; }
    QString detail() const { return m_detail; }

private:
    QString m_message;
    QString m_detail;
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

// The database was made by an earlier version of the program and has to be upgraded first.
class OutdatedSchema : public Error
{
public:
    using Error::Error;
};

} // namespace lantira
