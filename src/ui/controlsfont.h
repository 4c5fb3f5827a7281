#pragma once

#include <algorithm>

#include <QApplication>
#include <QScreen>
#include <QWidget>

namespace lantira {

// The desktop font the windows' text sizes are given for: 9 points at 96 dots per inch, what Qt
// gives a Linux desktop that sets no font of its own.
inline constexpr qreal StandardFontPixels = 12;

// A text size given in pixels for the standard desktop font, in the application's own font: a
// person who raises the desktop font gets every text larger in the same proportion.
inline int scaledPixels(int pixels)
{
    const QFont font = QApplication::font();
    qreal fontPixels = font.pixelSize();
    if (fontPixels <= 0) {
        const QScreen *screen = QGuiApplication::primaryScreen();
        fontPixels = font.pointSizeF() * (screen ? screen->logicalDotsPerInchY() : 96) / 72;
    }
    return std::max(1, qRound(pixels * fontPixels / StandardFontPixels));
}

// Gives `root` and every control inside it characters of `pixels` pixels (scaledPixels), keeping
// their bold and other traits. Set on each control, since under the application style sheet a
// container's font does not reliably reach the controls inside it. Call it for a window
// first, then for the containers inside it that use another size.
inline void setControlsFont(QWidget *root, int pixels)
{
    const int scaled = scaledPixels(pixels);
    QFont f = root->font();
    f.setPixelSize(scaled);
    root->setFont(f);
    for (QWidget *child : root->findChildren<QWidget *>()) {
        if (child->isWindow())
            continue;
        QFont own = child->font();
        own.setPixelSize(scaled);
        child->setFont(own);
    }
}

} // namespace lantira
