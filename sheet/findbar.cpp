/*
 * Keeps the search choices in the bar's own fields and hands them to the model, which does all
 * matching and replacing. Cells are exchanged as single numbers in reading order, row times column
 * count plus column, so the current cell can be compared with the matches directly. Each search
 * asks the model afresh and no match list is kept, so edits made between two steps are taken into
 * account. Results go to the grid as a new selection and to the outside as status texts. Enter,
 * Shift+Enter and Escape work from the bar itself.
 */
#include "findbar.h"

#include "model/geometry.h"
#include "model/sheetmodel.h"
#include "sheetgrid.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

FindBar::FindBar(SheetModel *model, SheetGrid *grid, QWidget *parent)
    : QWidget(parent), model(model), grid(grid), findField(new QLineEdit(this)), replaceField(new QLineEdit(this)),
      formulas(new QCheckBox(QStringLiteral("In formulas"), this)),
      matchCase(new QCheckBox(QStringLiteral("Match case"), this)),
      wholeCell(new QCheckBox(QStringLiteral("Whole cell"), this)), replaceRow(new QWidget(this))
{
    findField->setPlaceholderText(QStringLiteral("Find"));
    findField->setAccessibleName(QStringLiteral("Find"));
    replaceField->setPlaceholderText(QStringLiteral("Replace with"));
    replaceField->setAccessibleName(QStringLiteral("Replace with"));
    auto *previous = new QPushButton(QStringLiteral("Previous"), this);
    previous->setToolTip(QStringLiteral("Previous match (Shift+Enter)"));
    auto *next = new QPushButton(QStringLiteral("Next"), this);
    next->setToolTip(QStringLiteral("Next match (Enter)"));
    auto *close = new QToolButton(this);
    close->setText(QStringLiteral("\u2715"));
    close->setToolTip(QStringLiteral("Close (Esc)"));
    close->setAutoRaise(true);
    auto *replace = new QPushButton(QStringLiteral("Replace"), this);
    auto *replaceAllButton = new QPushButton(QStringLiteral("Replace all"), this);

    auto *findRow = new QHBoxLayout;
    findRow->setContentsMargins(0, 0, 0, 0);
    findRow->addWidget(findField, 1);
    // The list type is spelled out because check boxes, push buttons and a tool button have no
    // common type to deduce.
    for (QWidget *w : std::initializer_list<QWidget *>{formulas, matchCase, wholeCell, previous, next, close})
        findRow->addWidget(w);
    // The replace field and its buttons sit in a widget of their own so that open() can show or
    // hide them together.
    auto *replaceLayout = new QHBoxLayout(replaceRow);
    replaceLayout->setContentsMargins(0, 0, 0, 0);
    replaceLayout->addWidget(replaceField, 1);
    replaceLayout->addWidget(replace);
    replaceLayout->addWidget(replaceAllButton);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 3, 6, 3);
    layout->setSpacing(3);
    layout->addLayout(findRow);
    layout->addWidget(replaceRow);

    connect(findField, &QLineEdit::textChanged, this, &FindBar::countMatches);
    for (QCheckBox *box : {formulas, matchCase, wholeCell})
        connect(box, &QCheckBox::toggled, this, &FindBar::countMatches);
    // Wrapped because clicked carries a bool, which would otherwise arrive as the backwards
    // argument.
    connect(next, &QPushButton::clicked, this, [this] { findNext(); });
    connect(previous, &QPushButton::clicked, this, [this] { findNext(true); });
    connect(replace, &QPushButton::clicked, this, &FindBar::replaceCurrent);
    connect(replaceAllButton, &QPushButton::clicked, this, &FindBar::replaceAll);
    connect(close, &QToolButton::clicked, this, &QWidget::hide);
    // Hidden explicitly, so that showing the parent does not bring the bar up with it; open() does
    // that.
    hide();
}

FindBar::~FindBar() = default;

void FindBar::open(bool replacing)
{
    replaceRow->setVisible(replacing);
    show();
    findField->setFocus();
    findField->selectAll();
    // Counted here as well, since reopening with the same text sends no textChanged although the
    // sheet may have changed.
    countMatches();
}

Search::Options FindBar::options() const
{
    // Filled by position, so the order must follow the fields of Search::Options.
    return {formulas->isChecked(), matchCase->isChecked(), wholeCell->isChecked()};
}

void FindBar::countMatches()
{
    // An empty field leaves the last status text standing.
    if (findField->text().isEmpty())
        return;
    const qsizetype found = model->find(findField->text(), options()).size();
    emit status(found == 0 ? QStringLiteral("  No cell matches") : QStringLiteral("  %1 cell(s) match").arg(found));
}

bool FindBar::findNext(bool backwards)
{
    const QList<int> found = model->find(findField->text(), options());
    if (found.isEmpty()) {
        emit status(QStringLiteral("  No cell matches"));
        return false;
    }
    // With 26 columns, row 2 and column 3 (from zero) give 2 * 26 + 3 = 55. Without a current cell
    // both indexes are -1 and count as 0.
    const int current = std::max(grid->currentRow(), 0) * Geometry::kColumns + std::max(grid->currentColumn(), 0);
    // The first match after the current cell, in reading order, or round to the start.
    int chosen = backwards ? found.last() : found.first();
    // Relies on the matches being in ascending order. With matches 3, 40 and 55 and the current
    // cell at 40, next is 55 and previous is 3; from 55, next finds nothing larger and keeps the
    // preset 3.
    if (backwards) {
        for (auto it = found.crbegin(); it != found.crend(); ++it)
            if (*it < current) {
                chosen = *it;
                break;
            }
    } else {
        for (int at : found)
            if (at > current) {
                chosen = at;
                break;
            }
    }
    // Turns the number back into column and row: 55 gives column 3, row 2.
    grid->selectArea(QRect(chosen % Geometry::kColumns, chosen / Geometry::kColumns, 1, 1));
    grid->scrollTo(grid->currentIndex());
    const qsizetype place = found.indexOf(chosen) + 1;
    emit status(QStringLiteral("  Match %1 of %2").arg(place).arg(found.size()));
    return true;
}

// If the current cell is not replaced, this just moves to the next match, so a first press can
// select a match and a second replace it. The result is true after a replacement even when no
// further match exists.
bool FindBar::replaceCurrent()
{
    const int row = grid->currentRow();
    const int col = grid->currentColumn();
    if (row >= 0 && col >= 0 && model->replaceAt(row, col, findField->text(), replaceField->text(), options())) {
        emit status(QStringLiteral("  Replaced 1"));
        findNext();
        return true;
    }
    return findNext();
}

int FindBar::replaceAll()
{
    const int replaced = model->replaceAll(findField->text(), replaceField->text(), options());
    emit status(QStringLiteral("  Replaced %1").arg(replaced));
    return replaced;
}

void FindBar::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        findNext(event->modifiers() & Qt::ShiftModifier);
        break;
    case Qt::Key_Escape:
        hide();
        grid->setFocus();
        break;
    default:
        // Returns before accept() so that the base class decides whether the key travels on to the
        // parent.
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}
