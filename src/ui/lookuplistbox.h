#pragma once

#include <QListView>
#include <QPointer>
#include <QVariant>

namespace lantira {

class DataSet;
class FieldListModel;

// A list of a data set's rows showing `listField` and holding nothing else; a click chooses a
// row by its `keyField`.
class LookupListBox : public QListView
{
    Q_OBJECT

public:
    explicit LookupListBox(QWidget *parent = nullptr);
    void bind(DataSet *dataSet, const QString &listField, const QString &keyField = QStringLiteral("id"));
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

    DataSet *m_dataSet = nullptr;
    QPointer<FieldListModel> m_list;
    bool m_byKeyboard = false;
    QString m_keyField;
    QVariant m_key;
    QString m_emptyText;
};

} // namespace lantira
