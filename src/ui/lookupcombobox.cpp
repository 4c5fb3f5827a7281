/*
 * Keeps the choice of a drop-down list as a record's key, not as a row number, so that it survives
 * a re-reading of the list. A choice by mouse, by typed letters or through setKey ends in
 * choiceChanged, which stores the key, moves the data set's current row and emits keyChanged.
 * While the model resets, m_restoring silences that path until restoreKey has found the key again.
 * Until bind has been called, setKey does nothing.
 */
#include "lookupcombobox.h"

#include "data/lists.h"
#include "fieldlistmodel.h"

#include <QKeyEvent>

namespace lantira {

namespace {
constexpr int TypingPauseMs = 2000;
// Letters past this length are dropped, and the search goes on with those already held.
constexpr int MaxTyped = 32;
} // namespace

LookupComboBox::LookupComboBox(QWidget *parent) : QComboBox(parent)
{
    setEditable(false);
    setInsertPolicy(QComboBox::NoInsert);
    setMaxVisibleItems(12);
    connect(this, &QComboBox::currentIndexChanged, this, &LookupComboBox::choiceChanged);
}

void LookupComboBox::bind(NameList *ds)
{
    m_dataSet = ds;
    // A combo box may choose a row by itself when it gets a model. The flag keeps that from
    // becoming the person's choice or moving the data set.
    m_restoring = true;
    const QPointer<FieldListModel> previous = m_list;
    m_list = new FieldListModel(ds, NameList::Name, this);
    setModel(m_list);
    // The combo box deletes a model of its own that it lets go; one it did not is deleted here.
    delete previous;
    setCurrentIndex(-1);
    m_restoring = false;
    m_key = QVariant();
    // The combo box empties its choice on a reset before restoreKey runs: that must not count as
    // the person's choice, or a re-reading would drop what was chosen.
    connect(m_list, &QAbstractItemModel::modelAboutToBeReset, this, [this] { m_restoring = true; });
    connect(m_list, &QAbstractItemModel::modelReset, this, &LookupComboBox::restoreKey);
}

QVariant LookupComboBox::key() const { return m_key; }

void LookupComboBox::setKey(const QVariant &key)
{
    if (!m_dataSet)
        return;
    int found = -1;
    if (!key.isNull() && key.isValid()) {
        for (int row = 0; row < m_dataSet->recordCount(); ++row) {
            // Keys are compared as text, so the number 7 finds a key stored as "7".
            if (m_dataSet->key(row).toString() == key.toString()) {
                found = row;
                break;
            }
        }
    }
    setCurrentIndex(found);
    // When setCurrentIndex has changed the row to none, choiceChanged has already cleared the key,
    // so this doesn't signal twice.
    if (found < 0 && !m_key.isNull()) {
        m_key = QVariant();
        emit keyChanged(m_key);
    }
}

void LookupComboBox::restoreKey()
{
    m_restoring = true;
    const QVariant wanted = m_key;
    int found = -1;
    for (int row = 0; !wanted.isNull() && row < m_dataSet->recordCount(); ++row)
        if (m_dataSet->key(row).toString() == wanted.toString()) {
            found = row;
            break;
        }
    // If key 7 moved from row 2 to row 5, the index becomes 5 while the key stays and nothing is
    // signalled.
    setCurrentIndex(found);
    m_restoring = false;
    if (found < 0 && !m_key.isNull()) {
        m_key = QVariant();
        emit keyChanged(m_key);
    }
}

void LookupComboBox::choiceChanged(int index)
{
    if (m_restoring || !m_dataSet)
        return;
    const QVariant newKey = index >= 0 ? m_dataSet->key(index) : QVariant();
    if (index >= 0)
        m_dataSet->setCurrentRow(index);
    // Nullness is compared separately, because equality of two variants doesn't settle it.
    if (newKey != m_key || newKey.isNull() != m_key.isNull()) {
        m_key = newKey;
        emit keyChanged(m_key);
    }
}

void LookupComboBox::keyPressEvent(QKeyEvent *event)
{
    const QString text = event->text();
    const bool modifier = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Escape) {
        m_typed.clear();
        // Left unaccepted so that the window around the box gets Escape as well.
        if (event->key() == Qt::Key_Escape)
            event->ignore();
        return;
    }
    if (!modifier && !text.isEmpty() && text.at(0).isPrint() && m_dataSet) {
        if (!m_lastTyped.isValid() || m_lastTyped.elapsed() > TypingPauseMs)
            m_typed.clear();
        m_lastTyped.restart();
        if (m_typed.size() < MaxTyped)
            m_typed += text;
        // "И" and then "в" within the pause search for "Ив". Without a match the choice stays, and
        // the letters stay too.
        for (int row = 0; row < count(); ++row) {
            if (itemText(row).startsWith(m_typed, Qt::CaseInsensitive)) {
                setCurrentIndex(row);
                break;
            }
        }
        return;
    }
    // Alt+Up opens the list as Alt+Down does; the combo box alone would move to the previous name.
    if (event->key() == Qt::Key_Up && (event->modifiers() & Qt::AltModifier)) {
        showPopup();
        return;
    }
    if ((event->key() == Qt::Key_Down || event->key() == Qt::Key_Up) && !modifier) {
        m_typed.clear();
        // With nothing chosen, either arrow chooses the first row.
        if (currentIndex() < 0) {
            if (count() > 0)
                setCurrentIndex(0);
            return;
        }
    }
    QComboBox::keyPressEvent(event);
}

} // namespace lantira
