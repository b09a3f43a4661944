/*
 * Keeps an address field and a contents field in step with the grid. Signals from the grid's
 * selection model and the sheet model lead to follow(), which refills both fields, while key
 * presses in the fields arrive through eventFilter(), which turns Enter into a jump or a commit
 * and Escape into a refill. Focus in the contents field is the mark of an edit under way: the
 * model's change handler then leaves the text alone, and commitEdit() acts only then.
 */
#include "formulabar.h"

#include "formula/formula.h"
#include "formulaassist.h"
#include "model/geometry.h"
#include "model/sheetmodel.h"
#include "sheetgrid.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

#include <optional>

// The grid must have its item model set before it is passed in, because the connections below go
// to the selection model that exists now.
FormulaBar::FormulaBar(SheetModel *model, SheetGrid *grid, QWidget *parent)
    : QWidget(parent), model(model), grid(grid), address(new QLineEdit(this)), contents(new QLineEdit(this))
{
    address->setAccessibleName(QStringLiteral("Cell address"));
    address->setToolTip(
        QStringLiteral("Cell address: type one, or a range such as B2:D9, and press Enter to go there"));
    address->setFixedWidth(address->fontMetrics().averageCharWidth() * 12);
    contents->setAccessibleName(QStringLiteral("Cell contents"));
    contents->setToolTip(QStringLiteral("What the cell holds: edit it and press Enter"));
    contents->setMaxLength(Geometry::kMaxCellText);
    auto *fx = new QLabel(QStringLiteral("fx"), this);
    fx->setStyleSheet(QStringLiteral("color:#888;font-style:italic"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(4);
    layout->addWidget(address);
    layout->addWidget(fx);
    layout->addWidget(contents, 1);
    address->installEventFilter(this);
    contents->installEventFilter(this);
    // Made after the bar's own filter, so that it sees the keys first.
    new FormulaAssist(contents);

    connect(grid->selectionModel(), &QItemSelectionModel::currentChanged, this, &FormulaBar::follow);
    // Both signals are needed: SheetGrid::selectArea() moves the current cell first and selects
    // afterwards, so at currentChanged the old selection still stands and the address would be
    // wrong.
    connect(grid->selectionModel(), &QItemSelectionModel::selectionChanged, this, &FormulaBar::follow);
    // Another sheet shown by other means than the tabs (an undo): a text typed for a cell of the
    // sheet before is dropped rather than written to this one.
    connect(model, &SheetModel::sheetsChanged, this, [this] {
        if (this->contents->hasFocus()) {
            follow();
            // With the focus gone the field no longer counts as being edited, so a later
            // commitEdit() does nothing.
            this->grid->setFocus();
        }
    });
    connect(model, &SheetModel::changed, this, [this] {
        // What the cell holds changed under the field, unless the user is typing in it.
        if (!this->contents->hasFocus())
            follow();
    });
    follow();
}

FormulaBar::~FormulaBar() = default;

// Takes one corner or two, in either order. "D9:B2" gives column 3, row 8 and then column 1, row
// 1, united to the rectangle at (1, 1) that is 3 wide and 8 high, the same as for "B2:D9".
std::optional<QRect> FormulaBar::areaOf(const QString &text)
{
    const QStringList corners = text.trimmed().split(QLatin1Char(':'));
    if (corners.isEmpty() || corners.size() > 2)
        return std::nullopt;
    QRect area;
    for (const QString &corner : corners) {
        const Formula::RefPos at = Formula::parseRef(corner.trimmed());
        if (!at.ok || at.row < 0 || at.row >= Geometry::kRows || at.col < 0 || at.col >= Geometry::kColumns)
            return std::nullopt;
        const QRect cell(at.col, at.row, 1, 1);
        // A default QRect is null, which tells the first corner from the second.
        area = area.isNull() ? cell : area.united(cell);
    }
    return area;
}

// Overwrites whatever is typed in either field, so callers that must spare an edit test the focus
// first.
void FormulaBar::follow()
{
    const int row = grid->currentRow();
    const int col = grid->currentColumn();
    if (row < 0 || col < 0) {
        address->clear();
        contents->clear();
        return;
    }
    const std::optional<QRect> area = grid->selectedArea();
    // A single cell is named "B7", not "B7:B7". With several separate areas selectedArea() has no
    // value, and the current cell is named instead.
    if (area && area->width() * area->height() > 1)
        address->setText(cellKey(area->top(), area->left()) + QLatin1Char(':')
                         + cellKey(area->bottom(), area->right()));
    else
        address->setText(cellKey(row, col));
    contents->setText(model->raw(row, col));
    // setText() leaves the cursor at the end, which would scroll a long text so that its beginning
    // is out of sight.
    contents->setCursorPosition(0);
}

bool FormulaBar::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (key->key() == Qt::Key_Escape) {
        follow();
        grid->setFocus();
        return true;
    }
    if (!enter)
        return QWidget::eventFilter(watched, event);
    if (watched == address) {
        if (const std::optional<QRect> area = areaOf(address->text())) {
            // The top left cell becomes the current one, so that is the corner scrolled into view,
            // whichever order the corners were typed in.
            grid->selectArea(*area);
            grid->scrollTo(grid->currentIndex());
            grid->setFocus();
        } else {
            follow(); // not an address of the sheet: show where the grid is
        }
        return true;
    }
    // Enter moves one row down, Shift+Enter one row up.
    commit(key->modifiers() & Qt::ShiftModifier ? -1 : 1);
    return true;
}

void FormulaBar::commitEdit()
{
    if (contents->hasFocus())
        commit(0);
}

void FormulaBar::commit(int rows)
{
    const int row = grid->currentRow();
    const int col = grid->currentColumn();
    if (row < 0 || col < 0)
        return;
    // Emitted before the write, so a directly connected slot still finds the cell's former content
    // in the model.
    emit committed(row, col);
    model->enterCell(row, col, contents->text());
    // Stops at the sheet's edge. When the current cell does move, currentChanged brings follow()
    // to load the new cell's text.
    grid->step(rows, 0);
    grid->setFocus();
}
