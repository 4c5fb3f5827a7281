#pragma once

#include "data/events.h"
#include "filedialogs.h"
#include "messages.h"

#include <QLatin1String>
#include <QString>

class QFileDialog;
class QGridLayout;
class QHBoxLayout;
class QKeyEvent;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace lantira {

class DataModule;
class DateBox;
class LookupComboBox;

// The described object names of Form4's event fields, which the edit-event window's fields share:
// the form sets them, tests find the controls by them.
namespace objectNames::eventFields {
inline constexpr QLatin1String SectionLabel{"sLabel1"};
inline constexpr QLatin1String SectionBox{"sDBLookupComboBox1"};
inline constexpr QLatin1String NameLabel{"sLabel2"};
inline constexpr QLatin1String NameBox{"sMemo1"};
inline constexpr QLatin1String PlanLabel{"sLabel3"};
inline constexpr QLatin1String PlanDate{"sDateEdit1"};
inline constexpr QLatin1String OrderLabel{"sLabel4"};
inline constexpr QLatin1String OrderFileBox{"sEdit1"};
inline constexpr QLatin1String LinkLabel{"sLabel5"};
inline constexpr QLatin1String LinkBox{"sEdit2"};
inline constexpr QLatin1String SupervisorLabel{"sLabel7"};
inline constexpr QLatin1String SupervisorBox{"sDBLookupComboBox2"};
inline constexpr QLatin1String OpenDialog{"sOpenDialog1"};
} // namespace objectNames::eventFields

// An event's own fields as its supervisor enters them, captioned in a grid in Form4's order:
// section, name, planned date, order document (its file's box and the window's button beside it),
// link, supervisor; and the order's open dialog. One form for the add-event and the edit-event
// window. The controls are children of the window.
class EventFieldsForm final
{
public:
    // Asked before what was typed into the fields is dropped.
    static inline const QString DiscardQuestion = Messages::DiscardInputQuestion;

    // `orderButton` is the window's own command beside the order file's box.
    EventFieldsForm(QWidget *window, DataModule &dm, QPushButton *orderButton);
    Q_DISABLE_COPY_MOVE(EventFieldsForm)

    QGridLayout *layout() const { return m_layout; }
    LookupComboBox *section() const { return m_section; }
    QPlainTextEdit *name() const { return m_name; }
    DateBox *plan() const { return m_plan; }
    QLineEdit *orderFile() const { return m_orderFile; }
    QPushButton *orderButton() const { return m_orderButton; }
    QLineEdit *link() const { return m_link; }
    LookupComboBox *supervisor() const { return m_supervisor; }
    QFileDialog *openDialog() const { return m_openDialog.get(); }

    // The fields as the boxes hold them; a planned date box without a digit is no date. The order
    // file's box is the window's to read.
    events::EventFields fields() const;
    // Shows `fields` in the boxes, the order's file name in its box.
    void show(const events::EventFields &fields);
    // Whether the name, the order file or the link holds any text.
    bool hasText() const;
    // Empties the name, the order file and the link.
    void clearTexts();

    // The order document chosen in the open dialog, shown in its box; empty when it was cancelled,
    // which leaves the box as it was.
    QString chooseOrderFile();

    // A window's two commands under the fields: a 153 x 41 button with a picture.
    static QPushButton *commandButton(QWidget *window, QLatin1String name, int picture, const QString &caption,
                                      const QString &accessibleName);
    // The row that holds them, spaced as Form4's; `store` is the window's default button.
    static QHBoxLayout *commandRow(QPushButton *store, QPushButton *cancel);
    // Enter on a focused button other than the window's default `store` presses that button, so
    // only `store` and the fields themselves store; returns whether it did.
    static bool pressFocusedButton(QWidget *window, QKeyEvent *event, const QPushButton *store);

private:
    LookupComboBox *m_section = nullptr;
    QPlainTextEdit *m_name = nullptr;
    DateBox *m_plan = nullptr;
    QLineEdit *m_orderFile = nullptr;
    QPushButton *m_orderButton = nullptr;
    QLineEdit *m_link = nullptr;
    LookupComboBox *m_supervisor = nullptr;
    FileDialogSlot m_openDialog;
    QGridLayout *m_layout = nullptr;
};

} // namespace lantira
