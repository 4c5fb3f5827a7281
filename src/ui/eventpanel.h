#pragma once

#include "windowparts.h"

#include <QVariant>
#include <QWidget>

#include <functional>

class QGridLayout;
class QPushButton;

namespace lantira {

class DataLabel;
class EventList;
class WebLabel;

// The described object names of the event panel's controls (in Form6 and Form8): the panel sets them,
// tests find the controls by them.
namespace objectNames::eventPanel {
inline constexpr QLatin1String Panel{"sPanel1"};
inline constexpr QLatin1String Heading{"sLabel1"};
inline constexpr QLatin1String NameLabel{"sLabel2"};
inline constexpr QLatin1String Name{"sDBText1"};
inline constexpr QLatin1String PlanLabel{"sLabel3"};
inline constexpr QLatin1String PlanDate{"sDBText2"};
inline constexpr QLatin1String DoneLabel{"sLabel6"};
inline constexpr QLatin1String DoneDate{"sDBText3"};
inline constexpr QLatin1String OrderLabel{"sLabel4"};
inline constexpr QLatin1String LinkLabel{"sLabel5"};
inline constexpr QLatin1String Link{"sWebLabel1"};
} // namespace objectNames::eventPanel

// The event information panel (sPanel1) along the top of a window: name, planned and actual
// completion dates of the current row of `events`, the buttons that save and open its order
// document, and its web link. The window sets the link and connects the buttons.
class EventPanel final : public QWidget
{
    Q_OBJECT

public:
    EventPanel(EventList *events, HintPlace hint, QWidget *parent);

    // The event the window is about, by key: the panel tells when `events` loses it.
    void setEvent(const QVariant &eventId);
    // Whether `events`, re-read, no longer lists the event: another copy deleted it, and the
    // current row the panel shows is another event's.
    bool eventGone() const;
    // When the event is deleted while `window` shows it: `leave` puts the window off it, and the
    // user is told. Queued, so the list that lost the event finishes its re-reading first.
    void leaveWhenDeleted(QWidget *window, std::function<void()> leave);

    DataLabel *doneDate() const { return m_doneDate; }
    QPushButton *downloadButton() const { return m_download; }
    QPushButton *openButton() const { return m_open; }
    WebLabel *link() const { return m_link; }

    // Puts a window's own button at the panel's right edge, level with the heading and the name.
    void addCornerButton(QPushButton *button);

signals:
    // `events` was re-read without the window's event.
    void eventDeleted();

private:
    EventList *m_events = nullptr;
    QVariant m_event;
    QGridLayout *m_grid = nullptr;
    DataLabel *m_doneDate = nullptr;
    QPushButton *m_download = nullptr;
    QPushButton *m_open = nullptr;
    WebLabel *m_link = nullptr;
};

} // namespace lantira
