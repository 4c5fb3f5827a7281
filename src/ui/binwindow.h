#pragma once

#include <QDialog>

class QAction;
class QFileDialog;
class QLabel;
class QMenu;
class QPushButton;

namespace lantira {

class BinList;
class DataGrid;
class DataModule;
struct Session;

// The names tests find the window's controls by.
namespace objectNames::bin {
inline constexpr QLatin1String Window{"BinWindow"};
inline constexpr QLatin1String Grid{"BinGrid"};
inline constexpr QLatin1String Menu{"BinMenu"};
inline constexpr QLatin1String RestoreButton{"RestoreButton"};
inline constexpr QLatin1String EraseButton{"EraseButton"};
inline constexpr QLatin1String RestoreItem{"RestoreItem"};
inline constexpr QLatin1String EraseItem{"EraseItem"};
inline constexpr QLatin1String DocumentsNote{"BinDocumentsNote"};
inline constexpr QLatin1String KeptForNote{"BinKeptForNote"};
} // namespace objectNames::bin

// The bin: the supervisor's own deleted events, each with what went with it. An event is put back
// whole or erased for good from here; nothing else of it can be changed while it is in the bin.
class BinWindow final : public QDialog
{
    Q_OBJECT

public:
    static inline const QString Caption = QStringLiteral("Корзина");
    // The commands, on the buttons and in the grid's menu.
    static inline const QString RestoreCaption = QStringLiteral("Восстановить");
    static inline const QString EraseCaption = QStringLiteral("Удалить навсегда");
    static inline const QString RestoreHint = QStringLiteral("Вернуть мероприятие в список со всеми задачами и отчётами (Ctrl+R)");
    static inline const QString EraseHint = QStringLiteral("Удалить мероприятие без возможности восстановления (Delete)");
    // Under the grid: the size of the documents in the bin (%1: files::sizeText), or that it is empty.
    static inline const QString DocumentsNote = QStringLiteral("Документы в корзине: %1");
    static inline const QString EmptyNote = QStringLiteral("Корзина пуста.");
    // How long an event stays here (%1: days, events::binDays).
    static inline const QString KeptForNote =
        QStringLiteral("Мероприятия хранятся в корзине %1 дн., затем администратор удаляет их навсегда.");
    // How the moment of a deletion is shown.
    static inline const QString MomentFormat = QStringLiteral("dd.MM.yyyy HH:mm");

    // The commands act for the person in `session`, read when the window opens and when they run.
    BinWindow(DataModule &dm, const Session &session, QWidget *parent = nullptr);

    // Reads the person's bin and how long it keeps events; the main window then shows it.
    void openBin();

    BinList *bin() const { return m_bin; }
    DataGrid *grid() const { return m_grid; }

    // Puts the current event back in the events list, with everything that went with it.
    void restoreEvent();
    // Asks, then erases the current event for good.
    void eraseEvent();
    // The bin as shown: to a CSV file, or to print.
    void exportBin();
    void printBin();

private:
    void buildCommands();
    void updateCommands();
    void showDocumentsSize();
    // The current event's key when it is still in the bin; refused with NotInBin (after re-reading
    // it) when another copy restored or erased it meanwhile.
    QVariant currentBinnedEvent();
    // Re-reads the event's row here and in the events list: it left the bin, or came back to the list.
    void rereadEvent(const QVariant &event);

    DataModule &m_dm;
    const Session &m_session;
    BinList *m_bin = nullptr;
    DataGrid *m_grid = nullptr;
    QMenu *m_popup = nullptr;
    QPushButton *m_restoreButton = nullptr;
    QPushButton *m_eraseButton = nullptr;
    QAction *m_restoreAction = nullptr;
    QAction *m_eraseAction = nullptr;
    QLabel *m_documents = nullptr;
    QLabel *m_keptFor = nullptr;
    QFileDialog *m_csvDialog = nullptr;
};

} // namespace lantira
