#include "datebox.h"

#include "data/dates.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QToolButton>

namespace lantira {

DateBox::DateBox(QWidget *parent)
    : QWidget(parent)
{
    m_edit = new QLineEdit(this);
    m_edit->setInputMask(QStringLiteral("99.99.9999; "));
    m_edit->setMaxLength(10);
    m_button = new QToolButton(this);
    m_button->setText(QStringLiteral("▾"));
    m_button->setToolTip(QStringLiteral("Выбрать дату в календаре"));
    m_button->setAccessibleName(QStringLiteral("Выбрать дату в календаре"));
    m_button->setFocusPolicy(Qt::NoFocus);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_edit, 1);
    layout->addWidget(m_button);
    setFocusProxy(m_edit);
    m_edit->installEventFilter(this);

    m_calendar = new QCalendarWidget(this);
    m_calendar->setWindowFlags(Qt::Popup);
    m_calendar->setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    m_calendar->setFirstDayOfWeek(Qt::Monday);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    m_calendar->setAccessibleName(QStringLiteral("Календарь"));
    m_calendar->hide();

    connect(m_button, &QToolButton::clicked, this, &DateBox::showCalendar);
    connect(m_calendar, &QCalendarWidget::clicked, this, [this](QDate day) {
        m_calendar->hide();
        setDate(day);
        m_edit->setFocus();
        emit datePicked(day);
    });
    connect(m_calendar, &QCalendarWidget::activated, this, [this](QDate day) {
        m_calendar->hide();
        setDate(day);
        emit datePicked(day);
    });
}

QString DateBox::text() const
{
    return m_edit->displayText();
}

void DateBox::setText(const QString &text)
{
    m_edit->setText(text);
}

QDate DateBox::date() const
{
    const QString t = text();
    return dates::isValidDateText(t) ? QDate::fromString(t, dates::TextFormat) : QDate();
}

void DateBox::setDate(const QDate &date)
{
    m_edit->setText(date.isValid() ? dates::toText(date) : QString());
}

void DateBox::setTypingAllowed(bool allowed)
{
    m_edit->setReadOnly(!allowed);
}

bool DateBox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_edit) {
        // A box that takes no typing opens its calendar on a click; F4 and Alt+Down open it from the keyboard.
        if (event->type() == QEvent::MouseButtonRelease && m_edit->isReadOnly()) {
            showCalendar();
            return true;
        }
        if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() == Qt::Key_F4 || (key->key() == Qt::Key_Down && key->modifiers() & Qt::AltModifier)) {
                showCalendar();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void DateBox::showCalendar()
{
    const QDate current = date();
    m_calendar->setSelectedDate(current.isValid() ? current : QDate::currentDate());
    m_calendar->adjustSize();
    m_calendar->move(mapToGlobal(QPoint(0, height())));
    m_calendar->show();
    m_calendar->setFocus();
}

} // namespace lantira
