#include "datebox.h"

#include "data/dates.h"

#include <QAccessible>
#include <QCalendarWidget>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace lantira {

namespace {

// The characters of a typed day: digits and the separator (other separators a hand may reach for count as it).
QChar typedDayCharacter(const QKeyEvent &key)
{
    // Shortcuts and keys without a single character give a null QChar, which callers read as not
    // part of a day. Typing 5/3 is collected as 5.3.
    if (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier) || key.text().size() != 1)
        return {};
    const QChar c = key.text().at(0);
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
        return c;
    if (c == QLatin1Char('.') || c == QLatin1Char(',') || c == QLatin1Char('/') || c == QLatin1Char('-'))
        return QLatin1Char('.');
    return {};
}

} // namespace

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

    m_popup = new QFrame(this, Qt::Popup);
    m_popup->setFrameShape(QFrame::StyledPanel);
    m_popup->setAccessibleName(QStringLiteral("Календарь"));
    m_calendar = new QCalendarWidget(m_popup);
    m_calendar->setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    m_calendar->setFirstDayOfWeek(Qt::Monday);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    m_calendar->setAccessibleName(QStringLiteral("Календарь"));
    // Typed days are read here, with the same checks as a click, instead of by the calendar's own editor.
    m_calendar->setDateEditEnabled(false);
    m_typedLine = new QLabel(m_popup);
    m_typedLine->setAccessibleName(QStringLiteral("Введённый день"));
    m_typedLine->setContentsMargins(4, 2, 4, 2);
    m_typedLine->hide();
    auto *popupLayout = new QVBoxLayout(m_popup);
    popupLayout->setContentsMargins(0, 0, 0, 0);
    popupLayout->setSpacing(0);
    popupLayout->addWidget(m_calendar);
    popupLayout->addWidget(m_typedLine);
    // The keys reach the table of days, which has the calendar's focus.
    auto *days = m_calendar->findChild<QTableView *>();
    (days ? static_cast<QObject *>(days) : m_calendar)->installEventFilter(this);
    if (days)
        days->setAccessibleName(QStringLiteral("Дни месяца"));
    m_popup->hide();

    connect(m_button, &QToolButton::clicked, this, &DateBox::showCalendar);
    connect(m_calendar, &QCalendarWidget::clicked, this, [this](QDate day) { pick(day, true); });
    connect(m_calendar, &QCalendarWidget::activated, this, [this](QDate day) { pick(day, false); });
}

QString DateBox::text() const
{
    // displayText() keeps the mask's dots and blanks, so an empty box does not give an empty
    // string.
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

void DateBox::pick(const QDate &day, bool focusBox)
{
    // The popup closes before the focus moves, and the signal comes last, so a listener already
    // finds the new day in date().
    m_popup->hide();
    setDate(day);
    if (focusBox)
        m_edit->setFocus();
    emit datePicked(day);
}

void DateBox::showTyped(const QString &line)
{
    m_typedLine->setText(line);
    m_typedLine->setVisible(!line.isEmpty());
    m_popup->adjustSize();
}

bool DateBox::typeInCalendar(const QKeyEvent &key)
{
    if (const QChar c = typedDayCharacter(key); !c.isNull()) {
        // Characters beyond the length of a full date are dropped but still count as handled, so
        // they do not reach the calendar.
        if (m_typed.size() < dates::TextFormat.size())
            m_typed += c;
        showTyped(TypedDayPrompt.arg(m_typed));
        return true;
    }
    // With nothing typed, Backspace, Escape and Enter keep their usual work in the calendar. Once
    // something is typed, the first Escape only drops the text.
    if (m_typed.isEmpty())
        return false;
    switch (key.key()) {
    case Qt::Key_Backspace:
        m_typed.chop(1);
        showTyped(m_typed.isEmpty() ? QString() : TypedDayPrompt.arg(m_typed));
        return true;
    case Qt::Key_Escape:
        m_typed.clear();
        showTyped(QString());
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        const QDate day = dates::typedDay(m_typed, m_calendar->yearShown(), m_calendar->monthShown());
        // Copied for the message, since m_typed is emptied either way and the next key starts a
        // new day.
        const QString typed = m_typed;
        m_typed.clear();
        // As for a click: only a real day the calendar offers.
        if (!day.isValid() || day < m_calendar->minimumDate() || day > m_calendar->maximumDate()) {
            showTyped(NoSuchDay.arg(typed));
            return true;
        }
        showTyped(QString());
        m_calendar->setSelectedDate(day);
        pick(day, true);
        return true;
    }
    default:
        // Moving in the calendar leaves the typed text behind.
        m_typed.clear();
        showTyped(QString());
        // Returning false lets the key go on to the calendar, so an arrow both drops the text and
        // moves the day.
        return false;
    }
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
            // In a box that takes no typing, a typed day goes to the calendar.
            if (m_edit->isReadOnly() && !typedDayCharacter(*key).isNull()) {
                // showCalendar() empties m_typed, so it runs only while the popup is hidden and
                // before the character is added. Otherwise each key would wipe the ones before it.
                if (!m_popup->isVisible())
                    showCalendar();
                return typeInCalendar(*key);
            }
        }
    } else if (event->type() == QEvent::KeyPress && m_popup->isVisible()) {
        // A handled key stops here; any other goes on to the table of days.
        if (typeInCalendar(*static_cast<QKeyEvent *>(event)))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

void DateBox::showCalendar()
{
    const QDate current = date();
    m_calendar->setSelectedDate(current.isValid() ? current : QDate::currentDate());
    m_typed.clear();
    showTyped(QString());
    m_popup->adjustSize();
    m_popup->move(mapToGlobal(QPoint(0, height())));
    m_popup->show();
    // The days take the keys; a screen reader is told where the focus went, which a pop-up's
    // focus does not tell by itself.
    QWidget *days = m_calendar->focusProxy() ? m_calendar->focusProxy() : m_calendar;
    days->setFocus(Qt::PopupFocusReason);
    QAccessibleEvent focused(days, QAccessible::Focus);
    QAccessible::updateAccessibility(&focused);
}

} // namespace lantira
