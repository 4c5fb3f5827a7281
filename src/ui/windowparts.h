#pragma once

#include "data/schema.h"

#include <QLabel>
#include <Qt>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class QTableView;

namespace lantira {

class DataLabel;
class DataSet;

// The described object names of the parts several windows share: the parts set them, tests find
// the controls by them.
namespace objectNames::parts {
inline constexpr QLatin1String StatusBar{"sStatusBar1"};
inline constexpr QLatin1String OrderDownloadButton{"sBitBtn4"};
} // namespace objectNames::parts

// The frame of every secondary window: a small caption bar with a close box only.
inline constexpr Qt::WindowFlags ToolWindowFlags =
    Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint;

// Where a control's hint appears: in the window's status bar (the window shows it there), or
// as a pop-up beside the pointer.
enum class HintPlace { StatusBar, PopUp };

// A fixed caption with its objectName.
QLabel *namedLabel(QWidget *parent, const QString &name, const QString &text);

// A label that shows `field` of the data set's current row.
DataLabel *boundLabel(QWidget *parent, const QString &name, DataSet *dataSet, int column,
                      const QString &accessibleName);

// The bar along a window's bottom (sStatusBar1): 19 pixels high, without a size grip.
QStatusBar *createStatusBar(QWidget *parent);

// Tells that a command is done (a report attached, a document saved, an event marked done): the
// message shows in the window's status bar and is announced to screen readers, whose focus stays
// where the person works. Every confirmation goes through here.
void showConfirmation(QStatusBar *bar, const QString &text);

// The hint of the order download button.
inline const QString OrderDownloadHint = QStringLiteral("Скачать документ");

// The button that saves an event's order document (sBitBtn4): the arrow picture on 75 x 25
// pixels, no caption, the hint OrderDownloadHint. The window connects its command.
QPushButton *orderDownloadButton(QWidget *parent, HintPlace hint);

// The hint of the button beside it, which opens the order with the desktop's viewer.
inline const QString OrderOpenHint = QStringLiteral("Открыть документ, не сохраняя его");

// The button that opens an event's order document (OpenOrderButton): as high as the download
// button, the magnifier picture and the caption "Открыть". The window connects its command.
QPushButton *orderOpenButton(QWidget *parent, HintPlace hint);

// The download button and the open button side by side, as one row of a layout.
QWidget *orderButtons(QWidget *parent, QPushButton *download, QPushButton *open);

// The grid's column titles in bold, in the titles' own size.
void setBoldTitles(QTableView *grid);

// Names a drop-down box and the list it drops down, which screen readers announce on their own.
void nameComboBox(QComboBox *box, const QString &name);

// While `list` has no rows, `box` shows `text` in place of a choice and tells it to screen
// readers: a directory left empty names who fills it.
void showWhenEmpty(QComboBox *box, DataSet *list, const QString &text);

// A box for a value of `table`.`column` stops taking characters at the width the schema declares
// for it, typed or pasted: of an insertion that does not fit, only what fits is kept.
void limitToColumnWidth(QLineEdit *box, schema::ColumnName column);
void limitToColumnWidth(QPlainTextEdit *box, schema::ColumnName column);

// No button of `window` is its default, so Enter in a grid or a box presses none of them.
// Called once the buttons exist.
void clearDefaultButtons(QWidget *window);

// Whether a window keeps the size it is given or the person may change it.
enum class WindowSizing { Resizable, Fixed };

// Gives `window` (its layout or central widget built) its starting size `size`, bounded by the
// free area of its screen: where the size or the least size of its content does not fit there,
// the content scrolls inside the window (its status bar stays below) and a fixed window becomes
// resizable up to `size`. Where everything fits, the window is as given.
void fitToScreen(QWidget *window, QSize size, WindowSizing sizing = WindowSizing::Resizable);

} // namespace lantira
