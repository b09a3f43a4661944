// Find and replace over the sheet: a bar under the grid with the text to find, whether to look
// in the values shown or in formulas as written, match case and whole cell, Next and Previous
// (Enter and Shift+Enter, wrapping around the sheet), and, when opened for replacing, the text to
// replace with, Replace (the current match, then on to the next) and Replace all (one step). It
// reports through status texts: how many cells match, how many were replaced.
#pragma once

#include "model/search.h"

#include <QWidget>

class QCheckBox;
class QLineEdit;
class QPushButton;
class SheetGrid;
class SheetModel;

class FindBar : public QWidget {
    Q_OBJECT

public:
    FindBar(SheetModel *model, SheetGrid *grid, QWidget *parent = nullptr);
    ~FindBar() override;

    // Shows the bar with the text to find in focus; replacing adds the replace field.
    void open(bool replacing);
    // Goes to the next (or previous) match from the current cell; false when there is none.
    bool findNext(bool backwards = false);
    bool replaceCurrent();
    int replaceAll();

signals:
    void status(const QString &text);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    Search::Options options() const;
    void countMatches();

    SheetModel *model;
    SheetGrid *grid;
    QLineEdit *findField;
    QLineEdit *replaceField;
    QCheckBox *formulas;
    QCheckBox *matchCase;
    QCheckBox *wholeCell;
    QWidget *replaceRow;
};
