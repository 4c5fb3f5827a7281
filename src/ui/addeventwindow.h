#pragma once

#include "eventfieldsform.h"

#include <QDialog>
#include <QVariant>

#include <memory>

class QFileDialog;
class QPushButton;

namespace lantira {

class DataModule;
class StagingList;

// The described object names of Form4's controls: the window sets them, tests find the controls by them.
// Its event fields' names are the shared form's (eventfieldsform.h).
namespace objectNames::addEvent {
inline constexpr QLatin1String Window{"Form4"};
using eventFields::SectionLabel;
using eventFields::SectionBox;
using eventFields::NameLabel;
using eventFields::NameBox;
using eventFields::PlanLabel;
using eventFields::PlanDate;
using eventFields::OrderLabel;
using eventFields::OrderFileBox;
inline constexpr QLatin1String ChooseOrderButton{"sBitBtn1"};
using eventFields::LinkLabel;
using eventFields::LinkBox;
using eventFields::SupervisorLabel;
using eventFields::SupervisorBox;
inline constexpr QLatin1String ExecutorsLabel{"sLabel6"};
inline constexpr QLatin1String PeopleGrid{"sDBGrid1"};
inline constexpr QLatin1String OpenPanelButton{"sBitBtn4"};
inline constexpr QLatin1String TaskPanel{"sPanel1"};
inline constexpr QLatin1String AddButton{"sBitBtn2"};
inline constexpr QLatin1String CancelButton{"sBitBtn3"};
using eventFields::OpenDialog;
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
    QFileDialog *openDialog() const { return m_form->openDialog(); }

    // "...": the order file chosen in the open dialog; a cancelled dialog changes nothing.
    void chooseOrderFile();
    // "Добавить": writes the event and its staged assignments together; inputs that cannot be
    // stored are refused with a message and kept.
    void addEvent();
    // "Отменить": forgets the staged entries and the typed name, file and link, and closes.
    // With entries staged or anything typed it asks first; "Нет" keeps everything.
    void discard();

    // Escape and the close box: with entries staged or anything typed it asks first, as discard() does.
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    // Whether what was staged or typed may go: asks when there is any.
    bool mayDiscard();

    DataModule &m_dm;
    std::unique_ptr<EventFieldsForm> m_form;
    StagingList *m_staging = nullptr;
    QPushButton *m_openPanel = nullptr;
    QPushButton *m_add = nullptr;
    QPushButton *m_cancel = nullptr;
};

} // namespace lantira
