#include "griditem.h"

namespace {
// Bumped on every edit so that committing the text a cell already holds is still reported:
// the stock item drops writes that change nothing, yet such an edit must reach onItemChanged.
constexpr int kEditGeneration = Qt::UserRole + 0x4E1;
}

GridItem::GridItem() : QTableWidgetItem(QTableWidgetItem::UserType) {}

QTableWidgetItem *GridItem::clone() const
{
    return new GridItem(*this);
}

QVariant GridItem::data(int role) const
{
    if (role == Qt::EditRole)
        return rawText;
    return QTableWidgetItem::data(role);
}

void GridItem::setData(int role, const QVariant &value)
{
    if (role != Qt::EditRole) {
        QTableWidgetItem::setData(role, value);
        return;
    }
    rawText = value.toString();
    QTableWidgetItem::setData(kEditGeneration, ++edits);
}

void GridItem::setTexts(const QString &shown, const QString &raw)
{
    const bool rawChanged = raw != rawText;
    rawText = raw;
    QTableWidgetItem::setData(Qt::DisplayRole, shown);
    if (rawChanged)
        QTableWidgetItem::setData(kEditGeneration, ++edits);
}
