/*
 * Fills a tab bar from the model's sheet names and turns clicks, drags, menu choices and in-place
 * edits into calls on the model. The model's sheetsChanged signal leads to showSheets, which
 * rewrites the tabs and stores in each tab's data the place its sheet has. The handlers read a
 * sheet from that data, not from the tab's index, because the two differ once a drag has moved a
 * tab. A rename lives in editor and editing, which are set and cleared together, so a null editor
 * means that no rename is under way.
 */
#include "sheettabs.h"

#include "model/sheetmodel.h"
#include "model/workbook.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

namespace {
// The status text for a name that cannot be used, or an empty string for None. The name is shown
// trimmed, so " Data " is reported as Data.
QString problemText(SheetModel::NameProblem problem, const QString &name)
{
    switch (problem) {
    case SheetModel::NameProblem::Empty:
        return QStringLiteral("  A sheet needs a name");
    case SheetModel::NameProblem::Taken:
        return QStringLiteral("  Another sheet is already called %1").arg(name.trimmed());
    case SheetModel::NameProblem::BadCharacter:
        return QStringLiteral("  A sheet's name cannot hold a double quote or a line break");
    case SheetModel::NameProblem::None:
        break;
    }
    return {};
}
} // namespace

SheetTabs::SheetTabs(SheetModel *model, QWidget *parent)
    : QWidget(parent), model(model), tabs(new QTabBar(this)), add(new QToolButton(this))
{
    tabs->setShape(QTabBar::RoundedSouth);
    tabs->setMovable(true);
    tabs->setExpanding(false);
    tabs->setDocumentMode(true);
    tabs->setUsesScrollButtons(true);
    tabs->setDrawBase(false);
    // This floor also enters the width set in showSheets, where the maximum must not fall below
    // it.
    tabs->setMinimumWidth(48);
    tabs->setContextMenuPolicy(Qt::CustomContextMenu);
    tabs->setAccessibleName(QStringLiteral("Sheets"));
    // The filter sees presses and releases on the bar, from which eventFilter works out where a
    // drag began and ended.
    tabs->installEventFilter(this);
    add->setText(QStringLiteral("+"));
    add->setToolTip(QStringLiteral("Add sheet"));
    add->setAccessibleName(QStringLiteral("Add sheet"));
    add->setAutoRaise(true);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(tabs, 0);
    layout->addWidget(add, 0);
    layout->addStretch(1);

    connect(model, &SheetModel::sheetsChanged, this, &SheetTabs::showSheets);
    connect(add, &QToolButton::clicked, this, &SheetTabs::addSheet);
    // A tab carries the place its sheet had when the tabs were drawn, which stays right while a
    // drag moves the tab about.
    connect(tabs, &QTabBar::currentChanged, this, [this](int index) {
        if (!showing && index >= 0)
            show(tabs->tabData(index).toInt());
    });
    connect(tabs, &QTabBar::tabBarDoubleClicked, this, [this](int index) {
        if (index >= 0)
            startRename(tabs->tabData(index).toInt());
    });
    connect(tabs, &QWidget::customContextMenuRequested, this, &SheetTabs::showMenu);
    // The first fill is made by hand, since sheetsChanged reports later changes.
    showSheets();
}

SheetTabs::~SheetTabs() = default;

void SheetTabs::showSheets()
{
    // A redraw can give the edited place to another sheet, so an open rename is dropped unsaved.
    if (editor)
        finishRename(false);
    // Removing tabs and setting the current one would otherwise emit currentChanged and switch the
    // model's sheet in the middle of the redraw.
    const QSignalBlocker quiet(tabs);
    showing = true;
    const QStringList names = model->sheetNames();
    while (tabs->count() > names.size())
        tabs->removeTab(tabs->count() - 1);
    // Tabs are reused by position and their data is set back to their index, which also clears the
    // order a drag left behind.
    for (int i = 0; i < names.size(); ++i) {
        if (i >= tabs->count())
            tabs->addTab(names[i]);
        tabs->setTabText(i, names[i]);
        tabs->setTabData(i, i);
        tabs->setTabToolTip(i, QStringLiteral("%1 (double-click to rename, drag to move)").arg(names[i]));
    }
    tabs->setCurrentIndex(model->currentSheet());
    // As wide as the tabs, so "+" sits right after the last one; the bar's own smallest width
    // would leave room for scroll buttons even when every tab fits.
    tabs->setMaximumWidth(std::max(tabs->sizeHint().width(), tabs->minimumWidth()));
    showing = false;
}

// With three sheets and the last one current, a step of 1 clamps 3 back to 2, and show then
// returns without emitting leaving().
void SheetTabs::step(int steps)
{
    show(std::clamp(model->currentSheet() + steps, 0, model->sheetCount() - 1));
}

void SheetTabs::show(int sheet)
{
    if (sheet == model->currentSheet())
        return;
    // Emitted before the model switches, so that listeners still find the old sheet current.
    emit leaving();
    model->setCurrentSheet(sheet);
}

// Emits leaving() before asking the model, so it is sent even when the workbook is full. The
// message names the current sheet, which relies on the model having made the new sheet current.
void SheetTabs::addSheet()
{
    emit leaving();
    if (!model->addSheet()) {
        emit status(QStringLiteral("  A workbook holds at most %1 sheets").arg(Workbook::kMaxSheets));
        return;
    }
    emit status(QStringLiteral("  Added %1").arg(model->sheetNames().at(model->currentSheet())));
}

// A place outside the workbook is ignored, and a rename already open is closed without being
// saved.
void SheetTabs::startRename(int sheet)
{
    if (sheet < 0 || sheet >= model->sheetCount())
        return;
    if (editor)
        finishRename(false);
    editing = sheet;
    editor = new QLineEdit(tabs);
    editor->setAccessibleName(QStringLiteral("Sheet name"));
    editor->setText(model->sheetNames().at(sheet));
    editor->selectAll();
    const QRect place = tabs->tabRect(sheet);
    // The editor covers the tab but is at least 120 pixels wide: a tab of 60 gets 120, one of 150
    // keeps 150.
    editor->setGeometry(place.x(), place.y(), std::max(place.width(), 120), place.height());
    editor->installEventFilter(this);
    connect(editor, &QLineEdit::returnPressed, this, [this] { finishRename(true); });
    editor->show();
    editor->setFocus();
}

void SheetTabs::finishRename(bool commit)
{
    if (!editor)
        return;
    const QString name = editor->text();
    if (commit) {
        // A refused name returns with editor and editing untouched, so the user can correct it and
        // press Enter again.
        const SheetModel::NameProblem problem = model->nameProblem(editing, name);
        if (problem != SheetModel::NameProblem::None) {
            emit status(problemText(problem, name));
            editor->selectAll();
            return;
        }
    }
    // Taken out first: the rename redraws the tabs, which would end the edit again.
    QLineEdit *closing = std::exchange(editor, nullptr);
    const int sheet = std::exchange(editing, -1);
    closing->removeEventFilter(this);
    closing->hide();
    // Deleted later, because this can run inside the editor's own returnPressed signal or one of
    // its events.
    closing->deleteLater();
    // An unchanged name, spaces around it aside, ends the edit without a rename or a message.
    if (commit && name.trimmed() != model->sheetNames().at(sheet)) {
        model->renameSheet(sheet, name);
        emit status(QStringLiteral("  Renamed the sheet to %1").arg(name.trimmed()));
    }
}

bool SheetTabs::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == editor) {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            finishRename(false);
            return true;
        }
        // Leaving the editor keeps a usable name and drops any other.
        if (event->type() == QEvent::FocusOut) {
            // Checked beforehand because finishRename(true) keeps the editor open on a bad name,
            // which would leave it standing without focus.
            if (model->nameProblem(editing, editor->text()) == SheetModel::NameProblem::None)
                finishRename(true);
            else
                finishRename(false);
        }
        return false;
    }
    const bool press = event->type() == QEvent::MouseButtonPress;
    if (watched == tabs && (press || event->type() == QEvent::MouseButtonRelease)) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (press && mouse->button() == Qt::LeftButton) {
            const int index = tabs->tabAt(mouse->position().toPoint());
            // A press beside the tabs gives -1, so the release that follows moves nothing.
            dragged = index >= 0 ? tabs->tabData(index).toInt() : -1;
        } else if (!press && mouse->button() == Qt::LeftButton && dragged >= 0) {
            // After the tab bar has let the tab go: where the dragged sheet's tab ended up is where
            // the sheet moves.
            QTimer::singleShot(0, this, [this, from = std::exchange(dragged, -1)] {
                // Dragging the first of three tabs past the second leaves the data as 1, 0, 2:
                // sheet 0 is found at index 1 and moveSheet(0, 1) is called. After a plain click
                // the sheet is still at its own index and nothing happens.
                for (int i = 0; i < tabs->count(); ++i) {
                    if (tabs->tabData(i).toInt() == from && i != from) {
                        model->moveSheet(from, i);
                        emit status(QStringLiteral("  Moved the sheet"));
                        return;
                    }
                }
            });
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SheetTabs::showMenu(const QPoint &pos)
{
    const int index = tabs->tabAt(pos);
    // A right click beside the tabs acts on the current sheet.
    const int sheet = index >= 0 ? tabs->tabData(index).toInt() : model->currentSheet();
    QMenu menu(this);
    menu.addAction(QStringLiteral("Add sheet"), this, &SheetTabs::addSheet);
    menu.addAction(QStringLiteral("Rename…"), this, [this, sheet] { startRename(sheet); });
    QAction *remove = menu.addAction(QStringLiteral("Delete…"), this, [this, sheet] { emit deleteRequested(sheet); });
    // The last remaining sheet cannot be deleted from here.
    remove->setEnabled(model->sheetCount() > 1);
    menu.addSeparator();
    QAction *left = menu.addAction(QStringLiteral("Move left"), this,
                                   [this, sheet] { model->moveSheet(sheet, sheet - 1); });
    left->setEnabled(sheet > 0);
    QAction *right = menu.addAction(QStringLiteral("Move right"), this,
                                    [this, sheet] { model->moveSheet(sheet, sheet + 1); });
    right->setEnabled(sheet + 1 < model->sheetCount());
    menu.exec(tabs->mapToGlobal(pos));
}
