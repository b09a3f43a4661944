// Puts the sheet on paper: the used area's shown texts, aligned by their kind and drawn in their
// cells' styles as the grid shows them, cut into pages that fit the paper, for a printer (with a
// preview) or a PDF file. Sizes are the grid's pixels, a page showing kPixelsPerInch of them to an
// inch, so a column is as wide on paper as on a common screen.
// Invariant: the layout (pages) and the painting use the same sizes, so each page paints exactly
// the cells the layout gave it, and every cell of the used area is on exactly one page.
#pragma once

#include <QList>
#include <QRect>
#include <QSizeF>
#include <QString>

#include <optional>

class QPagedPaintDevice;
class QWidget;
class SheetModel;

class SheetPrinter {
public:
    SheetPrinter() = delete;

    static constexpr double kPixelsPerInch = 96;

    // What a user chooses to put on the pages besides the cells.
    struct Options {
        bool gridLines = true;
        // Column letters above and row numbers beside the cells, on every page.
        bool headers = true;
        bool pageNumbers = true;
    };

    // The sizes of a printed sheet, in the grid's pixels.
    struct Metrics {
        // A column the user did not resize: the grid's default section width.
        int columnWidth = 100;
        int rowHeight = 20;
        int rowHeaderWidth = 40;
        // The band below the cells that holds the page number.
        int footerHeight = 24;
    };
    // The metrics of this program's style and font.
    static Metrics metrics();

    // What painting or writing pages did: how many pages, or why there are none.
    struct Result {
        int pages = 0;
        QString error;
        bool ok() const { return error.isEmpty(); }
    };

    // The cells on each page, in page order (x columns, y rows), for pages of pageSize pixels
    // inside their margins: the columns that fit across form a band, and the used area's first
    // rows are printed band after band, left to right, before the next rows. A column wider than
    // the page has a page of its own, cut at its edge. Empty for an empty sheet.
    static QList<QRect> pages(const SheetModel &model, const QSizeF &pageSize, const Options &options,
                              const Metrics &metrics = SheetPrinter::metrics());

    // Paints the pages on device, which is ready for its first page.
    static Result render(const SheetModel &model, QPagedPaintDevice &device, const Options &options);

    // Writes the pages to a PDF file on A4 portrait paper; the file is replaced only once it is
    // whole.
    static Result exportPdf(const SheetModel &model, const QString &path, const Options &options);
    // Asks which options an export uses; none when the user cancels.
    static std::optional<Options> askOptions(QWidget *parent);
    // The print preview, with the options beside it; the pages printed, none when it was closed.
    static Result print(QWidget *parent, const SheetModel &model);
};
