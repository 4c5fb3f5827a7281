/*
 * Shows the names of a data set's records and remembers the chosen one by its key. A click, or a
 * move made with the keyboard, goes through choose, which stores the key, moves the data set's
 * current row and emits keyClicked. Moves made by the code itself pass silently, because
 * m_byKeyboard is set only while a key press is handled. After a model reset showChoice highlights
 * the remembered key again.
 */
#include "lookuplistbox.h"

#include "data/lists.h"
#include "fieldlistmodel.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

namespace lantira {

LookupListBox::LookupListBox(QWidget *parent) : QListView(parent)
{
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    connect(this, &QAbstractItemView::clicked, this, &LookupListBox::choose);
}

void LookupListBox::choose(const QModelIndex &index)
{
    if (!m_dataSet || !index.isValid())
        return;
    m_key = m_dataSet->key(index.row());
    // The current row is moved before the signal, so a receiver already finds the chosen record in
    // the data set.
    m_dataSet->setCurrentRow(index.row());
    emit keyClicked(m_key);
}

void LookupListBox::keyPressEvent(QKeyEvent *event)
{
    m_byKeyboard = true;
    QListView::keyPressEvent(event);
    m_byKeyboard = false;
}

void LookupListBox::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QListView::currentChanged(current, previous);
    // Moving through the list with the keyboard chooses as a click does.
    if (m_byKeyboard)
        choose(current);
}

bool LookupListBox::viewportEvent(QEvent *event)
{
    if (event->type() != QEvent::ToolTip)
        return QListView::viewportEvent(event);
    // A name wider than the list is cut off with "…"; hovering shows it whole.
    const auto *help = static_cast<QHelpEvent *>(event);
    const QModelIndex index = indexAt(help->pos());
    const QString text = index.data().toString();
    const QRect cell = visualRect(index);
    // The style's item text has this margin on both sides. With a margin of 3 and a cell of 280
    // pixels, names wider than 274 get a tooltip.
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    if (index.isValid() && fontMetrics().horizontalAdvance(text) > cell.width() - 2 * margin)
        QToolTip::showText(help->globalPos(), text, viewport(), cell);
    else
        QToolTip::hideText();
    return true;
}

void LookupListBox::bind(NameList *ds)
{
    m_dataSet = ds;
    const QPointer<FieldListModel> previous = m_list;
    m_list = new FieldListModel(ds, NameList::Name, this);
    setModel(m_list);
    // A view doesn't delete the model it lets go, so the old one is deleted here, after the new
    // one is in place.
    delete previous;
    clearSelection();
    setCurrentIndex({});
    // A re-reading keeps the chosen row highlighted, found again by its key, without choosing it anew.
    connect(m_list, &QAbstractItemModel::modelReset, this, &LookupListBox::showChoice);
}

void LookupListBox::showChoice()
{
    // A remembered key that is not listed is kept, so a later reading that has it again highlights
    // it.
    if (!m_dataSet || m_key.isNull())
        return;
    for (int row = 0; row < m_dataSet->recordCount(); ++row) {
        if (m_dataSet->key(row) == m_key) {
            const QModelIndex index = m_list->index(row, 0);
            setCurrentIndex(index);
            selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
            return;
        }
    }
}

// Call it after bind: the update is connected to the model present now, and a later bind makes
// another one.
void LookupListBox::setEmptyText(const QString &text)
{
    m_emptyText = text;
    const auto describe = [this] {
        setAccessibleDescription(model() && model()->rowCount() == 0 ? m_emptyText : QString());
        viewport()->update();
    };
    connect(m_list, &QAbstractItemModel::modelReset, this, describe);
    // Run once at once, since the connection only reports later resets.
    describe();
}

void LookupListBox::paintEvent(QPaintEvent *event)
{
    QListView::paintEvent(event);
    if (m_emptyText.isEmpty() || (model() && model()->rowCount() > 0))
        return;
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::PlaceholderText));
    painter.drawText(viewport()->rect().adjusted(8, 8, -8, -8), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                     m_emptyText);
}

void LookupListBox::clearChoice()
{
    // The data set's current row is left alone, and currentChanged doesn't choose because no key
    // press is being handled.
    m_key = QVariant();
    clearSelection();
    setCurrentIndex({});
}

} // namespace lantira
