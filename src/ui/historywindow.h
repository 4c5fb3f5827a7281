#pragma once

#include "filedialogs.h"

#include <QDialog>
#include <QVariant>

class QAction;
class QFileDialog;
class QLabel;
class QMenu;
class QPushButton;

namespace lantira {

class Database;
class DataGrid;
class JournalList;

// The names tests find the window's controls by.
namespace objectNames::history {
inline constexpr QLatin1String Window{"HistoryWindow"};
inline constexpr QLatin1String EventName{"HistoryEventName"};
inline constexpr QLatin1String Grid{"HistoryGrid"};
inline constexpr QLatin1String Menu{"HistoryMenu"};
inline constexpr QLatin1String SaveOrderButton{"SaveReplacedOrderButton"};
inline constexpr QLatin1String OpenOrderButton{"OpenReplacedOrderButton"};
inline constexpr QLatin1String SaveOrderItem{"SaveReplacedOrder"};
inline constexpr QLatin1String OpenOrderItem{"OpenReplacedOrder"};
inline constexpr QLatin1String SaveDialog{"HistorySaveDialog"};
} // namespace objectNames::history

// What was judged and changed on one event, in the order it happened: every verdict with its
// reason or comment, every report deleted, the event marked done, its edits. Read only; the list
// can be sorted, exported and printed like the others, and follows what other copies write. The
// row of a replaced order keeps the order it replaced, which can be saved or opened from there.
class HistoryWindow final : public QDialog
{
    Q_OBJECT

public:
    static inline const QString Caption = QStringLiteral("История мероприятия");
    // How a moment of the journal is shown.
    static inline const QString MomentFormat = QStringLiteral("dd.MM.yyyy HH:mm:ss");
    // The commands on the order a replacement took off the event, on buttons and in the menu.
    static inline const QString SaveOrderCaption = QStringLiteral("Сохранить приказ…");
    static inline const QString OpenOrderCaption = QStringLiteral("Открыть приказ");
    static inline const QString ReplacedOrderHint =
        QStringLiteral("Прежний приказ, который заменили в выбранной строке (есть только у строк замены приказа)");

    HistoryWindow(Database &db, QWidget *parent = nullptr);

    // Reads the journal of `event`, named `eventName` in the heading and on paper.
    void openForEvent(const QVariant &event, const QString &eventName);

    JournalList *journal() const { return m_journal; }
    DataGrid *grid() const { return m_grid; }

    void exportJournal();
    void printJournal();
    // The order the current row replaced: to a file the person picks, or to the desktop's viewer.
    void saveReplacedOrder();
    void openReplacedOrder();

private:
    void updateCommands();

    Database &m_db;
    JournalList *m_journal = nullptr;
    DataGrid *m_grid = nullptr;
    QLabel *m_eventName = nullptr;
    QMenu *m_popup = nullptr;
    QFileDialog *m_csvDialog = nullptr;
    FileDialogSlot m_saveDialog;
    QPushButton *m_saveButton = nullptr;
    QPushButton *m_openButton = nullptr;
    QAction *m_saveAction = nullptr;
    QAction *m_openAction = nullptr;
};

} // namespace lantira
