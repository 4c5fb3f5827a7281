#pragma once

#include "data/reportstatus.h"

#include <QDialog>
#include <QString>

#include <optional>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace lantira {

// The names tests find the dialog's controls by.
namespace objectNames::verdict {
inline constexpr QLatin1String Window{"VerdictDialog"};
inline constexpr QLatin1String Subject{"VerdictSubject"};
inline constexpr QLatin1String NoteBox{"VerdictNote"};
inline constexpr QLatin1String Refusal{"VerdictRefusal"};
inline constexpr QLatin1String OkButton{"VerdictOk"};
inline constexpr QLatin1String CancelButton{"VerdictCancel"};
} // namespace objectNames::verdict

// Asks the text that goes with a verdict on a report: the reason of a rejection, which its
// executor reads and which may not be blank, or an optional comment on an acceptance. The text
// is held to what the journal keeps; "ОК" with a text the verdict refuses says why and stays.
// Enter in the empty box and Ctrl+Enter anywhere press "ОК"; Escape and "Отмена" judge nothing.
class VerdictDialog final : public QDialog
{
    Q_OBJECT

public:
    static inline const QString RejectTitle = QStringLiteral("Причина отказа");
    static inline const QString RejectPrompt = QStringLiteral("Причина отказа (её увидит исполнитель):");
    static inline const QString AcceptTitle = QStringLiteral("Комментарий к принятому отчету");
    static inline const QString AcceptPrompt = QStringLiteral("Комментарий (необязательно):");
    // What is judged: the executor, the task and the report's version.
    static inline const QString SubjectText = QStringLiteral("%1 — %2, отчет № %3");

    // `subject`: what the verdict is on, shown above the box; empty shows nothing.
    VerdictDialog(ReportStatus verdict, const QString &subject, QWidget *parent = nullptr);

    // Shows the dialog until the person gives a text the verdict takes or cancels; no value
    // when cancelled.
    static std::optional<QString> ask(QWidget *parent, ReportStatus verdict, const QString &subject);

    QString note() const;
    QPlainTextEdit *noteBox() const { return m_box; }
    // What the last "ОК" was refused with; empty when nothing was refused.
    QString refusal() const;

    void accept() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ReportStatus m_verdict;
    QPlainTextEdit *m_box = nullptr;
    QLabel *m_refusal = nullptr;
    QPushButton *m_ok = nullptr;
};

} // namespace lantira
