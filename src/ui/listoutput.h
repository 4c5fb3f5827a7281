#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QFileDialog;
class QMenu;
class QPrinter;
class QWidget;

namespace lantira {

class DataGrid;

// Lists as the person sees them, taken out of the program: a CSV file, or paper (or PDF).

// The commands that take a list out, in every menu that offers them (objectNames ExportCsv and
// PrintList).
inline const QString ExportCsvCaption = QStringLiteral("Экспорт в CSV…");
inline const QString PrintCaption = QStringLiteral("Печать…");

// Adds both commands to a list's menu (objectNames ExportCsv and PrintList), run for `window`.
void addListOutputItems(QMenu &menu, QWidget *window, std::function<void()> exportList, std::function<void()> printList);

// The save dialog of a window's CSV export (CsvSaveDialog).
QFileDialog *createCsvSaveDialog(QWidget *window);

// The filter of the CSV save dialog.
inline const QString CsvNameFilter = QStringLiteral("Таблица CSV (*.csv)");

// Asked before an existing file is replaced.
inline QString replaceFileQuestion(const QString &fileName)
{
    return QStringLiteral("Файл «%1» уже есть. Заменить его?").arg(fileName);
}

// Asks where to save (offering `suggestedName`) and writes the grid's shown titles and rows
// there as CSV. An existing file is replaced only after the person says Yes.
void exportGridToCsv(QWidget *parent, const DataGrid &grid, QFileDialog &dialog, const QString &suggestedName);

// Shows Qt's print dialog and prints the grid's shown list (or saves it as PDF, as chosen there),
// under a header with `caption` and today's date.
void printGrid(QWidget *parent, const DataGrid &grid, const QString &caption);

// A printed list: every page starts with a header line (the caption at the left, the date and
// the page number at the right), then the table; its title row repeats on every page and a row
// never splits across pages.
class ListPrint final
{
public:
    ListPrint(QString caption, QDate date, QStringList titles, QList<QStringList> rows);

    // Lays the list out on the printer's pages and paints them; returns the number of pages.
    int print(QPrinter &printer) const;

    // The texts of a page's header line.
    QString headerLeft() const { return m_caption; }
    QString headerRight(int page, int pages) const;

private:
    QString tableHtml() const;

    QString m_caption;
    QDate m_date;
    QStringList m_titles;
    QList<QStringList> m_rows;
};

} // namespace lantira
