// Edit history: whole-sheet snapshots of the two maps, at most 100 kept. The maps are implicitly
// shared, so a snapshot costs little until the live map is next modified.
#include "app/mainwindow.h"

#include <QLabel>
#include <QTableWidget>

namespace {
constexpr int kMaxSnapshots = 100;
}

void MainWindow::record()
{
    undoStack.append({cells, formats});
    if (undoStack.size() > kMaxSnapshots)
        undoStack.removeFirst();
    redoStack.clear();
}

void MainWindow::undo()
{
    if (undoStack.isEmpty()) {
        statusLabel->setText(QStringLiteral("  Nothing to undo"));
        return;
    }
    redoStack.append({cells, formats});
    std::tie(cells, formats) = undoStack.takeLast();
    suppressItemChanged = true;
    grid->clearContents();
    suppressItemChanged = false;
    recomputeDisplay();
    statusLabel->setText(QStringLiteral("  Undo"));
}

void MainWindow::redo()
{
    if (redoStack.isEmpty()) {
        statusLabel->setText(QStringLiteral("  Nothing to redo"));
        return;
    }
    // Redo does not trim: undo and redo only move snapshots between the stacks.
    undoStack.append({cells, formats});
    std::tie(cells, formats) = redoStack.takeLast();
    suppressItemChanged = true;
    grid->clearContents();
    suppressItemChanged = false;
    recomputeDisplay();
    statusLabel->setText(QStringLiteral("  Redo"));
}
