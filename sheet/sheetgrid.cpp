/*
 * Shows a sheet in a table view and adds spreadsheet behaviour to it: zoom, data-edge cursor
 * moves, whole-line menus and a fill handle. Column widths go both ways between the sheet and the
 * header, and the showingWidths flag keeps the view's own resizing from being stored as the
 * user's. Commands such as cut, clear or extending a range are not carried out here but emitted as
 * signals. A drag of the fill handle lives in handleSource and handleTarget from press to release,
 * and painting reads both.
 */
#include "sheetgrid.h"

#include "celldelegate.h"
#include "model/geometry.h"
#include "model/sheetmodel.h"
#include "sheetitemmodel.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>

// The item model is the view's child and is set before anything that needs indexes or a selection
// model.
SheetGrid::SheetGrid(SheetModel *sheet, QWidget *parent)
    : QTableView(parent), sheet(sheet), itemModel(new SheetItemModel(sheet, this))
{
    itemModel->setBaseFont(font());
    setModel(itemModel);
    // Typing on a selected cell starts editing over it, as the keys of any spreadsheet expect.
    setEditTriggers(editTriggers() | AnyKeyPressed);
    auto *cells = new CellDelegate(this);
    setItemDelegate(cells);
    connect(cells, &CellDelegate::committed, this, &SheetGrid::step);

    // The sizes before any zoom. setZoom() scales from these each time, so rounding does not add
    // up over many steps.
    baseFont = font();
    baseColumnWidth = horizontalHeader()->defaultSectionSize();
    baseRowHeight = verticalHeader()->defaultSectionSize();
    // Done before sectionResized is connected, so the stored widths are not written back while
    // they are first shown.
    for (int col = 0; col < Geometry::kColumns; ++col)
        showWidth(col);
    connect(sheet, &SheetModel::columnWidthChanged, this, &SheetGrid::showWidth);
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int col, int, int width) {
        if (showingWidths)
            return;
        // Stored as at 100 per cent, whatever the zoom.
        const int stored = qRound(width * 100.0 / zoomPercent);
        // Zero stands for the default width, so such a column goes on following the default. At
        // 150 per cent a column dragged to 180 pixels is stored as 120, and showWidth() turns that
        // back into 180.
        this->sheet->setColumnWidth(col, width == horizontalHeader()->defaultSectionSize() ? 0 : stored);
    });

    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { emit menuRequested(viewport()->mapToGlobal(pos)); });
    for (QHeaderView *header : {horizontalHeader(), verticalHeader()}) {
        header->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(header, &QWidget::customContextMenuRequested, this,
                [this, header](const QPoint &pos) { headerMenu(header->orientation(), header->mapToGlobal(pos)); });
    }
    // The cursor shows the fill handle when it is over it.
    viewport()->setMouseTracking(true);
}

void SheetGrid::headerMenu(Qt::Orientation orientation, const QPoint &pos)
{
    // A right click on a header outside the selected lines selects that line first, as a left
    // click would, so that the commands act on what the user pointed at.
    QHeaderView *header = orientation == Qt::Horizontal ? horizontalHeader() : verticalHeader();
    // The position comes in global coordinates, ready for the menu; the header needs its own.
    const int line = header->logicalIndexAt(header->mapFromGlobal(pos));
    // A click beyond the last row or column hits no line, and no menu is asked for.
    if (line < 0)
        return;
    const auto lines = selectedLines();
    // The selection must consist of whole lines of the same kind: a right click on a column header
    // while rows are selected selects that column.
    const bool inside = lines && lines->first == orientation
        && (orientation == Qt::Horizontal ? lines->second.left() <= line && line <= lines->second.right()
                                          : lines->second.top() <= line && line <= lines->second.bottom());
    if (!inside) {
        if (orientation == Qt::Horizontal)
            selectColumn(line);
        else
            selectRow(line);
    }
    emit menuRequested(pos);
}

SheetGrid::~SheetGrid() = default;

void SheetGrid::showWidth(int col)
{
    // setColumnWidth() emits sectionResized before it returns, so the flag needs to be up only
    // around this call.
    showingWidths = true;
    const int width = sheet->columnWidth(col);
    setColumnWidth(col, width > 0 ? qRound(width * zoomPercent / 100.0) : horizontalHeader()->defaultSectionSize());
    showingWidths = false;
}

void SheetGrid::setZoom(int percent)
{
    percent = std::clamp(percent, kZoomMin, kZoomMax);
    // Without a real change nothing is laid out again and zoomChanged is not emitted.
    if (percent == zoomPercent)
        return;
    zoomPercent = percent;
    QFont zoomed = baseFont;
    zoomed.setPointSizeF(baseFont.pointSizeF() * percent / 100.0);
    setFont(zoomed);
    itemModel->setBaseFont(zoomed);
    for (QHeaderView *header : {horizontalHeader(), verticalHeader()})
        header->setFont(zoomed);
    // A new default size resizes sections, and without the flag those sizes would be stored as
    // chosen by the user. The flag is a plain bool that showWidth() lowers at its end, so this
    // stretch is closed before the loop below.
    showingWidths = true;
    horizontalHeader()->setDefaultSectionSize(qRound(baseColumnWidth * percent / 100.0));
    verticalHeader()->setDefaultSectionSize(qRound(baseRowHeight * percent / 100.0));
    showingWidths = false;
    // Columns with a width of their own are scaled from the stored width, since the default size
    // says nothing about them.
    for (int col = 0; col < Geometry::kColumns; ++col)
        showWidth(col);
    emit zoomChanged(percent);
}

void SheetGrid::wheelEvent(QWheelEvent *event)
{
    if (!(event->modifiers() & Qt::ControlModifier)) {
        QTableView::wheelEvent(event);
        return;
    }
    // One step of the wheel (120 eighths of a degree) is one step of the zoom.
    const int steps = event->angleDelta().y() / 120;
    if (steps != 0)
        setZoom(zoomPercent + steps * kZoomStep);
    // Accepted even when the zoom stayed the same, at its limit for instance, so that the wheel
    // with Ctrl held doesn't scroll a parent.
    event->accept();
}

void SheetGrid::commitEdit()
{
    if (state() != QAbstractItemView::EditingState)
        return;
    const auto editors = viewport()->findChildren<QLineEdit *>();
    for (QLineEdit *editor : editors) {
        // An editor that was closed is hidden at once but deleted later, so more than one may be
        // found here.
        if (editor->isVisible()) {
            // The text must be handed over before the editor closes, for closing alone drops it.
            // NoHint keeps the view from opening an editor on a neighbouring cell.
            commitData(editor);
            closeEditor(editor, QAbstractItemDelegate::NoHint);
            return;
        }
    }
}

void SheetGrid::setCurrentCell(int row, int col)
{
    setCurrentIndex(itemModel->index(row, col));
}

// Has a value only for exactly one rectangle; callers treat several separate areas as no area.
std::optional<QRect> SheetGrid::selectedArea() const
{
    const QList<QRect> areas = selectedAreas();
    return areas.size() == 1 ? std::optional<QRect>(areas.first()) : std::nullopt;
}

// The orientation is that of the header the lines belong to: Vertical for whole rows, Horizontal
// for whole columns. The width is tested first, so the whole sheet counts as rows.
std::optional<std::pair<Qt::Orientation, QRect>> SheetGrid::selectedLines() const
{
    const std::optional<QRect> area = selectedArea();
    if (!area)
        return std::nullopt;
    if (area->width() == Geometry::kColumns)
        return std::pair{Qt::Vertical, *area};
    if (area->height() == Geometry::kRows)
        return std::pair{Qt::Horizontal, *area};
    return std::nullopt;
}

// Finds where a Ctrl+arrow move ends; the direction is a single step along one axis. With A1 to A3
// and A7 filled, going down from A1 ends on A3, from A3 on A7, and from A7 on the sheet's last
// row.
QPoint SheetGrid::dataEdge(const QPoint &from, const QPoint &direction) const
{
    const QRect sheetArea(0, 0, Geometry::kColumns, Geometry::kRows);
    const auto filled = [this](const QPoint &at) { return !sheet->raw(at.y(), at.x()).isEmpty(); };
    QPoint next = from + direction;
    // Already at the edge of the sheet, so the cursor stays.
    if (!sheetArea.contains(next))
        return from;
    // Inside a run of filled cells: go on to its last one.
    if (filled(from) && filled(next)) {
        while (sheetArea.contains(next + direction) && filled(next + direction))
            next += direction;
        return next;
    }
    // From an empty cell or the end of a run: go to the next filled cell, or to the edge if there
    // is none. The bounds are tested one step ahead, so the result stays on the sheet.
    while (sheetArea.contains(next + direction) && !filled(next))
        next += direction;
    return next;
}

QModelIndex SheetGrid::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex current = currentIndex();
    // Only moves with Ctrl are special, and they need a cell to start from.
    if (!(modifiers & Qt::ControlModifier) || !current.isValid())
        return QTableView::moveCursor(action, modifiers);
    const QPoint at(current.column(), current.row());
    switch (action) {
    case MoveUp:
    case MoveDown:
    case MoveLeft:
    case MoveRight: {
        const QPoint direction = action == MoveUp ? QPoint(0, -1)
            : action == MoveDown                  ? QPoint(0, 1)
            : action == MoveLeft                  ? QPoint(-1, 0)
                                                  : QPoint(1, 0);
        const QPoint edge = dataEdge(at, direction);
        return itemModel->index(edge.y(), edge.x());
    }
    case MoveEnd: {
        // The last row and column in use, not the sheet's last cell.
        const QRect used = sheet->usedArea();
        // With nothing in use there is no last cell, and the cursor goes to the first one. The
        // bottom and right of a QRect are inclusive, so they serve as indexes as they are.
        return used.isEmpty() ? itemModel->index(0, 0) : itemModel->index(used.bottom(), used.right());
    }
    default:
        return QTableView::moveCursor(action, modifiers);
    }
}

QItemSelectionModel::SelectionFlags SheetGrid::selectionCommand(const QModelIndex &index, const QEvent *event) const
{
    // The item view leaves the selection where it was when Ctrl moves the cursor, so the cell the
    // user left would stay selected and Delete would clear it. Here the selection follows the
    // cursor, extended with Shift, as in other spreadsheets.
    if (event && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<const QKeyEvent *>(event);
        switch (key->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            // SelectCurrent stretches the range being selected to the new cell; ClearAndSelect
            // leaves only the new cell selected.
            if (key->modifiers() & Qt::ControlModifier)
                return key->modifiers() & Qt::ShiftModifier ? QItemSelectionModel::SelectCurrent
                                                            : QItemSelectionModel::ClearAndSelect;
            break;
        default:
            break;
        }
    }
    return QTableView::selectionCommand(index, event);
}

// In viewport coordinates, from the two corner cells alone.
QRect SheetGrid::visualArea(const QRect &area) const
{
    return visualRect(itemModel->index(area.top(), area.left()))
        .united(visualRect(itemModel->index(area.bottom(), area.right())));
}

// There is a handle only while the selection is one rectangle, so painting, hovering and pressing
// agree on when it can be used.
std::optional<QRect> SheetGrid::handleRect() const
{
    const std::optional<QRect> area = selectedArea();
    if (!area)
        return std::nullopt;
    const QRect cells = visualArea(*area);
    if (cells.isEmpty())
        return std::nullopt;
    constexpr int kSize = 7;
    // Centred on the corner pixel: 7 / 2 is 3, so a right edge at 200 gives a handle from 197 to
    // 203.
    return QRect(cells.right() - kSize / 2, cells.bottom() - kSize / 2, kSize, kSize);
}

void SheetGrid::paintEvent(QPaintEvent *event)
{
    // The cells are painted first, so that the frame and the handle lie on top of them.
    QTableView::paintEvent(event);
    QPainter painter(viewport());
    if (handleSource) {
        QPen dashed(palette().color(QPalette::Highlight), 1, Qt::DashLine);
        painter.setPen(dashed);
        // drawRect() with a one pixel pen covers one pixel more than the width and height, hence
        // the shrinking by one.
        painter.drawRect(visualArea(handleTarget).adjusted(0, 0, -1, -1));
    }
    if (const std::optional<QRect> handle = handleRect()) {
        painter.setPen(QPen(palette().color(QPalette::Base), 1));
        painter.setBrush(palette().color(QPalette::Highlight));
        painter.drawRect(*handle);
    }
}

void SheetGrid::selectionChanged(const QItemSelection &selected, const QItemSelection &deselected)
{
    QTableView::selectionChanged(selected, deselected);
    // The handle reaches past the cells whose selection changed; the whole view is repainted so
    // that the old one goes.
    viewport()->update();
}

void SheetGrid::mousePressEvent(QMouseEvent *event)
{
    const std::optional<QRect> handle = handleRect();
    // Two more pixels on each side make the 7 pixel handle an 11 pixel target. mouseMoveEvent()
    // uses the same margin for the cursor shape, and the two must stay equal.
    if (event->button() == Qt::LeftButton && handle
        && handle->adjusted(-2, -2, 2, 2).contains(event->position().toPoint())) {
        handleSource = selectedArea();
        // Starting with the target equal to the source means that a click without a drag asks for
        // nothing on release.
        handleTarget = *handleSource;
        event->accept();
        // The view doesn't see this press; it would select the cell under the pointer and lose the
        // source area.
        return;
    }
    QTableView::mousePressEvent(event);
}

void SheetGrid::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    if (!handleSource) {
        const std::optional<QRect> handle = handleRect();
        viewport()->setCursor(handle && handle->adjusted(-2, -2, 2, 2).contains(pos) ? Qt::CrossCursor
                                                                                     : Qt::ArrowCursor);
        QTableView::mouseMoveEvent(event);
        return;
    }
    // The handle reaches down or right, whichever way the pointer went further.
    const QModelIndex under = indexAt(pos);
    // Off the cells the last target is kept.
    if (under.isValid()) {
        const int down = under.row() - handleSource->bottom();
        const int right = under.column() - handleSource->right();
        // Begun anew from the source on each move, so the target can shrink again and never grows
        // both ways.
        handleTarget = *handleSource;
        // From B2:C3, a pointer on row index 3 and column index 6 is 1 down and 4 right, so the
        // target becomes B2:G3. On a tie down wins, and with neither above zero the target is the
        // source again.
        if (down >= right && down > 0)
            handleTarget.setBottom(under.row());
        else if (right > 0)
            handleTarget.setRight(under.column());
        viewport()->update();
    }
    event->accept();
}

void SheetGrid::mouseReleaseEvent(QMouseEvent *event)
{
    if (!handleSource) {
        QTableView::mouseReleaseEvent(event);
        return;
    }
    // The drag ends before anything is selected or emitted, so slots and repaints find no drag
    // under way.
    const QRect source = *std::exchange(handleSource, std::nullopt);
    viewport()->update();
    if (handleTarget != source) {
        // The selection is already the extended area when the signal's receivers run.
        selectArea(handleTarget);
        emit extendRequested(source, handleTarget);
    }
    event->accept();
}

QList<QRect> SheetGrid::selectedAreas() const
{
    QList<QRect> areas;
    const QItemSelection ranges = selectionModel()->selection();
    for (const QItemSelectionRange &range : ranges)
        areas << QRect(range.left(), range.top(), range.width(), range.height());
    // With nothing selected the current cell stands in. The result is empty only when there is no
    // current cell either.
    if (areas.isEmpty() && currentRow() >= 0 && currentColumn() >= 0)
        areas << QRect(currentColumn(), currentRow(), 1, 1);
    return areas;
}

void SheetGrid::selectArea(const QRect &area)
{
    // NoUpdate moves the current cell without touching the selection, which the next call replaces
    // as a whole. The top left cell is thus current whatever the size of the area.
    selectionModel()->setCurrentIndex(itemModel->index(area.top(), area.left()), QItemSelectionModel::NoUpdate);
    selectionModel()->select(QItemSelection(itemModel->index(area.top(), area.left()),
                                            itemModel->index(area.bottom(), area.right())),
                             QItemSelectionModel::ClearAndSelect);
}

void SheetGrid::step(int rows, int cols)
{
    // Without a current cell the index is -1, which counts as 0, so a step starts from the first
    // row and column. Steps past an edge stop there.
    const int row = std::clamp(std::max(currentRow(), 0) + rows, 0, Geometry::kRows - 1);
    const int col = std::clamp(std::max(currentColumn(), 0) + cols, 0, Geometry::kColumns - 1);
    setCurrentCell(row, col);
}

void SheetGrid::keyPressEvent(QKeyEvent *event)
{
    // Keys of the numeric keypad carry a modifier of their own, which would keep its Delete from
    // counting as unmodified.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const bool clears = (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace)
        && modifiers == Qt::NoModifier;
    // Cut first: Shift+Delete is one of its keys.
    if (event->matches(QKeySequence::Cut)) {
        emit cutRequested();
    } else if (event->matches(QKeySequence::Copy)) {
        emit copyRequested();
    } else if (event->matches(QKeySequence::Paste)) {
        emit pasteRequested();
    } else if (clears) {
        emit clearRequested();
    } else if (const auto move = CellDelegate::stepFor(*event)) {
        // The step is a point with columns as x and rows as y, the other way round from the
        // arguments of step().
        step(move->y(), move->x());
    } else {
        QTableView::keyPressEvent(event);
        // The view decides itself whether the event is accepted, so the accept() below is only for
        // keys handled here.
        return;
    }
    event->accept();
}

bool SheetGrid::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    // No editor was opened, so there is no cursor to place.
    if (!QTableView::edit(index, trigger, event))
        return false;
    // Editing in place (F2, a double click) goes on from the end of the text; only typing over a
    // cell replaces it. The view has just selected the whole text of the editor it opened.
    if (trigger == EditKeyPressed || trigger == DoubleClicked) {
        const auto editors = viewport()->findChildren<QLineEdit *>();
        for (QLineEdit *editor : editors)
            if (!editor->isHidden())
                editor->end(false);
    }
    return true;
}
