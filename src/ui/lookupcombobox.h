#pragma once

#include <QComboBox>
#include <QElapsedTimer>
#include <QPointer>
#include <QVariant>

namespace lantira {

class DataSet;
class FieldListModel;

// A drop-down list of a data set's rows: shows `listField` and holds nothing else, keyed by
// `keyField`. Choosing a row makes it the data set's current row. Typed letters choose the
// first name that begins with them, case ignored, accumulating until a pause of more than
// two seconds.
class LookupComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit LookupComboBox(QWidget *parent = nullptr);
    void bind(DataSet *dataSet, const QString &listField, const QString &keyField = QStringLiteral("id"));

    // The chosen row's key; a null QVariant when nothing is chosen.
    QVariant key() const;
    // Chooses the row with this key (nothing for a null or unknown key).
    void setKey(const QVariant &key);
    QString typedPrefix() const { return m_typed; }

signals:
    void keyChanged(const QVariant &key);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void choiceChanged(int index);
    void restoreKey();

    DataSet *m_dataSet = nullptr;
    QPointer<FieldListModel> m_list;
    QString m_listField;
    QString m_keyField;
    QVariant m_key;
    QString m_typed;
    QElapsedTimer m_lastTyped;
    bool m_restoring = false;
};

} // namespace lantira
