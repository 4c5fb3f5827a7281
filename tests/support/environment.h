#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace lantira::test {

// Keeps an environment variable as it was and puts it back when it goes; given a value, sets it
// meanwhile (a null value unsets it).
class EnvironmentValue final
{
public:
    explicit EnvironmentValue(const char *name) : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name)) { }
    EnvironmentValue(const char *name, const QByteArray &value) : EnvironmentValue(name)
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~EnvironmentValue()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }
    Q_DISABLE_COPY_MOVE(EnvironmentValue)

private:
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

} // namespace lantira::test
