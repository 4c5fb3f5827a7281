#pragma once

#include "ui/skins.h"

#include <QApplication>

namespace lantira::test {

// Runs under a skin's style sheet, as the program does, for as long as it lives; the style
// sheet goes afterwards (the skin's palette stays, as it does in the program).
class SkinApplied final
{
public:
    explicit SkinApplied(const QString &skin = Skins::names().first()) { Skins::apply(skin); }
    ~SkinApplied() { qApp->setStyleSheet(QString()); }
    Q_DISABLE_COPY_MOVE(SkinApplied)
};

} // namespace lantira::test
