#pragma once

#include <QIcon>
#include <QPixmap>
#include <QStringList>

namespace lantira {

// The shared button pictures (sAlphaImageList1): 18 pictures of 32 x 32 pixels, by index.
namespace ImageList {

enum Index {
    Add = 0,
    Cancel,
    Check,
    Cut,
    Delete,
    Edit,
    Find,
    Help,
    Information,
    New,
    Print,
    Refresh,
    Remove,
    Save,
    Search,
    User,
    ArrowRight,
    ArrowDown,
    Count
};

QStringList names();
QPixmap pixmap(int index);
QIcon icon(int index);

} // namespace ImageList
} // namespace lantira
