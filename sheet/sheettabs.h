// The workbook's sheets as tabs under the grid, named as the model names them: a click shows a
// sheet, "+" adds one, a double click renames one in place, a drag moves one, and a right click
// offers the same with deleting. Every change goes through the model, as one step of its history;
// the tabs are redrawn from the model whenever its sheets change, so they hold no sheet of their
// own. Deleting asks first, through the window (deleteRequested).
#pragma once

#include <QWidget>

class QLineEdit;
class QTabBar;
class QToolButton;
class SheetModel;

class SheetTabs : public QWidget {
    Q_OBJECT

public:
    explicit SheetTabs(SheetModel *model, QWidget *parent = nullptr);
    ~SheetTabs() override;

    QTabBar *bar() const { return tabs; }
    // Shows the sheet `steps` places on (back when negative), stopping at the first and the last.
    void step(int steps);
    // Opens the name of the sheet for editing in place; Enter renames, Escape leaves it.
    void startRename(int sheet);
    void addSheet();

signals:
    // Another sheet is about to be shown at the user's asking: an edit under way belongs to the
    // sheet it was begun on, and ends there now.
    void leaving();
    void deleteRequested(int sheet);
    // What a command did or why it did nothing, for the status label.
    void status(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showSheets();
    // Ends the rename under way: with commit, renames when the name is usable and otherwise
    // keeps the editor open to correct it; without, closes it.
    void finishRename(bool commit);
    void showMenu(const QPoint &pos);
    // Shows the sheet, ending any edit under way first.
    void show(int sheet);

    SheetModel *model;
    QTabBar *tabs;
    QToolButton *add;
    QLineEdit *editor = nullptr;
    int editing = -1;
    // The sheet a drag picked up, by its place when the drag began; -1 when no drag is under way.
    int dragged = -1;
    bool showing = false; // the tabs are being redrawn from the model
};
