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
