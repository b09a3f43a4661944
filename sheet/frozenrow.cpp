#include "frozenrow.h"

#include <QEvent>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>

FrozenRow::FrozenRow(QTableView *grid) : QObject(grid), grid(grid) {}

FrozenRow::~FrozenRow() = default;

bool FrozenRow::toggle()
{
    if (overlay) {
        overlay->deleteLater();
        overlay = nullptr;
        return false;
    }

    overlay = new QTableView(grid);
    overlay->setObjectName(QStringLiteral("frozenRow"));
    overlay->setModel(grid->model());
    overlay->setFocusPolicy(Qt::NoFocus);
    overlay->horizontalHeader()->hide();
    // Its own row header lies over the grid's, so the frozen row is labelled 1 whatever row is
    // scrolled beneath it.
    overlay->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    overlay->setSelectionMode(QAbstractItemView::NoSelection);
    overlay->setEditTriggers(QAbstractItemView::NoEditTriggers);
    overlay->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    overlay->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    overlay->setStyleSheet(
        QStringLiteral("QTableView { border: none; border-bottom: 2px solid #107c41; background: #f4f8f5; }"));
    for (int row = 1; row < grid->model()->rowCount(); ++row)
        overlay->setRowHidden(row, true);
    for (int col = 0; col < grid->model()->columnCount(); ++col)
        overlay->setColumnWidth(col, grid->columnWidth(col));

    // Both connections are made anew with each overlay and end when it is deleted; the handler
    // reads the member, so it does nothing once the overlay is gone.
    connect(grid->horizontalScrollBar(), &QScrollBar::valueChanged, overlay->horizontalScrollBar(),
            &QScrollBar::setValue);
    connect(grid->horizontalHeader(), &QHeaderView::sectionResized, overlay, [this](int col, int, int newWidth) {
        if (overlay)
            overlay->setColumnWidth(col, newWidth);
    });
    // Installing again only moves the filter to the front; it stays after unfreezing, idle.
    grid->installEventFilter(this);

    updateGeometry();
    overlay->horizontalScrollBar()->setValue(grid->horizontalScrollBar()->value());
    overlay->show();
    return true;
}

void FrozenRow::updateGeometry()
{
    if (!overlay)
        return;
    const int frame = grid->frameWidth();
    const int header = grid->verticalHeader()->width();
    overlay->verticalHeader()->setFixedWidth(header);
    overlay->verticalHeader()->resizeSection(0, grid->rowHeight(0));
    overlay->setGeometry(frame, frame + grid->horizontalHeader()->height(), header + grid->viewport()->width(),
                         grid->rowHeight(0));
}

bool FrozenRow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == grid && event->type() == QEvent::Resize) {
        updateGeometry();
        // The grid lays out its viewport only after this filter has seen the resize, so the width
        // read now is the old one; place the overlay again once the new layout stands.
        QMetaObject::invokeMethod(this, &FrozenRow::updateGeometry, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}
