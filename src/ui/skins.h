#pragma once

#include <QChar>
#include <QColor>
#include <QStringList>

class QMenu;
class QWidget;

namespace lantira::Skins {

// What a password box shows for each typed character, under every skin.
inline constexpr QChar PasswordCharacter = u'*';

// The four built-in skins; the first is active at start.
QStringList names();
QString current();
// The colour of focus marks under the current skin: the frame of a focused button, grid or list
// and the current row of a focused grid.
QColor focusColour();
// Applies a skin to every window of the program for the rest of the run.
void apply(const QString &name);
// Applies a skin and keeps it as the user's choice for the next runs: what the skin menu does.
void choose(const QString &name);
// The skin this user chose last (kept per user between runs); the first skin when none is kept
// or the kept one is unknown.
QString remembered();
// The "Доступные скины" submenu: one radio item per skin, the active one checked.
QMenu *createMenu(QWidget *parent);

} // namespace lantira::Skins
