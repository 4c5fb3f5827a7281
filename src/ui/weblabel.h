#pragma once

#include <QLabel>
#include <QUrl>

namespace lantira {

// A web link: shows its address and opens it with the desktop's default handler.
// Only http, https and mailto addresses are handed on; an empty address does nothing.
class WebLabel final : public QLabel
{
    Q_OBJECT

public:
    explicit WebLabel(QWidget *parent = nullptr);

    // Sets both the caption and the target.
    void setLink(const QString &link);
    QString link() const { return m_link; }

    // True for the schemes that are handed to the desktop.
    static bool isOpenable(const QUrl &url);

    // Runs the click: opens the link, or tells why it is not opened.
    void open();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QString m_link;
    QFont m_normalFont;
    bool m_hovered = false;
};

} // namespace lantira
