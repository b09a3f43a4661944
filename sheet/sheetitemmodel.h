// The sheet model as Qt's item views see it: a fixed table of the sheet's rows and columns whose
// roles read the model (the shown text to paint, the raw text to edit, the alignment of the
// value's kind, the cell's style) and whose edits go to it. It keeps no cell data; its one state
// of its own is the highlight, a mark of the view on the positions the last highlight found, which
// goes when many cells change at once.
#pragma once

#include "model/valuekind.h"

#include <QAbstractTableModel>
#include <QFont>
#include <QSet>

class SheetModel;
struct CellStyle;

class SheetItemModel : public QAbstractTableModel {
    Q_OBJECT

public:
    // A cell shows at most this many characters: no column is wide enough for more, and laying out
    // a full sheet of 8,192-character texts on every paint took the view a second.
    static constexpr int kShownLimit = 1000;

    // Where a value of a kind sits in its cell, and the font of a styled cell: the grid's rules,
    // which a printed page follows too.
    static Qt::Alignment alignmentFor(ValueKind kind);
    static QFont styledFont(const QFont &base, const CellStyle &style);

    explicit SheetItemModel(SheetModel *sheet, QObject *parent = nullptr);
    ~SheetItemModel() override;

    SheetModel *sheet() const { return model; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    // An edit role write is the user's edit of the cell.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The font a style changes: the view's own.
    void setBaseFont(const QFont &font) { baseFont = font; }

    // Marks positions (row-major) with the highlight colour over their own fill; empty clears.
    void setHighlight(const QSet<int> &positions);
    bool isHighlighted(int row, int col) const;

signals:
    // A user's edit reached the model through the view.
    void edited(int row, int col);

private:
    void announce(const QList<int> &positions);

    SheetModel *model;
    QFont baseFont;
    QSet<int> highlighted;
};
