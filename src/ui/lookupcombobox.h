#pragma once

#include <QComboBox>
#include <QElapsedTimer>
#include <QPointer>
#include <QVariant>

namespace lantira {

class NameList;
class FieldListModel;

// A drop-down list of a name list's rows: shows the names and holds nothing else, keyed by
// their keys. Choosing a row makes it the data set's current row. Typed letters choose the
// first name that begins with them, case ignored, accumulating until a pause of more than
// two seconds.
class LookupComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit LookupComboBox(QWidget *parent = nullptr);
    void bind(NameList *list);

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

    NameList *m_dataSet = nullptr;
    QPointer<FieldListModel> m_list;
    QVariant m_key;
    QString m_typed;
    QElapsedTimer m_lastTyped;
    bool m_restoring = false;
};

} // namespace lantira
