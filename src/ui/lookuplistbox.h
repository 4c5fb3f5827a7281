#pragma once

#include <QListView>
#include <QPointer>
#include <QVariant>

namespace lantira {

class NameList;
class FieldListModel;

// A list of a name list's rows showing the names and holding nothing else; a click chooses a
// row by its key.
class LookupListBox : public QListView
{
    Q_OBJECT

public:
    explicit LookupListBox(QWidget *parent = nullptr);
    void bind(NameList *list);
    QVariant selectedKey() const { return m_key; }
    // No row is chosen any more; nothing is signalled.
    void clearChoice();
    // Shown in the list, and told to screen readers, while it has no rows.
    void setEmptyText(const QString &text);

signals:
    // A row chosen by a click or by the keyboard, with that row's key.
    void keyClicked(const QVariant &key);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    bool viewportEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void choose(const QModelIndex &index);
    void showChoice();

    NameList *m_dataSet = nullptr;
    QPointer<FieldListModel> m_list;
    bool m_byKeyboard = false;
    QVariant m_key;
    QString m_emptyText;
};

} // namespace lantira
