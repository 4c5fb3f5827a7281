#pragma once

#include <QStringList>

class QMenu;
class QWidget;

namespace lantira::Skins {

// The four built-in skins; the first is active at start.
QStringList names();
QString current();
// Applies a skin to every window of the program for the rest of the run.
void apply(const QString &name);
// The "Доступные скины" submenu: one radio item per skin, the active one checked.
QMenu *createMenu(QWidget *parent);

} // namespace lantira::Skins
