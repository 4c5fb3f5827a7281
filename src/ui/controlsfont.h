#pragma once

#include <QWidget>

namespace lantira {

// Gives `root` and every control inside it characters of `pixels` pixels, keeping their bold
// and other traits. Set on each control, since under the application style sheet a
// container's font does not reliably reach the controls inside it. Call it for a window
// first, then for the containers inside it that use another size.
inline void setControlsFont(QWidget *root, int pixels)
{
    QFont f = root->font();
    f.setPixelSize(pixels);
    root->setFont(f);
    for (QWidget *child : root->findChildren<QWidget *>()) {
        if (child->isWindow())
            continue;
        QFont own = child->font();
        own.setPixelSize(pixels);
        child->setFont(own);
    }
}

} // namespace lantira
