// How a cell's edit ends, as in other spreadsheets: Enter commits and moves down, Shift+Enter up,
// Tab right and Shift+Tab left, without opening an editor on the next cell; Escape still cancels.
#pragma once

#include <QPoint>
#include <QStyledItemDelegate>

#include <optional>

class QKeyEvent;

class CellDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;
    ~CellDelegate() override;

    // The move (x columns, y rows) a key makes from the current cell, when it is one of the keys
    // that end an edit; the grid moves by the same keys when no editor is open.
    static std::optional<QPoint> stepFor(const QKeyEvent &key);

    // The editor stops typing at the longest text a cell takes, where the user sees it, rather
    // than the model cutting the text afterwards.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

signals:
    // The editor's text was committed and the editor closed; the current cell moves by the step.
    void committed(int rows, int cols);

protected:
    bool eventFilter(QObject *object, QEvent *event) override;
};
