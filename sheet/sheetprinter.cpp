// Printing and PDF export. The painter is scaled so that everything is drawn in the grid's pixels;
// fonts are sized to match, so a text takes the same share of its cell on paper as on the screen.
#include "sheetprinter.h"

#include "model/geometry.h"
#include "model/sheetmodel.h"
#include "sheetitemmodel.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QMainWindow>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QSaveFile>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace {

constexpr double kMarginMillimetres = 15;
// Dots per inch of an exported PDF: fine enough that no line or letter lands visibly off its place.
constexpr int kPdfResolution = 300;
// Between a cell's edge and its text, as the grid's items leave.
constexpr double kPadding = 3;
constexpr double kLineWidth = 0.75;

const QColor kGridLine = QColor(0xC8, 0xCD, 0xD2);
const QColor kHeaderFill = QColor(0xF1, 0xF3, 0xF5);
const QColor kHeaderLine = QColor(0xA9, 0xB0, 0xB8);
const QColor kHeaderText = QColor(0x44, 0x4A, 0x52);

const QString kEmptySheet = QStringLiteral("the sheet is empty; there is nothing to put on a page");

// The user's choices, each with the check box that sets it.
struct Choice {
    const char *label;
    bool SheetPrinter::Options::*flag;
};
// A flag listed here gets its check box in both the export dialog and the print preview; labels
// are read as Latin-1.
const Choice kChoices[] = {
    {"Grid lines", &SheetPrinter::Options::gridLines},
    {"Column and row headers", &SheetPrinter::Options::headers},
    {"Page numbers", &SheetPrinter::Options::pageNumbers},
};

// One check box per choice, showing options and writing into it; changed runs after each write.
QList<QCheckBox *> choiceBoxes(SheetPrinter::Options &options, QWidget *parent, const std::function<void()> &changed)
{
    QList<QCheckBox *> boxes;
    for (const Choice &choice : kChoices) {
        auto *box = new QCheckBox(QString::fromLatin1(choice.label), parent);
        // Set before the signal is connected, so showing the present value does not run changed.
        box->setChecked(options.*choice.flag);
        // options is held by reference and has to outlive the boxes, while changed is copied; with
        // the box as context the connection ends with it.
        QObject::connect(box, &QCheckBox::toggled, box, [&options, flag = choice.flag, changed](bool on) {
            options.*flag = on;
            changed();
        });
        boxes.append(box);
    }
    return boxes;
}

QPageLayout paperLayout()
{
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                       QMarginsF(kMarginMillimetres, kMarginMillimetres, kMarginMillimetres, kMarginMillimetres),
                       QPageLayout::Millimeter);
}

int widthOf(const SheetModel &model, int col, const SheetPrinter::Metrics &metrics)
{
    const int width = model.columnWidth(col);
    return width > 0 ? width : metrics.columnWidth;
}

// The application's font at its size on a screen of kPixelsPerInch, for a device painted through
// a scale of its resolution over kPixelsPerInch.
QFont pageFont(const QPaintDevice &device)
{
    QFont font = QApplication::font();
    const double points = font.pointSizeF() > 0 ? font.pointSizeF()
                                                : font.pixelSize() * 72.0 / SheetPrinter::kPixelsPerInch;
    // The painter's scale enlarges the font too, so it is divided out here. Were kPixelsPerInch
    // 96, a 10 point font at 300 dots per inch would be set to 3.2 points, about 13.3 units, which
    // the scale of 3.125 takes to 41.7 dots: 10 points on paper.
    font.setPointSizeF(points * SheetPrinter::kPixelsPerInch / device.logicalDpiY());
    return font;
}

// One page, painted in the grid's pixels from the top-left corner inside the margins.
class Page {
public:
    // Keeps references to its arguments but copies the painter's font, so the page font has to be
    // set before a Page is made; later, paintCell leaves styled fonts on the painter.
    Page(QPainter &painter, const SheetModel &model, const SheetPrinter::Options &options,
         const SheetPrinter::Metrics &metrics, const QSizeF &size)
        : painter(painter), model(model), options(options), metrics(metrics), size(size), font(painter.font())
    {
    }

    // Layers go down in order: fills, grid lines, texts, then headers and footer. Fills painted
    // later would hide part of the lines along their edges, and the text under them.
    void paint(const QRect &area, int number, int count)
    {
        const double left = options.headers ? metrics.rowHeaderWidth : 0;
        const double top = options.headers ? metrics.rowHeight : 0;
        // Column edges, the last column cut at the page's edge.
        QList<double> xs{left};
        // xs gets one edge more than there are columns, xs[i] and xs[i + 1] bounding column i of
        // the area. The cut matters for a column wider than the page: with 40 for row headers on a
        // page 500 wide, a column of 600 has edges 40 and 500.
        for (int col = area.left(); col <= area.right(); ++col)
            xs.append(std::min(xs.last() + widthOf(model, col, metrics), size.width()));
        const double bottom = top + area.height() * metrics.rowHeight;
        const auto cellRect = [&](int row, int col) {
            const int i = col - area.left();
            return QRectF(xs[i], top + (row - area.top()) * metrics.rowHeight, xs[i + 1] - xs[i], metrics.rowHeight);
        };

        for (int row = area.top(); row <= area.bottom(); ++row)
            for (int col = area.left(); col <= area.right(); ++col)
                if (const auto fill = model.style(row, col).fill)
                    painter.fillRect(cellRect(row, col), QColor(QRgb(*fill)));
        if (options.gridLines) {
            painter.setPen(QPen(kGridLine, kLineWidth));
            for (int i = 0; i <= area.height(); ++i) {
                const double y = top + i * metrics.rowHeight;
                painter.drawLine(QLineF(left, y, xs.last(), y));
            }
            for (double x : xs)
                painter.drawLine(QLineF(x, top, x, bottom));
        }
        for (int row = area.top(); row <= area.bottom(); ++row)
            for (int col = area.left(); col <= area.right(); ++col)
                paintCell(row, col, cellRect(row, col));

        if (options.headers) {
            for (int col = area.left(); col <= area.right(); ++col) {
                const QRectF cell = cellRect(area.top(), col);
                paintHeader(QRectF(cell.left(), 0, cell.width(), top), Geometry::columnLetter(col));
            }
            for (int row = area.top(); row <= area.bottom(); ++row)
                paintHeader(QRectF(0, cellRect(row, area.left()).top(), left, metrics.rowHeight),
                            QString::number(row + 1));
            paintHeader(QRectF(0, 0, left, top), QString());
        }
        if (options.pageNumbers) {
            painter.setFont(font);
            painter.setPen(kHeaderText);
            painter.drawText(QRectF(0, size.height() - metrics.footerHeight, size.width(), metrics.footerHeight),
                             Qt::AlignHCenter | Qt::AlignBottom,
                             QStringLiteral("Page %1 of %2").arg(number).arg(count));
        }
    }

private:
    // The shown text as the grid shows it: its length bounded as there, cut with an ellipsis at the
    // cell's edge.
    void paintCell(int row, int col, const QRectF &cell)
    {
        const QString &shown = model.shown(row, col);
        if (shown.isEmpty())
            return;
        const CellStyle style = model.style(row, col);
        painter.setFont(SheetItemModel::styledFont(font, style));
        painter.setPen(style.color ? QColor(QRgb(*style.color)) : QColor(Qt::black));
        const QRectF inside = cell.adjusted(kPadding, 0, -kPadding, 0);
        // Measured with the font just set, as a bold text runs wider. The length is bounded before
        // the ellipsis is worked out, which spares measuring a very long text. A cell 100 wide has
        // 94 for its text.
        const QString text = painter.fontMetrics().elidedText(shown.left(SheetItemModel::kShownLimit), Qt::ElideRight,
                                                              int(inside.width()));
        painter.drawText(inside, int(SheetItemModel::alignmentFor(model.shownKind(row, col))) | Qt::TextSingleLine,
                         text);
    }

    void paintHeader(const QRectF &rect, const QString &text)
    {
        painter.fillRect(rect, kHeaderFill);
        painter.setPen(QPen(kHeaderLine, kLineWidth));
        painter.drawRect(rect);
        painter.setFont(font);
        painter.setPen(kHeaderText);
        painter.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, text);
    }

    QPainter &painter;
    const SheetModel &model;
    const SheetPrinter::Options &options;
    const SheetPrinter::Metrics &metrics;
    const QSizeF size;
    const QFont font;
};

} // namespace

// Starts from the struct's own values and raises them where the application's font needs more: a
// font 20 high asks for rows of at least 26. The footer comes last because it depends on the row
// height just settled. Needs a running QApplication.
SheetPrinter::Metrics SheetPrinter::metrics()
{
    Metrics metrics;
    metrics.columnWidth = QApplication::style()->pixelMetric(QStyle::PM_HeaderDefaultSectionSizeHorizontal);
    // Room for a line of the font and for the widest row number, however large the font is.
    const QFontMetrics font(QApplication::font());
    metrics.rowHeight = std::max(metrics.rowHeight, font.height() + 6);
    metrics.rowHeaderWidth = std::max(metrics.rowHeaderWidth,
                                      font.horizontalAdvance(QString::number(Geometry::kRows)) + 4 * int(kPadding));
    metrics.footerHeight = std::max(metrics.footerHeight, metrics.rowHeight + 4);
    return metrics;
}

// Splits the used area into bands of columns that fit across and blocks of rows that fit down,
// then pairs them, the bands of one block before the next block. With 100 rows, 40 to a page and 2
// bands there are 6 pages: rows 1 to 40 on the first two, 41 to 80 on the next two, 81 to 100 on
// the last two. Empty when nothing is used.
QList<QRect> SheetPrinter::pages(const SheetModel &model, const QSizeF &pageSize, const Options &options,
                                 const Metrics &metrics)
{
    const QRect used = model.usedArea();
    if (used.isEmpty())
        return {};
    const double across = pageSize.width() - (options.headers ? metrics.rowHeaderWidth : 0);
    QList<std::pair<int, int>> bands;
    for (int first = used.left(); first <= used.right();) {
        int last = first;
        // Looks at the next column before taking it: with 500 across, three columns of 200 give a
        // band of two (400) and a band of one. The first column is taken unchecked, so one wider
        // than the page gets a band alone and the outer loop still moves on.
        for (double width = widthOf(model, first, metrics);
             last < used.right() && width + widthOf(model, last + 1, metrics) <= across; ++last)
            width += widthOf(model, last + 1, metrics);
        bands.append({first, last});
        first = last + 1;
    }
    const double down = pageSize.height() - (options.headers ? metrics.rowHeight : 0)
        - (options.pageNumbers ? metrics.footerHeight : 0);
    // At least one row, or a page too low for any would leave top unchanged and the loop below
    // without end.
    const int rows = std::max(1, int(down / metrics.rowHeight));

    QList<QRect> areas;
    for (int top = used.top(); top <= used.bottom(); top += rows) {
        const int bottom = std::min(top + rows - 1, used.bottom());
        for (const auto &[first, last] : bands)
            areas.append(QRect(QPoint(first, top), QPoint(last, bottom)));
    }
    return areas;
}

SheetPrinter::Result SheetPrinter::render(const SheetModel &model, QPagedPaintDevice &device, const Options &options)
{
    if (model.usedArea().isEmpty())
        return {0, kEmptySheet};
    QPainter painter;
    if (!painter.begin(&device))
        return {0, QStringLiteral("the pages could not be started")};
    // From here a unit of the painter is a grid pixel, and dividing the device's size by the scale
    // gives the page inside the margins in the same unit.
    const double scale = device.logicalDpiX() / kPixelsPerInch;
    painter.scale(scale, scale);
    painter.setFont(pageFont(device));
    const QSizeF size(device.width() / scale, device.height() / scale);
    const Metrics sizes = metrics();
    const QList<QRect> areas = pages(model, size, options, sizes);
    Page page(painter, model, options, sizes, size);
    for (int i = 0; i < areas.size(); ++i) {
        // begin has already opened the first page, so a new one is asked for only between pages;
        // asking earlier would put a blank sheet in front.
        if (i > 0 && !device.newPage())
            return {0, QStringLiteral("a new page could not be started")};
        page.paint(areas[i], i + 1, int(areas.size()));
    }
    if (!painter.end())
        return {0, QStringLiteral("the pages could not be finished")};
    return {int(areas.size()), QString()};
}

SheetPrinter::Result SheetPrinter::exportPdf(const SheetModel &model, const QString &path, const Options &options)
{
    if (model.usedArea().isEmpty())
        return {0, kEmptySheet};
    // QSaveFile writes to a temporary file that takes the place of path on commit, so a failed
    // rendering leaves an existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {0, file.errorString()};
    Result written;
    {
        QPdfWriter writer(&file);
        // The resolution has to be set before rendering, which takes its scale and font size from
        // it.
        writer.setResolution(kPdfResolution);
        writer.setPageLayout(paperLayout());
        writer.setCreator(QStringLiteral("Zentoria Vadide"));
        written = render(model, writer, options);
    }
    if (!written.ok())
        return written;
    if (!file.commit())
        return {0, file.errorString()};
    return written;
}

std::optional<SheetPrinter::Options> SheetPrinter::askOptions(QWidget *parent)
{
    // Made before the dialog, whose check boxes write into it until they go.
    Options options;
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Export PDF"));
    auto *layout = new QVBoxLayout(&dialog);
    for (QCheckBox *box : choiceBoxes(options, &dialog, [] {}))
        layout->addWidget(box);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Export\u2026"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    // Cancelling gives no value, so a caller can tell it from options that are all switched off.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return options;
}

SheetPrinter::Result SheetPrinter::print(QWidget *parent, const SheetModel &model)
{
    if (model.usedArea().isEmpty())
        return {0, kEmptySheet};
    // These, like the printer, come before the dialog because its handlers refer to them until it
    // goes.
    Options options;
    Result printed;
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(paperLayout());
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setWindowTitle(QStringLiteral("Print"));
    if (parent)
        dialog.resize(parent->window()->size() * 0.9);
    // Comes for each redraw of the preview and again for the printing itself, so printed holds the
    // outcome of the latest run.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [&](QPrinter *target) { printed = render(model, *target, options); });
    // The choices sit on a bar of their own under the preview's tool bar, which is full already,
    // and show at once in the preview.
    auto *preview = dialog.findChild<QPrintPreviewWidget *>();
    // Both are found inside Qt's own dialog by type; without either, there are no check boxes and
    // printing goes on with the default options.
    if (auto *frame = dialog.findChild<QMainWindow *>(); frame && preview) {
        frame->addToolBarBreak();
        QToolBar *bar = frame->addToolBar(QStringLiteral("Print options"));
        bar->setMovable(false);
        // A toggle writes the option, then has the preview ask for its pages again, so render runs
        // with the new choice.
        for (QCheckBox *box : choiceBoxes(options, bar, [preview] { preview->updatePreview(); }))
            bar->addWidget(box);
    }
    // printed may already hold a preview's page count, so a cancelled dialog answers with a fresh
    // Result instead.
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return printed;
}
