#pragma once

#include "input.h"
#include "ui/verdictdialog.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include <functional>

namespace lantira::test {

// While it lives, answers each verdict dialog that opens, once, with `answer` (run inside the
// dialog's own loop, on its real controls), and records the dialogs' titles. A dialog the answer
// leaves open is cancelled.
class VerdictAnswers final
{
public:
    using Answer = std::function<void(VerdictDialog *)>;

    // The reason a rejection is given when a test needs no particular one.
    static inline const QString AnyReason = QStringLiteral("Нужно доработать");

    explicit VerdictAnswers(Answer answer)
        : m_answer(std::move(answer))
    {
        m_poll.setInterval(0);
        QObject::connect(&m_poll, &QTimer::timeout, &m_poll, [this] {
            auto *dialog = qobject_cast<VerdictDialog *>(QApplication::activeModalWidget());
            if (!dialog || dialog == m_answered)
                return;
            m_answered = dialog;
            titles << dialog->windowTitle();
            m_answer(dialog);
            // An answer the dialog refused would keep the test waiting: what it said is kept.
            if (dialog->isVisible()) {
                leftOpen << dialog->refusal();
                dialog->reject();
            }
        });
        m_poll.start();
    }
    // A rejection gets AnyReason, an acceptance no comment (Enter in the empty box).
    VerdictAnswers()
        : VerdictAnswers([](VerdictDialog *dialog) {
            if (dialog->windowTitle() == VerdictDialog::RejectTitle)
                give(dialog, AnyReason);
            else
                QTest::keyClick(dialog->noteBox(), Qt::Key_Return);
        })
    {}
    Q_DISABLE_COPY_MOVE(VerdictAnswers)

    // Types `text` into the box as a person does (Enter between its lines) and presses "ОК".
    static void give(VerdictDialog *dialog, const QString &text)
    {
        type(dialog, text);
        pressOk(dialog);
    }
    static void type(VerdictDialog *dialog, const QString &text)
    {
        const QStringList lines = text.split(QLatin1Char('\n'));
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i > 0)
                QTest::keyClick(dialog->noteBox(), Qt::Key_Return);
            typeText(dialog->noteBox(), lines.at(i));
        }
    }
    static void pressOk(VerdictDialog *dialog)
    {
        QTest::mouseClick(dialog->findChild<QPushButton *>(objectNames::verdict::OkButton), Qt::LeftButton);
    }

    QStringList titles;
    // What the dialogs said to answers that left them open (then cancelled).
    QStringList leftOpen;

private:
    Answer m_answer;
    QTimer m_poll;
    QPointer<VerdictDialog> m_answered;
};

} // namespace lantira::test
