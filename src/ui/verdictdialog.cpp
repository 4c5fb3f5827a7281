/*
 * Asks for the text of a verdict in a modal dialog and hands it back to the caller of ask. The OK
 * button and the Enter keys caught by eventFilter both go through accept, which puts the text to
 * reports::noteRefusal and closes the dialog only if no refusal comes back. A refusal stays
 * visible until the text changes. Cancelling skips that check, and ask then returns no value.
 */
#include "verdictdialog.h"

#include "colours.h"
#include "controlsfont.h"
#include "windowparts.h"

#include "data/reports.h"
#include "data/schema.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace lantira {

VerdictDialog::VerdictDialog(ReportStatus verdict, const QString &subject, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
    , m_verdict(verdict)
{
    // Each verdict other than Rejected gets the wording of an acceptance.
    const bool rejecting = verdict == ReportStatus::Rejected;
    setObjectName(objectNames::verdict::Window);
    setWindowTitle(rejecting ? RejectTitle : AcceptTitle);

    auto *layout = new QVBoxLayout(this);
    auto *about = new QLabel(subject, this);
    about->setObjectName(objectNames::verdict::Subject);
    about->setWordWrap(true);
    about->setVisible(!subject.isEmpty());
    layout->addWidget(about);

    auto *prompt = new QLabel(rejecting ? RejectPrompt : AcceptPrompt, this);
    layout->addWidget(prompt);
    m_box = new QPlainTextEdit(this);
    m_box->setObjectName(objectNames::verdict::NoteBox);
    m_box->setAccessibleName(rejecting ? RejectTitle : AcceptTitle);
    m_box->setAccessibleDescription(subject);
    // Otherwise Tab would type a tab character and the keyboard could not leave the box for the
    // buttons.
    m_box->setTabChangesFocus(true);
    prompt->setBuddy(m_box);
    limitToColumnWidth(m_box, schema::JournalNoteColumn);
    // The text box uses up Enter itself, so the dialog has to see the key before the box does.
    m_box->installEventFilter(this);
    layout->addWidget(m_box, 1);

    m_refusal = new QLabel(this);
    m_refusal->setObjectName(objectNames::verdict::Refusal);
    m_refusal->setWordWrap(true);
    QPalette darkRed = m_refusal->palette();
    darkRed.setColor(QPalette::WindowText, Colours::DarkRed);
    m_refusal->setPalette(darkRed);
    m_refusal->hide();
    layout->addWidget(m_refusal);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_ok = new QPushButton(QStringLiteral("ОК"), this);
    m_ok->setObjectName(objectNames::verdict::OkButton);
    m_ok->setAccessibleName(rejecting ? QStringLiteral("Отклонить отчет") : QStringLiteral("Принять отчет"));
    auto *cancel = new QPushButton(QStringLiteral("Отмена"), this);
    cancel->setObjectName(objectNames::verdict::CancelButton);
    cancel->setAccessibleName(QStringLiteral("Отмена: отчет не оценивать"));
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(m_ok, &QPushButton::clicked, this, &VerdictDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &VerdictDialog::reject);
    // A changed text is judged anew at the next "ОК".
    connect(m_box, &QPlainTextEdit::textChanged, m_refusal, [this] {
        // Clearing the label also makes refusal() empty again, not just invisible.
        m_refusal->clear();
        m_refusal->hide();
    });

    setControlsFont(this, 13);
    clearDefaultButtons(this);
    fitToScreen(this, QSize(520, 260));
    m_box->setFocus();
}

// An accepted dialog may return an empty string, which differs from no value: callers should test
// the optional, not the text, to detect a cancel.
std::optional<QString> VerdictDialog::ask(QWidget *parent, ReportStatus verdict, const QString &subject)
{
    VerdictDialog dialog(verdict, subject, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.note();
}

QString VerdictDialog::note() const
{
    return m_box->toPlainText();
}

QString VerdictDialog::refusal() const
{
    return m_refusal->text();
}

// Overrides QDialog's slot, so a refused text keeps the dialog open on each way of accepting, with
// the focus back in the box for correction.
void VerdictDialog::accept()
{
    // The verdict's own rule, so nothing the operation would refuse leaves the dialog.
    if (const QString refusal = reports::noteRefusal(m_verdict, note()); !refusal.isEmpty()) {
        m_refusal->setText(refusal);
        m_refusal->show();
        m_box->setFocus();
        return;
    }
    QDialog::accept();
}

// Returning true keeps the key from the box, so no line break is added even when accept refuses
// the text. A single space already counts as text here, so plain Enter after it starts a new line.
// The modifiers are tested with & because the keypad's Enter carries a modifier of its own.
bool VerdictDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_box && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // In a box with text, Enter starts a new line; Ctrl+Enter always gives the verdict.
            if ((key->modifiers() & Qt::ControlModifier) || m_box->document()->isEmpty()) {
                accept();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace lantira
