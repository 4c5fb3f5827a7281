#pragma once

#include <QListView>
#include <QVariant>

namespace lantira {

class DataSet;

// A list of a data set's rows showing `listField`; a click chooses a row by its `keyField`.
class LookupListBox : public QListView
{
    Q_OBJECT

public:
    explicit LookupListBox(QWidget *parent = nullptr);
    void bind(DataSet *dataSet, const QString &listField, const QString &keyField = QStringLiteral("id"));
    QVariant selectedKey() const { return m_key; }

signals:
    // A click on a row (mouse), with that row's key.
    void keyClicked(const QVariant &key);

private:
    DataSet *m_dataSet = nullptr;
    QString m_keyField;
    QVariant m_key;
};

} // namespace lantira
