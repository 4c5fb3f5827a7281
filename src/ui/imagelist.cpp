/*
 * Supplies the button pictures by index from the program's resources. An index outside the list
 * gives a null pixmap, while a known picture that cannot be loaded is replaced by a drawn blue
 * square.
 */
#include "imagelist.h"

#include "uiresources.h"

#include <QPainter>

namespace lantira::ImageList {

QStringList names()
{
    // The order must match enum Index, because pixmap uses the index as a position here: Add is 0
    // and ArrowDown 17. A new picture needs its place in both.
    return {QStringLiteral("Add_32x32"),    QStringLiteral("Cancel_32x32"), QStringLiteral("Check_32x32"),
            QStringLiteral("Cut_32x32"),    QStringLiteral("Delete_32x32"), QStringLiteral("Edit_32x32"),
            QStringLiteral("Find_32x32"),   QStringLiteral("Help_32x32"),   QStringLiteral("Information_32x32"),
            QStringLiteral("New_32x32"),    QStringLiteral("Print_32x32"),  QStringLiteral("Refresh_32x32"),
            QStringLiteral("Remove_32x32"), QStringLiteral("Save_32x32"),   QStringLiteral("Search_32x32"),
            QStringLiteral("User_32x32"),   QStringLiteral("arrow_right"),  QStringLiteral("arrow_down")};
}

QPixmap pixmap(int index)
{
    ensureResources();
    if (index < 0 || index >= Count)
        return {};
    QPixmap picture(QStringLiteral(":/icons/%1.png").arg(names().at(index)));
    if (!picture.isNull())
        return picture;
    // A plain stand-in keeps buttons usable when a picture is missing.
    QPixmap stand(32, 32);
    // A new QPixmap has undefined content, so without this the area around the rounded square
    // could show garbage.
    stand.fill(Qt::transparent);
    QPainter p(&stand);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(70, 110, 170));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(2, 2, 28, 28, 6, 6);
    return stand;
}

QIcon icon(int index)
{
    return QIcon(pixmap(index));
}

} // namespace lantira::ImageList
