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

signals:
    // A row chosen by a click or by the keyboard, with that row's key.
    void keyClicked(const QVariant &key);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    bool viewportEvent(QEvent *event) override;

private:
    void choose(const QModelIndex &index);

    DataSet *m_dataSet = nullptr;
    QPointer<FieldListModel> m_list;
    bool m_byKeyboard = false;
    QString m_keyField;
    QVariant m_key;
};

} // namespace lantira
