#pragma once

#include "windowparts.h"

#include <QWidget>

class QGridLayout;
class QPushButton;

namespace lantira {

class DataLabel;
class DataSet;
class WebLabel;

// The event information panel (sPanel1) along the top of a window: name, planned and actual
// completion dates of the current row of `events`, the buttons that save and open its order
// document, and its web link. The window sets the link and connects the buttons.
class EventPanel final : public QWidget
{
    Q_OBJECT

public:
    EventPanel(DataSet *events, HintPlace hint, QWidget *parent);

    DataLabel *doneDate() const { return m_doneDate; }
    QPushButton *downloadButton() const { return m_download; }
    QPushButton *openButton() const { return m_open; }
    WebLabel *link() const { return m_link; }

    // Puts a window's own button at the panel's right edge, level with the heading and the name.
    void addCornerButton(QPushButton *button);

private:
    QGridLayout *m_grid = nullptr;
    DataLabel *m_doneDate = nullptr;
    QPushButton *m_download = nullptr;
    QPushButton *m_open = nullptr;
    WebLabel *m_link = nullptr;
};

} // namespace lantira
