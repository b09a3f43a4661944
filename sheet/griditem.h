// A grid item that keeps the raw text (edit role) apart from the shown text (display role):
// the editor opens on what the user typed while the grid paints the computed result.
#pragma once

#include <QTableWidgetItem>

class GridItem : public QTableWidgetItem {
public:
    GridItem();
    QTableWidgetItem *clone() const override;
    QVariant data(int role) const override;
    void setData(int role, const QVariant &value) override;

    // The program's own write of both texts; unlike an edit it is reported only when a text changed.
    void setTexts(const QString &shown, const QString &raw);

private:
    QString rawText;
    int edits = 0;
};
