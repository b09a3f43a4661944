/*
 * Turns the keys that end a cell's edit into a commit, a close and a step for the grid. The event
 * filter offers a key press to the editor's FormulaAssist first, then to stepFor, and leaves the
 * rest to the base class. It finds that helper as a direct child, which createEditor attaches to
 * line editors.
 */
#include "celldelegate.h"

#include "formulaassist.h"
#include "model/geometry.h"

#include <QKeyEvent>
#include <QLineEdit>

CellDelegate::~CellDelegate() = default;

std::optional<QPoint> CellDelegate::stepFor(const QKeyEvent &key)
{
    // Keypad Enter carries KeypadModifier, which must not disqualify it; Ctrl or Alt does.
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    if (modifiers != Qt::NoModifier && modifiers != Qt::ShiftModifier)
        return std::nullopt;
    const bool back = modifiers == Qt::ShiftModifier;
    switch (key.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return QPoint(0, back ? -1 : 1);
    case Qt::Key_Tab:
        return QPoint(back ? -1 : 1, 0);
    case Qt::Key_Backtab:
        return QPoint(-1, 0);
    default:
        return std::nullopt;
    }
}

bool CellDelegate::eventFilter(QObject *object, QEvent *event)
{
    auto *editor = qobject_cast<QWidget *>(object);
    if (editor && event->type() == QEvent::KeyPress) {
        // The list of function names, when open, takes Enter and Tab before they end the edit.
        if (auto *assist = editor->findChild<FormulaAssist *>(QString(), Qt::FindDirectChildrenOnly))
            if (assist->takeKey(*static_cast<QKeyEvent *>(event)))
                return true;
        if (const auto step = stepFor(*static_cast<QKeyEvent *>(event))) {
            // Commit comes first, while the editor still holds the text. The signal takes rows
            // before columns, so Tab's QPoint(1, 0) is sent as committed(0, 1).
            emit commitData(editor);
            emit closeEditor(editor, NoHint);
            emit committed(step->y(), step->x());
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

QWidget *CellDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
    if (auto *line = qobject_cast<QLineEdit *>(editor)) {
        line->setMaxLength(Geometry::kMaxCellText);
        new FormulaAssist(line);
    }
    return editor;
}
