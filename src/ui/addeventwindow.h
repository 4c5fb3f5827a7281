#pragma once

#include <QDialog>
#include <QVariant>

class QFileDialog;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace lantira {

class DataModule;
class DateBox;
class LookupComboBox;
class StagingList;

// The described object names of Form4's controls: the window sets them, tests find the controls by them.
namespace objectNames::addEvent {
inline constexpr QLatin1String Window{"Form4"};
inline constexpr QLatin1String SectionLabel{"sLabel1"};
inline constexpr QLatin1String SectionBox{"sDBLookupComboBox1"};
inline constexpr QLatin1String NameLabel{"sLabel2"};
inline constexpr QLatin1String NameBox{"sMemo1"};
inline constexpr QLatin1String PlanLabel{"sLabel3"};
inline constexpr QLatin1String PlanDate{"sDateEdit1"};
inline constexpr QLatin1String OrderLabel{"sLabel4"};
inline constexpr QLatin1String OrderFileBox{"sEdit1"};
inline constexpr QLatin1String ChooseOrderButton{"sBitBtn1"};
inline constexpr QLatin1String LinkLabel{"sLabel5"};
inline constexpr QLatin1String LinkBox{"sEdit2"};
inline constexpr QLatin1String SupervisorLabel{"sLabel7"};
inline constexpr QLatin1String SupervisorBox{"sDBLookupComboBox2"};
inline constexpr QLatin1String ExecutorsLabel{"sLabel6"};
inline constexpr QLatin1String PeopleGrid{"sDBGrid1"};
inline constexpr QLatin1String OpenPanelButton{"sBitBtn4"};
inline constexpr QLatin1String TaskPanel{"sPanel1"};
inline constexpr QLatin1String AddButton{"sBitBtn2"};
inline constexpr QLatin1String CancelButton{"sBitBtn3"};
inline constexpr QLatin1String OpenDialog{"sOpenDialog1"};
} // namespace objectNames::addEvent

// Form4: a new event with its order document and its first assignments.
class AddEventWindow final : public QDialog
{
    Q_OBJECT

public:
    explicit AddEventWindow(DataModule &dm, QWidget *parent = nullptr);

    // The main window's presets before each showing: section (null for none), supervisor,
    // plan date = today, staging counter = 1.
    void prepare(const QVariant &sectionKey, qint64 supervisorId);

    StagingList *staging() const { return m_staging; }
    QFileDialog *openDialog() const { return m_openDialog; }

    // "...": the order file chosen in the open dialog; a cancelled dialog changes nothing.
    void chooseOrderFile();
    // "Добавить": writes the event and its staged assignments together; inputs that cannot be
    // stored are refused with a message and kept.
    void addEvent();
    // "Отменить": forgets the staged entries and the typed name, file and link, and closes.
    // With entries staged it asks first; "Нет" keeps everything.
    void discard();

    // Escape and the close box: with entries staged it asks first, as discard() does.
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    DataModule &m_dm;
    LookupComboBox *m_section = nullptr;
    QPlainTextEdit *m_name = nullptr;
    DateBox *m_plan = nullptr;
    QLineEdit *m_orderFile = nullptr;
    QPushButton *m_chooseOrder = nullptr;
    QLineEdit *m_link = nullptr;
    LookupComboBox *m_supervisor = nullptr;
    StagingList *m_staging = nullptr;
    QPushButton *m_openPanel = nullptr;
    QPushButton *m_add = nullptr;
    QPushButton *m_cancel = nullptr;
    QFileDialog *m_openDialog = nullptr;
};

} // namespace lantira
