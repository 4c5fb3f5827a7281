/*
 * Shows an address as an underlined label and hands it to the desktop when activated. Mouse
 * releases and the activation keys both emit clicked(), which the constructor connects to
 * openLink(). That checks the stored text through openableUrl() and reports a refused address or a
 * failed launch in a message. Hovering only changes the font size.
 */
#include "weblabel.h"

#include "colours.h"
#include "controlsfont.h"
#include "guard.h"
#include "messages.h"

#include <QDesktopServices>
#include <QKeyEvent>
#include <QMouseEvent>

namespace lantira {

namespace {
constexpr int NormalPixels = 16;
constexpr int HoveredPixels = 13;
} // namespace

WebLabel::WebLabel(QWidget *parent)
    : QLabel(parent)
{
    // Plain text keeps markup in an address from being rendered, so the caption shows the string
    // as stored.
    setTextFormat(Qt::PlainText);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    QPalette p = palette();
    p.setColor(QPalette::WindowText, Colours::LinkBlue);
    setPalette(p);
    setHovered(false);
    connectCommand(this, &WebLabel::clicked, this, [this] { openLink(); });
}

void WebLabel::setLink(const QString &link)
{
    m_link = link;
    setText(link);
    setAccessibleDescription(link);
}

QUrl WebLabel::openableUrl(const QString &link)
{
    const QString text = link.trimmed();
    if (text.isEmpty())
        return {};
    const QUrl url = QUrl::fromUserInput(text);
    if (!url.isValid())
        return {};
    const QString scheme = url.scheme().toLower();
    if ((scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty())
        return url;
    if (scheme == QLatin1String("mailto") && !url.path().isEmpty())
        return url;
    return {};
}

void WebLabel::openLink()
{
    // A blank link would also give an empty URL, so without this exit it would raise the refusal
    // message.
    if (m_link.trimmed().isEmpty())
        return;
    const QUrl url = openableUrl(m_link);
    if (url.isEmpty()) {
        Messages::info(
            this,
            QStringLiteral("Ссылка «%1» не открыта: открываются только адреса http, https и mailto.").arg(m_link));
        return;
    }
    if (!QDesktopServices::openUrl(url))
        Messages::error(this, QStringLiteral("Не удалось открыть ссылку «%1».").arg(m_link));
}

void WebLabel::mouseReleaseEvent(QMouseEvent *event)
{
    QLabel::mouseReleaseEvent(event);
    // Releasing outside the label after pressing on it cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

void WebLabel::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        emit clicked();
        return;
    }
    QLabel::keyPressEvent(event);
}

void WebLabel::enterEvent(QEnterEvent *event)
{
    QLabel::enterEvent(event);
    setHovered(true);
}

void WebLabel::leaveEvent(QEvent *event)
{
    QLabel::leaveEvent(event);
    setHovered(false);
}

void WebLabel::setHovered(bool hovered)
{
    QFont f = font();
    f.setPixelSize(scaledPixels(hovered ? HoveredPixels : NormalPixels));
    f.setUnderline(true);
    setFont(f);
}

} // namespace lantira
