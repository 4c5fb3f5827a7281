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

// Form4: a new event with its order document and its first assignments.
class AddEventWindow final : public QDialog
{
    Q_OBJECT

public:
    // Widths of the proekti columns that this window fills with typed text.
    static constexpr int NameWidth = 50;
    static constexpr int UrlWidth = 250;
    static constexpr int FileNameWidth = 150;
    // Shown when an input that the event needs is missing.
    static inline const QString Incomplete = QStringLiteral("Вы ввели не все данные по мероприятию!!!");

    explicit AddEventWindow(DataModule &dm, QWidget *parent = nullptr);

    // The main window's presets before each showing: section (null for none), supervisor,
    // plan date = today, staging counter = 1.
    void prepare(const QVariant &sectionKey, int supervisorId);

    StagingList *staging() const { return m_staging; }
    QFileDialog *openDialog() const { return m_openDialog; }

    // "...": the order file chosen in the open dialog; a cancelled dialog changes nothing.
    void chooseOrderFile();
    // "Добавить": checks the inputs, then writes the event and its staged assignments together.
    void addEvent();
    // "Отменить": forgets the staged entries and the typed name, file and link, and closes.
    // With entries staged it asks first; "Нет" keeps everything.
    void discard();

    // Escape and the close box: with entries staged it asks first, as discard() does.
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QString refusal() const;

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
