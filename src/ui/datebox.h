#pragma once

#include <QDate>
#include <QWidget>

class QCalendarWidget;
class QLineEdit;
class QToolButton;

namespace lantira {

// A date written dd.MM.yyyy in a masked box, with a calendar that drops down from its button.
// Typing may be switched off, so that a date can only be picked in the calendar.
class DateBox final : public QWidget
{
    Q_OBJECT

public:
    explicit DateBox(QWidget *parent = nullptr);

    // The text as the box shows it, separators and blanks included ("  .  .    " when emptied).
    QString text() const;
    void setText(const QString &text);
    // The day written in the box; invalid when the text is not a real day.
    QDate date() const;
    void setDate(const QDate &date);

    void setTypingAllowed(bool allowed);
    QLineEdit *lineEdit() const { return m_edit; }
    QToolButton *calendarButton() const { return m_button; }

    void showCalendar();

signals:
    void datePicked(const QDate &date);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLineEdit *m_edit = nullptr;
    QToolButton *m_button = nullptr;
    QCalendarWidget *m_calendar = nullptr;
};

} // namespace lantira
