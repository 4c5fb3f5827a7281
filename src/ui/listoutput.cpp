/*
 * Takes a grid's list out of the program, as a CSV file or on paper. Both ways ask through a
 * dialog first, return quietly when the person cancels, and then read the titles and rows as the
 * grid shows them. For paper, ListPrint turns its own copy of the list into an HTML table, lets
 * QTextDocument break it into pages and paints each page under a header line. A missing file name
 * or an unavailable printer is reported by throwing Error.
 */
#include "listoutput.h"

#include "data/csv.h"
#include "data/error.h"
#include "datagrid.h"
#include "documenttransfer.h"
#include "filedialogs.h"
#include "guard.h"
#include "messages.h"

#include <QAbstractTextDocumentLayout>
#include <QFileDialog>
#include <QFileInfo>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QTextDocument>

namespace lantira {

void addListOutputItems(QMenu &menu, QWidget *window, std::function<void()> exportList, std::function<void()> printList)
{
    QAction *exportCsv = menu.addAction(ExportCsvCaption);
    exportCsv->setObjectName(QStringLiteral("ExportCsv"));
    QAction *print = menu.addAction(PrintCaption);
    print->setObjectName(QStringLiteral("PrintList"));
    // The callbacks are moved into the connections, so they must own or outlive whatever they use
    // for as long as the menu can run them.
    connectCommand(exportCsv, &QAction::triggered, window, std::move(exportList));
    connectCommand(print, &QAction::triggered, window, std::move(printList));
}

QFileDialog *createCsvSaveDialog(QWidget *window)
{
    QFileDialog *dialog = createFileDialog(window, QStringLiteral("CsvSaveDialog"));
    dialog->setWindowTitle(QStringLiteral("Экспорт в CSV"));
    prepareSaveDialog(*dialog);
    return dialog;
}

void exportGridToCsv(QWidget *parent, const DataGrid &grid, QFileDialog &dialog, const QString &suggestedName)
{
    // Set on each call, because the caller may pass the same dialog again with its last choice
    // still in it.
    dialog.setNameFilters({CsvNameFilter});
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    dialog.selectFile(suggestedName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString target = dialog.selectedFiles().constFirst();
    // An empty name or a folder stops the export before anything is written.
    if (target.isEmpty() || QFileInfo(target).isDir())
        throw Error(QStringLiteral("Не указано имя файла. Ничего не записано."));
    if (QFileInfo::exists(target) &&
        !Messages::question(parent, replaceFileQuestion(QFileInfo(target).fileName())))
        return;
    // The rows are read after the dialogs have closed, so the file holds the list as it stands at
    // that moment.
    csv::write(target, grid.shownTitles(), grid.shownRows());
}

void printGrid(QWidget *parent, const DataGrid &grid, const QString &caption)
{
    // The name and the orientation are set before the print dialog is created, so it starts from
    // them. A list of six columns starts in landscape; one of four keeps the printer's own
    // orientation.
    QPrinter printer(QPrinter::HighResolution);
    // The name the print dialog offers for a PDF file: quotes have no place in a file name.
    printer.setDocName(QString(caption).remove(QLatin1Char('"')));
    // Wide tables fit better across the page.
    if (grid.shownTitles().size() > 4)
        printer.setPageOrientation(QPageLayout::Landscape);
    QPrintDialog dialog(&printer, parent);
    dialog.setObjectName(QStringLiteral("PrintDialog"));
    dialog.setWindowTitle(QStringLiteral("Печать"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    ListPrint(caption, QDate::currentDate(), grid.shownTitles(), grid.shownRows()).print(printer);
}

ListPrint::ListPrint(QString caption, QDate date, QStringList titles, QList<QStringList> rows)
    : m_caption(std::move(caption))
    , m_date(date)
    , m_titles(std::move(titles))
    , m_rows(std::move(rows))
{}

QString ListPrint::headerRight(int page, int pages) const
{
    return QStringLiteral("%1, стр. %2 из %3").arg(QLocale().toString(m_date, QStringLiteral("dd.MM.yyyy"))).arg(page).arg(pages);
}

QString ListPrint::tableHtml() const
{
    const auto cell = [](const QString &text) {
        // Escaping comes first; the line break tags put in afterwards would otherwise be escaped
        // too and print as text.
        return text.toHtmlEscaped().replace(QLatin1Char('\n'), QLatin1String("<br/>"));
    };
    // The titles go into a table head, which QTextDocument repeats at the top of each page the
    // table reaches.
    QString html = QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"4\" width=\"100%\"><thead><tr>");
    for (const QString &t : m_titles)
        html += QStringLiteral("<th>%1</th>").arg(cell(t));
    html += QStringLiteral("</tr></thead>");
    for (const QStringList &row : m_rows) {
        html += QStringLiteral("<tr>");
        for (const QString &value : row)
            html += QStringLiteral("<td>%1</td>").arg(cell(value));
        html += QStringLiteral("</tr>");
    }
    return html + QStringLiteral("</table>");
}

int ListPrint::print(QPrinter &printer) const
{
    QPainter painter;
    if (!painter.begin(&printer))
        throw Error(QStringLiteral("Печать не началась: принтер или файл недоступен."));
    // The viewport is in the printer's own pixels, and so are the sizes worked out from it below.
    const QRectF page = painter.viewport();
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(9);
    QFont headerFont = font;
    headerFont.setBold(true);
    const QFontMetricsF metrics(headerFont, &printer);
    // Two line heights: one for the header text and one left blank above the table.
    const qreal headerHeight = metrics.height() * 2;

    QTextDocument document;
    // The layout has to measure for the printer; with screen metrics the text would come out far
    // too small on a high resolution page.
    document.documentLayout()->setPaintDevice(&printer);
    document.setDefaultFont(font);
    document.setHtml(tableHtml());
    // Each document page is shorter than the paper by the header, and the page count depends on
    // this size.
    document.setPageSize(QSizeF(page.width(), page.height() - headerHeight));
    const int pages = document.pageCount();
    const qreal body = page.height() - headerHeight;
    for (int p = 0; p < pages; ++p) {
        if (p > 0)
            printer.newPage();
        painter.setFont(headerFont);
        const QRectF line(0, 0, page.width(), metrics.height());
        painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, headerLeft());
        painter.drawText(line, Qt::AlignRight | Qt::AlignVCenter, headerRight(p + 1, pages));
        // Without save and restore the shifts would add up and carry the next page's header away.
        painter.save();
        // Moves this page's slice of the document to just below the header. With a page height of
        // 1000 and a header of 60 the body is 940; for p = 2 the slice starts at 1880, the shift
        // is 60 - 1880 = -1820, and it lands at 60.
        painter.translate(0, headerHeight - p * body);
        document.drawContents(&painter, QRectF(0, p * body, page.width(), body));
        painter.restore();
    }
    painter.end();
    return pages;
}

} // namespace lantira
