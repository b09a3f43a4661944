/*
 * Answers a view's questions about a cell straight from the sheet model and sends edits back to
 * it. A write goes from the view to setData and on to the sheet model, whose shownChanged signal
 * comes back through announce as one dataChanged, on which the view asks data again. Cells are
 * named by position, row times the column count plus column, both in that signal and in the
 * highlight set. The highlight is announced the same way and is emptied when the sheet is
 * replaced.
 */
#include "sheetitemmodel.h"

#include "model/geometry.h"
#include "model/sheetmodel.h"

#include <QBrush>
#include <QColor>

#include <algorithm>

Qt::Alignment SheetItemModel::alignmentFor(ValueKind kind)
{
    switch (kind) {
    case ValueKind::Number:
        return Qt::AlignRight | Qt::AlignVCenter;
    case ValueKind::Truth:
    case ValueKind::Error:
        return Qt::AlignHCenter | Qt::AlignVCenter;
    case ValueKind::Text:
        break;
    }
    return Qt::AlignLeft | Qt::AlignVCenter;
}

QFont SheetItemModel::styledFont(const QFont &base, const CellStyle &style)
{
    // The three flags are set both ways, so a bold base turns plain under a style that is not
    // bold; family and size stay the base's.
    QFont font = base;
    font.setBold(style.bold);
    font.setItalic(style.italic);
    font.setUnderline(style.underline);
    return font;
}

namespace {
const QColor kHighlight = QColor::fromString("#FFF3B0");
} // namespace

SheetItemModel::SheetItemModel(SheetModel *sheet, QObject *parent) : QAbstractTableModel(parent), model(sheet)
{
    connect(model, &SheetModel::shownChanged, this, &SheetItemModel::announce);
    connect(model, &SheetModel::replaced, this, [this] { setHighlight({}); });
}

SheetItemModel::~SheetItemModel() = default;

int SheetItemModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : Geometry::kRows;
}

int SheetItemModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : Geometry::kColumns;
}

QVariant SheetItemModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const int row = index.row();
    const int col = index.column();
    switch (role) {
    case Qt::DisplayRole: {
        const QString &shown = model->shown(row, col);
        // A text of 1,500 characters goes out as its first 1,000; the edit role below is uncut,
        // since setData writes back the editor's whole text.
        return shown.size() > kShownLimit ? shown.left(kShownLimit) : shown;
    }
    case Qt::EditRole:
        return model->shownRaw(row, col);
    case Qt::TextAlignmentRole:
        return int(alignmentFor(model->shownKind(row, col)));
    case Qt::FontRole: {
        const CellStyle style = model->style(row, col);
        // With no value the view falls back to its own font; a styled cell's font is built from
        // baseFont, which therefore has to match it.
        if (!style.bold && !style.italic && !style.underline)
            return {};
        return styledFont(baseFont, style);
    }
    case Qt::BackgroundRole: {
        if (highlighted.contains(row * Geometry::kColumns + col))
            return QBrush(kHighlight);
        const CellStyle style = model->style(row, col);
        return style.fill ? QVariant(QBrush(QColor(QRgb(*style.fill)))) : QVariant();
    }
    case Qt::ForegroundRole: {
        const CellStyle style = model->style(row, col);
        return style.color ? QVariant(QBrush(QColor(QRgb(*style.color)))) : QVariant();
    }
    default:
        return {};
    }
}

bool SheetItemModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    // The listeners hear of the edit first: the model announces its outcome before it returns.
    emit edited(index.row(), index.column());
    model->enterCell(index.row(), index.column(), value.toString());
    return true;
}

Qt::ItemFlags SheetItemModel::flags(const QModelIndex &index) const
{
    return QAbstractTableModel::flags(index) | Qt::ItemIsEditable;
}

QVariant SheetItemModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    return orientation == Qt::Horizontal ? Geometry::columnLetter(section) : QString::number(section + 1);
}

void SheetItemModel::setHighlight(const QSet<int> &positions)
{
    if (positions == highlighted)
        return;
    // Both the old and the new positions need a repaint: going from {3, 4} to {4, 9} announces 3,
    // 4 and 9, or 3 would keep its colour on screen. The set is swapped before the announcement,
    // because views read it through data afterwards.
    QList<int> touched(highlighted.cbegin(), highlighted.cend());
    touched += QList<int>(positions.cbegin(), positions.cend());
    highlighted = positions;
    std::sort(touched.begin(), touched.end());
    announce(touched);
}

bool SheetItemModel::isHighlighted(int row, int col) const
{
    return highlighted.contains(row * Geometry::kColumns + col);
}

void SheetItemModel::announce(const QList<int> &positions)
{
    if (positions.isEmpty())
        return;
    // One announcement for the area of all the positions instead of one per cell: an edit that
    // changes a thousand cells spent more on the view's handling of each change than on
    // recomputing the sheet.
    int top = Geometry::kRows;
    int bottom = -1;
    int left = Geometry::kColumns;
    int right = -1;
    for (int at : positions) {
        // Undoes the row-major packing: position 2 * kColumns + 5 is row 2, column 5.
        const int row = at / Geometry::kColumns;
        const int col = at % Geometry::kColumns;
        top = std::min(top, row);
        bottom = std::max(bottom, row);
        left = std::min(left, col);
        right = std::max(right, col);
    }
    // Positions at row 2, column 5 and row 7, column 1 give the area from (2, 1) to (7, 5),
    // unchanged cells between them included.
    emit dataChanged(index(top, left), index(bottom, right));
}
