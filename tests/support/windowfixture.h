// What every test of the real main window shares: an isolated settings store with the service
// pointed at a closed port, the window's parts found as a user's tools would find them, cells
// built from rows of strings, and modal dialogs answered from the test.
#pragma once

#include "app/mainwindow.h"
#include "cloud/documentlifecycle.h"
#include "cloud/recoverystore.h"
#include "model/sheetmodel.h"
#include "model/workbook.h"
#include "sheet/frozenrow.h"
#include "sheet/sheetgrid.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QStandardPaths>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>

namespace WindowFixture {

// Drops the work a window kept for recovery, so the next window starts without offering it.
inline void clearKeptWork()
{
    QDir(RecoveryStore().folder()).removeRecursively();
}

// Call from initTestCase, before any window exists: nothing the tests do reaches the real settings
// store or a credential store, and the window's first request fails at once.
inline void isolate(const QString &settingsPath)
{
    QStandardPaths::setTestModeEnabled(true);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsPath);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsPath);
    qputenv("VADIDE_NO_KEYCHAIN", "1");
    qputenv("ZENTORIA_API", "http://127.0.0.1:9");
    clearKeptWork();
}

// The window's parts. The window exposes none of them: they are found as its children.
inline SheetModel &model(const MainWindow &w)
{
    return *w.findChild<SheetModel *>();
}

inline SheetGrid *grid(const MainWindow &w)
{
    return w.findChild<SheetGrid *>();
}

// What the grid's view reads for a cell in a role: alignment, font, background, foreground.
inline QVariant cellData(const MainWindow &w, int row, int col, int role)
{
    return grid(w)->model()->index(row, col).data(role);
}

inline QLabel *statusLabel(const MainWindow &w)
{
    return w.findChild<QLabel *>(QStringLiteral("status"));
}

inline QComboBox *docCombo(const MainWindow &w)
{
    return w.findChild<QComboBox *>(QStringLiteral("documents"));
}

inline QString docId(const MainWindow &w)
{
    return w.findChild<DocumentLifecycle *>()->docId();
}

// The frozen-row overlay, or null while the top row is not frozen.
inline QTableView *frozenView(const MainWindow &w)
{
    return w.findChild<FrozenRow *>()->view();
}

// The cells of rows: rows[r][c] is the raw text of the cell at row r, column c.
inline SheetModel::Map cellsOf(const QList<QStringList> &rows)
{
    SheetModel::Map cells;
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c)
            if (!rows[r][c].isEmpty())
                cells.insert(cellKey(r, c), rows[r][c]);
    return cells;
}

// rows[r][c] becomes the raw text of the cell at row r, column c; empty strings leave a cell empty.
// Loaded as a document is, without history.
inline void load(MainWindow &w, const QList<QStringList> &rows)
{
    model(w).open(Workbook::write(cellsOf(rows)));
}

// What the in-cell editor does when the user commits a text.
inline void type(MainWindow &w, int row, int col, const QString &text)
{
    grid(w)->model()->setData(grid(w)->model()->index(row, col), text, Qt::EditRole);
}

inline QString shown(const MainWindow &w, int row, int col)
{
    return cellData(w, row, col, Qt::DisplayRole).toString();
}

// The shown texts of one column from the top.
inline QStringList shownColumn(const MainWindow &w, int col, int rows)
{
    QStringList texts;
    for (int r = 0; r < rows; ++r)
        texts << shown(w, r, col);
    return texts;
}

inline QString status(const MainWindow &w)
{
    return statusLabel(w)->text();
}

inline QToolButton *button(const MainWindow &w, const QString &toolTip)
{
    const auto buttons = w.findChildren<QToolButton *>();
    for (QToolButton *b : buttons)
        if (b->toolTip() == toolTip)
            return b;
    return nullptr;
}

// Shows the window as a user has it before pressing keys: exposed, active, the grid holding the
// keyboard focus; whether it was exposed.
inline bool showForKeys(MainWindow &w)
{
    w.show();
    const bool exposed = QTest::qWaitForWindowExposed(&w);
    w.activateWindow();
    grid(w)->setFocus();
    return exposed;
}

// Waits until ready() holds, for at most milliseconds, in an event loop that runs without pause;
// whether it held. QTRY_* and qWaitFor sleep 10 ms between turns of the loop, and Qt hands an
// upload to its network thread 16 KiB a turn, so a large save awaited that way crawls.
inline bool waitUntil(const std::function<bool()> &ready, int milliseconds)
{
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (ready())
            loop.quit();
    });
    check.start(5);
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    if (!ready())
        loop.exec();
    return ready();
}

// Runs action on the modal widget once a dialog's own event loop has shown it. Checks belong after
// the dialog returns: a failed check inside action would only leave the lambda. The wait ends with
// context, so a dialog that never opened cannot be answered later with a finished test's variables;
// after about ten seconds it gives up.
inline void whenModal(QObject *context, const std::function<void(QWidget *)> &action, int attempts = 1000)
{
    QTimer::singleShot(10, context, [context, action, attempts] {
        if (QWidget *modal = QApplication::activeModalWidget())
            action(modal);
        else if (attempts > 0)
            whenModal(context, action, attempts - 1);
    });
}

// Answers the next file dialog by typing path into its name field as a user would (a typed name,
// unlike a selected one, cannot be replaced by the dialog's background folder listing), or
// cancels it when path is empty. seen reads the dialog first; afterAnswer runs once it is answered.
inline void answerFileDialog(QObject *context, const QString &path, const std::function<void(QFileDialog *)> &seen = {},
                             const std::function<void()> &afterAnswer = {})
{
    whenModal(context, [path, seen, afterAnswer](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        if (!dialog)
            return;
        if (seen)
            seen(dialog);
        if (path.isEmpty()) {
            dialog->reject();
            return;
        }
        auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (!field)
            return;
        field->setText(QDir::toNativeSeparators(path));
        static_cast<QDialog *>(dialog)->accept(); // validates the choice like the dialog's own button
        if (afterAnswer)
            afterAnswer();
    });
}

} // namespace WindowFixture
