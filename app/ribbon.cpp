// The ribbon between the toolbar and the grid: three tabs of captioned button groups, each button
// wired to a window command, which hands the work to the model or a sheet tool.
#include "mainwindow.h"

#include "formula/formula.h"
#include "model/numberformat.h"

#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

namespace {

// Every ribbon button is made here, directly or through the format, aggregate and function helpers
// in buildRibbon. The button comes back without a parent, so the caller must put it in a layout
// that belongs to a widget, which then owns and deletes it.
QToolButton *makeButton(const QString &text, const QString &tip, const std::function<void()> &command)
{
    auto *button = new QToolButton;
    button->setText(text);
    button->setToolTip(tip);
    button->setAutoRaise(true);
    // One-character captions such as "B" or "%" would otherwise give very narrow buttons; longer
    // captions still grow past 28 pixels.
    button->setMinimumWidth(28);
    // The lambda takes no parameters, so the checked flag that clicked carries is dropped. It
    // holds its own copy of the command, and with the button as context the connection ends when
    // the button is destroyed.
    QObject::connect(button, &QToolButton::clicked, button, [command] { command(); });
    return button;
}

} // namespace

// Works from the inside out: buttons go into groups, groups into pages, pages into the tab widget,
// and each step hands ownership to the next container. The result has no parent yet, so the caller
// must place it. The commands capture this window, which therefore has to outlive the buttons.
QWidget *MainWindow::buildRibbon()
{
    // Puts the buttons in a row, left to right in list order, with the caption centred below.
    // Adding a widget to a layout reparents it to the box, so a button can stand in one group
    // only; listing it in a second would move it there.
    const auto group = [](const QString &title, const QList<QWidget *> &buttons) {
        auto *box = new QWidget;
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(2, 0, 2, 0);
        column->setSpacing(2);
        auto *row = new QWidget;
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(2);
        for (QWidget *button : buttons)
            rowLayout->addWidget(button);
        column->addWidget(row);
        auto *caption = new QLabel(title);
        caption->setAlignment(Qt::AlignHCenter);
        caption->setStyleSheet(QStringLiteral("color:#888;font-size:10px"));
        column->addWidget(caption);
        return box;
    };
    const auto page = [](const QList<QWidget *> &groups) {
        auto *tab = new QWidget;
        auto *layout = new QHBoxLayout(tab);
        layout->setContentsMargins(6, 4, 6, 4);
        layout->setSpacing(4);
        // Each group is followed by a vertical line, the last one included, so the four groups of
        // the Home page get four lines.
        for (QWidget *g : groups) {
            layout->addWidget(g);
            auto *line = new QFrame;
            line->setFrameShape(QFrame::VLine);
            line->setStyleSheet(QStringLiteral("color:#E3E6EA"));
            layout->addWidget(line);
        }
        // The stretch takes up the spare width, which keeps the groups packed at the left when the
        // window is wide.
        layout->addStretch(1);
        return tab;
    };
    // The button is not made checkable, so each click simply calls the toggle and the button
    // itself does not show whether the selection is bold. The same goes for italic and underline.
    QToolButton *bold = makeButton(QStringLiteral("B"), QStringLiteral("Bold (Ctrl+B)"), [this] { toggleBold(); });
    // font() gives a read-only reference to the button's font, so a copy is changed and set back;
    // starting from it keeps the family and size.
    QFont boldFont = bold->font();
    boldFont.setWeight(QFont::Bold);
    bold->setFont(boldFont);

    QToolButton *italic = makeButton(QStringLiteral("I"), QStringLiteral("Italic (Ctrl+I)"),
                                     [this] { toggleItalic(); });
    QFont italicFont = italic->font();
    italicFont.setItalic(true);
    italic->setFont(italicFont);

    QToolButton *underline = makeButton(QStringLiteral("U"), QStringLiteral("Underline (Ctrl+U)"),
                                        [this] { toggleUnderline(); });
    QFont underlineFont = underline->font();
    underlineFont.setUnderline(true);
    underline->setFont(underlineFont);

    QToolButton *fill = makeButton(QStringLiteral("Fill"), QStringLiteral("Fill color"), [this] { fillSelection(); });
    QToolButton *fontColor = makeButton(QStringLiteral("A"), QStringLiteral("Font color"),
                                        [this] { colorSelection(); });
    // The red is fixed: it marks the button as the font colour one and is not updated here when a
    // colour is applied.
    fontColor->setStyleSheet(QStringLiteral("color:#C62F22;font-weight:bold"));

    // The word is captured by value because the click comes long after the reference parameter has
    // gone. An empty word, as the "Gen" button passes, removes the format.
    const auto format = [this](const QString &text, const QString &tip, const QString &word) {
        return makeButton(text, tip, [this, word] { setFmt(word); });
    };
    // Over the selection, or over the numbers above the current cell.
    const auto aggregate = [this](const QString &name, const QString &keys = QString()) {
        // The name is caption, tooltip and argument at once, while the keys reach only the
        // tooltip: SUM shows "=SUM (Alt+=)" and AVERAGE just "=AVERAGE".
        return makeButton(name, QLatin1Char('=') + name + keys, [this, name] { quickFunction(name); });
    };
    // Unlike aggregate, this passes on a complete formula: the IF button shows "=IF" as its
    // tooltip but hands over the whole example call, with the same A1 reference whichever cell is
    // current.
    const auto function = [this](const QString &name, const QString &call) {
        return makeButton(name, QLatin1Char('=') + name, [this, call] { insertFn(call); });
    };

    // The Font buttons were made beforehand because four of them need a font or style sheet of
    // their own; the others can be made in place.
    QWidget *home = page({
        group(QStringLiteral("Clipboard"),
              {makeButton(QStringLiteral("Cut"), QStringLiteral("Cut (Ctrl+X)"), [this] { cutSelection(); }),
               makeButton(QStringLiteral("Copy"), QStringLiteral("Copy (Ctrl+C)"), [this] { copySelection(); }),
               makeButton(QStringLiteral("Paste"), QStringLiteral("Paste (Ctrl+V)"), [this] { paste(); })}),
        group(QStringLiteral("Font"), {bold, italic, underline, fill, fontColor}),
        group(QStringLiteral("Number"),
              {format(QStringLiteral("\u20B9"), QStringLiteral("Currency"), NumberFormat::Word::currency),
               format(QStringLiteral("%"), QStringLiteral("Percent"), NumberFormat::Word::percent),
               format(QStringLiteral(","), QStringLiteral("Comma"), NumberFormat::Word::comma),
               format(QStringLiteral("Date"), QStringLiteral("Date (year-month-day)"), NumberFormat::Word::date),
               format(QStringLiteral("Gen"), QStringLiteral("General"), QString())}),
        group(QStringLiteral("Editing"),
              {makeButton(QStringLiteral("Find"), QStringLiteral("Find (Ctrl+F)"), [this] { find(); }),
               makeButton(QStringLiteral("Replace"), QStringLiteral("Replace (Ctrl+H)"), [this] { replace(); })}),
    });

    // The number in the Browse tooltip is counted once, while the ribbon is being built.
    QWidget *formulas = page({
        group(QStringLiteral("Function Library"),
              {aggregate(QStringLiteral("SUM"), QStringLiteral(" (Alt+=)")), aggregate(QStringLiteral("AVERAGE")),
               aggregate(QStringLiteral("COUNT")), aggregate(QStringLiteral("MAX")), aggregate(QStringLiteral("MIN")),
               function(QStringLiteral("IF"), QStringLiteral("=IF(A1>0,\"yes\",\"no\")")),
               function(QStringLiteral("VLOOKUP"), QStringLiteral("=VLOOKUP(A1,B1:C9,2,FALSE)"))}),
        group(QStringLiteral("Insert"),
              {makeButton(QStringLiteral("fx Browse"),
                          QStringLiteral("Browse all %1 functions (Shift+F3)").arg(Formula::functions().size()),
                          [this] { insertFunctionDialog(); })}),
    });

    // Both sort buttons share one command and differ only in the order they pass.
    QWidget *data = page({
        group(QStringLiteral("Files"),
              {makeButton(QStringLiteral("Open file\u2026"),
                          QStringLiteral("Open a .xlsx, .ods or .csv file from this computer as a new workbook "
                                         "(Ctrl+Shift+O)"),
                          [this] { openFile(); }),
               makeButton(QStringLiteral("Save a copy as\u2026"),
                          QStringLiteral("Save a copy of this workbook on this computer as .xlsx, .ods or .csv"),
                          [this] { saveCopy(); })}),
        group(QStringLiteral("Sort"),
              {makeButton(QStringLiteral("A\u2192Z"), QStringLiteral("Sort ascending"),
                          [this] { sortCurrentColumn(Qt::AscendingOrder); }),
               makeButton(QStringLiteral("Z\u2192A"), QStringLiteral("Sort descending"),
                          [this] { sortCurrentColumn(Qt::DescendingOrder); })}),
        group(QStringLiteral("Get Data"),
              {makeButton(QStringLiteral("Import CSV"), QStringLiteral("Load a .csv file from this PC into the sheet"),
                          [this] { importCsv(); }),
               makeButton(QStringLiteral("Export CSV"),
                          QStringLiteral("Save the sheet's shown values as a .csv file on this PC (Ctrl+Shift+E)"),
                          [this] { exportCsv(); })}),
        group(QStringLiteral("Print"),
              {makeButton(QStringLiteral("Print"), QStringLiteral("Print (Ctrl+P)"), [this] { printSheet(); }),
               makeButton(QStringLiteral("Export PDF"), QStringLiteral("Save the sheet as a .pdf file on this PC"),
                          [this] { exportPdf(); })}),
        group(QStringLiteral("Format"),
              {makeButton(QStringLiteral("Color Scale"),
                          QStringLiteral("Conditional color scale on the selected column"),
                          [this] { colorScaleColumn(); }),
               makeButton(QStringLiteral("Filter"), QStringLiteral("Highlight cells matching the selected cell"),
                          [this] { filterHighlight(); })}),
        group(QStringLiteral("View"),
              {makeButton(QStringLiteral("Freeze Row"), QStringLiteral("Freeze/unfreeze the top row while scrolling"),
                          [this] { toggleFreeze(); })}),
    });

    auto *tabs = new QTabWidget;
    // The limit covers the tab bar and the page together, so a taller group would have to fit
    // within 96 pixels or raise it.
    tabs->setMaximumHeight(96);
    // Alt and the underlined letter reach a tab from the keyboard, as F10 does (the window).
    tabs->addTab(home, QStringLiteral("&Home"));
    // The letter after "&" becomes the shortcut, here Alt+F. Letters must differ between tabs,
    // since Qt treats a shared one as ambiguous and does not simply activate either tab.
    tabs->addTab(formulas, QStringLiteral("&Formulas"));
    tabs->addTab(data, QStringLiteral("&Data"));
    return tabs;
}
