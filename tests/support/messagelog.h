#pragma once

#include "ui/messages.h"

#include <QList>
#include <QStringList>

namespace lantira::test {

// Takes the place of every message box while it lives: records what would have been shown
// and answers each question with `answer`.
class MessageLog final
{
public:
    explicit MessageLog(bool answer = true) : answer(answer)
    {
        Messages::setResponder([this](const Messages::Shown &m) {
            shown << m;
            return this->answer;
        });
    }
    ~MessageLog() { Messages::clearResponder(); }
    Q_DISABLE_COPY_MOVE(MessageLog)

    QStringList texts(Messages::Kind kind) const { return select([kind](Messages::Kind k) { return k == kind; }); }
    QStringList textsExcept(Messages::Kind kind) const
    {
        return select([kind](Messages::Kind k) { return k != kind; });
    }
    QStringList allTexts() const { return select([](Messages::Kind) { return true; }); }

    bool answer = true;
    QList<Messages::Shown> shown;

private:
    template<typename Keep>
    QStringList select(Keep keep) const
    {
        QStringList out;
        for (const Messages::Shown &m : shown)
            if (keep(m.kind))
                out << m.text;
        return out;
    }
};

} // namespace lantira::test
