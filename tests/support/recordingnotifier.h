#pragma once

#include "ui/notifier.h"

#include <QList>
#include <QStringList>

namespace lantira::test {

// Keeps the notices instead of showing them; click() acts as the user clicking one.
class RecordingNotifier final : public Notifier
{
public:
    struct Shown
    {
        QString title;
        QString text;
        int id = -1;
    };

    void show(const QString &title, const QString &text, int id) override { shown << Shown{title, text, id}; }
    void click(int id) { emit clicked(id); }

    QStringList titles() const
    {
        QStringList out;
        for (const Shown &s : shown)
            out << s.title;
        return out;
    }

    QList<Shown> shown;
};

} // namespace lantira::test
