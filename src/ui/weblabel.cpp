#include "weblabel.h"

#include "guard.h"
#include "messages.h"

#include <QDesktopServices>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>

namespace lantira {

WebLabel::WebLabel(QWidget *parent) : QLabel(parent)
{
    // The address is shown as typed, never interpreted as markup.
    setTextFormat(Qt::PlainText);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("Ссылка в Интернет"));
    QPalette p = palette();
    p.setColor(QPalette::WindowText, QColor(0, 0, 238));
    setPalette(p);
}

void WebLabel::setLink(const QString &link)
{
    m_link = link;
    setText(link);
    setToolTip(link);
    setAccessibleDescription(link);
}

bool WebLabel::isOpenable(const QUrl &url)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("mailto"))
        return !url.path().isEmpty();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

void WebLabel::open()
{
    const QString link = m_link.trimmed();
    if (link.isEmpty())
        return;
    const QUrl url(link, QUrl::StrictMode);
    if (!isOpenable(url)) {
        Messages::info(this, QStringLiteral("Ссылка «%1» не открыта: открываются только адреса, начинающиеся с "
                                            "http://, https:// или mailto:.")
                                 .arg(link));
        return;
    }
    if (!QDesktopServices::openUrl(url))
        Messages::info(this, QStringLiteral("Ссылку «%1» не удалось открыть: не найдена программа для неё.").arg(link));
}

void WebLabel::mouseReleaseEvent(QMouseEvent *event)
{
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        runGuarded(this, [this] { open(); });
}

void WebLabel::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        runGuarded(this, [this] { open(); });
        return;
    }
    QLabel::keyPressEvent(event);
}

// Hovered, the link is written smaller and underlined, as a link the pointer can follow.
void WebLabel::enterEvent(QEnterEvent *event)
{
    QLabel::enterEvent(event);
    if (m_hovered)
        return;
    m_hovered = true;
    m_normalFont = font();
    QFont f = m_normalFont;
    f.setPixelSize(13);
    f.setUnderline(true);
    setFont(f);
}

void WebLabel::leaveEvent(QEvent *event)
{
    QLabel::leaveEvent(event);
    if (!m_hovered)
        return;
    m_hovered = false;
    setFont(m_normalFont);
}

} // namespace lantira
