// A grid item that keeps the raw text (edit role) apart from the shown text (display role):
// the editor opens on what the user typed while the grid paints the computed result. Both texts
// and the alignment live in plain members, so that the grid's update after a recompute, which
// writes every changed position, costs a few assignments per item.
#pragma once

#include <QTableWidgetItem>

class GridItem : public QTableWidgetItem {
public:
    // The item's type(), which no other item of the program uses.
    static constexpr int Type = QTableWidgetItem::UserType + 1;

    GridItem();
    QTableWidgetItem *clone() const override;
    QVariant data(int role) const override;
    void setData(int role, const QVariant &value) override;

    // The program's own write of both texts and the alignment. It announces nothing: the grid
    // announces the area of all its writes at once.
    void show(const QString &shown, const QString &raw, Qt::Alignment alignment);

private:
    QString shownText;
    QString rawText;
    Qt::Alignment shownAlignment; // none until the program or a caller sets one
    int edits = 0;
};
