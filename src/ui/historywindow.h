#pragma once

#include <QDialog>
#include <QVariant>

class QFileDialog;
class QLabel;
class QMenu;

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
} // namespace objectNames::history

// What was judged on one event, in the order it happened: every verdict with its reason or
// comment, every report deleted and the event marked done. Read only; the list can be sorted,
// exported and printed like the others, and follows what other copies write.
class HistoryWindow final : public QDialog
{
    Q_OBJECT

public:
    static inline const QString Caption = QStringLiteral("История мероприятия");
    // How a moment of the journal is shown.
    static inline const QString MomentFormat = QStringLiteral("dd.MM.yyyy HH:mm:ss");

    HistoryWindow(Database &db, QWidget *parent = nullptr);

    // Reads the journal of `event`, named `eventName` in the heading and on paper.
    void openForEvent(const QVariant &event, const QString &eventName);

    JournalList *journal() const { return m_journal; }
    DataGrid *grid() const { return m_grid; }

    void exportJournal();
    void printJournal();

private:
    JournalList *m_journal = nullptr;
    DataGrid *m_grid = nullptr;
    QLabel *m_eventName = nullptr;
    QMenu *m_popup = nullptr;
    QFileDialog *m_csvDialog = nullptr;
};

} // namespace lantira
