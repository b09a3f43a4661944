#include "griditem.h"

namespace {
// Bumped on every edit so that committing the text a cell already holds is still reported:
// the stock item drops writes that change nothing, yet such an edit must reach onItemChanged.
constexpr int kEditGeneration = Qt::UserRole + 0x4E1;
} // namespace

GridItem::GridItem() : QTableWidgetItem(Type) {}

QTableWidgetItem *GridItem::clone() const
{
    return new GridItem(*this);
}

QVariant GridItem::data(int role) const
{
    switch (role) {
    case Qt::EditRole:
        return rawText;
    case Qt::DisplayRole:
        return shownText;
    case Qt::TextAlignmentRole:
        if (shownAlignment)
            return int(shownAlignment);
        break;
    default:
        break;
    }
    return QTableWidgetItem::data(role);
}

void GridItem::setData(int role, const QVariant &value)
{
    switch (role) {
    case Qt::EditRole:
        rawText = value.toString();
        QTableWidgetItem::setData(kEditGeneration, ++edits);
        return;
    case Qt::DisplayRole:
        // Kept in the member for data(); the stock item stores it as well and announces it.
        shownText = value.toString();
        break;
    case Qt::TextAlignmentRole:
        shownAlignment = Qt::Alignment(value.toInt());
        break;
    default:
        break;
    }
    QTableWidgetItem::setData(role, value);
}

void GridItem::show(const QString &shown, const QString &raw, Qt::Alignment alignment)
{
    shownText = shown;
    rawText = raw;
    shownAlignment = alignment;
}
