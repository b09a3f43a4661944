// What every sheet test shares: the real main window with its service pointed at a closed port and
// its settings store in a temporary folder, cells built from rows of strings, the ribbon's buttons
// found by tooltip, and modal dialogs answered from the test.
#pragma once

#include "app/mainwindow.h"

#include <QApplication>
#include <QLabel>
#include <QSettings>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

#include <functional>

namespace SheetFixture {

// Call from initTestCase, before any window exists: the window's first request then fails at once
// and nothing touches the real settings store.
inline void isolate(const QString &settingsPath)
{
    qputenv("ZENTORIA_API", "http://127.0.0.1:9");
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsPath);
}

// rows[r][c] becomes the raw text of the cell at row r, column c; empty strings leave a cell empty.
// Loaded as a document is, without history.
inline void load(MainWindow &w, const QList<QStringList> &rows)
{
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c)
            if (!rows[r][c].isEmpty())
                w.cells.insert(QChar(u'A' + c) + QString::number(r + 1), rows[r][c]);
    w.recomputeDisplay();
}

// What the in-cell editor does when the user commits a text.
inline void type(MainWindow &w, int row, int col, const QString &text)
{
    w.grid->model()->setData(w.grid->model()->index(row, col), text, Qt::EditRole);
}

inline QString shown(const MainWindow &w, int row, int col)
{
    const QTableWidgetItem *item = w.grid->item(row, col);
    return item ? item->text() : QString();
}

// The shown texts of one column from the top, rows without an item as "-".
inline QStringList shownColumn(const MainWindow &w, int col, int rows)
{
    QStringList texts;
    for (int r = 0; r < rows; ++r)
        texts << (w.grid->item(r, col) ? w.grid->item(r, col)->text() : QStringLiteral("-"));
    return texts;
}

inline QString status(const MainWindow &w)
{
    return w.statusLabel->text();
}

inline QToolButton *button(const MainWindow &w, const QString &toolTip)
{
    const auto buttons = w.findChildren<QToolButton *>();
    for (QToolButton *b : buttons)
        if (b->toolTip() == toolTip)
            return b;
    return nullptr;
}

// Runs action on the modal widget once a dialog's own event loop has shown it. Checks belong after
// the dialog returns: a failed check inside action would only leave the lambda. The wait ends with
// context, so a dialog that never opened cannot be answered later with a finished test's variables.
inline void whenModal(QObject *context, const std::function<void(QWidget *)> &action, int attempts = 500)
{
    QTimer::singleShot(10, context, [context, action, attempts] {
        if (QWidget *modal = QApplication::activeModalWidget())
            action(modal);
        else if (attempts > 0)
            whenModal(context, action, attempts - 1);
    });
}

} // namespace SheetFixture
