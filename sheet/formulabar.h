// The formula bar under the ribbon: where the user is and what the cell holds. The address box
// names the current cell ("B7") or the selected rectangle ("B2:D9"), and typing an address or a
// range there and pressing Enter goes to it. The contents field shows the current cell's raw text
// (a formula as written); editing it and pressing Enter commits it as the in-cell editor does,
// moving down, and Escape puts back what the cell holds.
#pragma once

#include <QRect>
#include <QWidget>

#include <optional>

class QLineEdit;
class SheetGrid;
class SheetModel;

class FormulaBar : public QWidget {
    Q_OBJECT

public:
    FormulaBar(SheetModel *model, SheetGrid *grid, QWidget *parent = nullptr);
    ~FormulaBar() override;

    QLineEdit *addressField() const { return address; }
    QLineEdit *contentsField() const { return contents; }

    // An address (A1, b7, $C$3) or range (A1:C4) of the sheet as a rectangle; none for anything else.
    static std::optional<QRect> areaOf(const QString &text);
    // Ends an edit under way in the contents field as Enter would, writing its text to the
    // current cell; nothing when the field is not being edited.
    void commitEdit();

signals:
    // The user committed the contents field's text into a cell.
    void committed(int row, int col);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The address and contents of where the grid is now.
    void follow();
    // Writes the contents field's text to the current cell and moves on by `rows`.
    void commit(int rows);

    SheetModel *model;
    SheetGrid *grid;
    QLineEdit *address;
    QLineEdit *contents;
};
