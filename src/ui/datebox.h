#pragma once

#include <QDate>
#include <QWidget>

class QCalendarWidget;
class QFrame;
class QLabel;
class QLineEdit;
class QToolButton;

namespace lantira {

// A date written dd.MM.yyyy in a masked box, with a calendar that drops down from its button.
// Typing may be switched off, so that a date can only be picked in the calendar. In the open
// calendar a day can also be typed: a whole dd.MM.yyyy, or the day's number in the month shown;
// Enter takes it as a click on that day would. In a box without typing, a digit opens the
// calendar and starts such a day.
class DateBox final : public QWidget
{
    Q_OBJECT

public:
    // Under the calendar: what is being typed (%1), and a typed text that names no day of it.
    static inline const QString TypedDayPrompt = QStringLiteral("День: %1 — Enter");
    static inline const QString NoSuchDay = QStringLiteral("Нет такого дня: %1");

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
    QCalendarWidget *calendar() const { return m_calendar; }
    // The line under the calendar that shows what is typed there.
    QLabel *typedLine() const { return m_typedLine; }

    void showCalendar();

signals:
    void datePicked(const QDate &date);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // A day chosen in the calendar, by a click, by Enter on it or typed: the box takes it.
    void pick(const QDate &day, bool focusBox);
    // A key typed while the calendar is open; true when it was taken as part of a typed day.
    bool typeInCalendar(const QKeyEvent &key);
    void showTyped(const QString &line);

    QLineEdit *m_edit = nullptr;
    QToolButton *m_button = nullptr;
    QFrame *m_popup = nullptr;
    QCalendarWidget *m_calendar = nullptr;
    QLabel *m_typedLine = nullptr;
    QString m_typed;
};

} // namespace lantira
