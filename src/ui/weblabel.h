#pragma once

#include <QLabel>
#include <QUrl>

namespace lantira {

// A link label: shows an address and opens it with the desktop's default handler on a click
// (or Enter/Space). Only web and mail addresses are handed over; anything else could start a
// program or open a local file, so it is refused with a message.
class WebLabel : public QLabel
{
    Q_OBJECT

public:
    explicit WebLabel(QWidget *parent = nullptr);

    // Both the caption and the address.
    void setLink(const QString &link);
    QString link() const { return m_link; }

    // The address that a click would open; an empty QUrl when it must not be opened.
    static QUrl openableUrl(const QString &link);

    // Opens the link (an empty link does nothing).
    void openLink();

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void setHovered(bool hovered);

    QString m_link;
};

} // namespace lantira
