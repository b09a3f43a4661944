#include "mainwindow.h"

#include "cloud/drivedialog.h"
#include "cloud/profilemenu.h"
#include "sheet/griditem.h"

#include <QAction>
#include <QComboBox>
#include <QKeySequence>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QShortcut>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent), net(new QNetworkAccessManager(this))
{
    setWindowTitle(QStringLiteral("Zentoria Vadide"));
    resize(1080, 680);

    engine = std::make_unique<Formula>();
    // Reads the map at call time, so the engine always sees the current cells.
    engine->cellSource = [this](const QString &key) { return cells.value(key); };

    QToolBar *bar = addToolBar(QStringLiteral("Main"));
    docCombo = new QComboBox(this);
    docCombo->setMinimumWidth(240);

    bar->addWidget(new QLabel(QStringLiteral(" Zentoria Vadide   "), this));
    bar->addWidget(docCombo);
    connect(bar->addAction(QStringLiteral("New")), &QAction::triggered, this, &MainWindow::newDoc);
    connect(bar->addAction(QStringLiteral("Save")), &QAction::triggered, this, &MainWindow::save);
    QAction *undoAction = bar->addAction(QStringLiteral("\u21B6 Undo"));
    undoAction->setToolTip(QStringLiteral("Undo (Ctrl+Z)"));
    connect(undoAction, &QAction::triggered, this, &MainWindow::undo);
    QAction *redoAction = bar->addAction(QStringLiteral("\u21B7 Redo"));
    redoAction->setToolTip(QStringLiteral("Redo (Ctrl+Y)"));
    connect(redoAction, &QAction::triggered, this, &MainWindow::redo);

    auto *undoKey = new QShortcut(QKeySequence::Undo, this);
    undoKey->setContext(Qt::WindowShortcut);
    connect(undoKey, &QShortcut::activated, this, &MainWindow::undo);
    auto *redoKey = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Y")), this);
    redoKey->setContext(Qt::WindowShortcut);
    connect(redoKey, &QShortcut::activated, this, &MainWindow::redo);

    statusLabel = new QLabel(this);
    bar->addWidget(statusLabel);

    auto *driveButton = new QPushButton(QStringLiteral("Drive"), this);
    driveButton->setToolTip(QStringLiteral("Open from / save to your Drovella"));
    bar->addWidget(driveButton);
    connect(driveButton, &QPushButton::clicked, this, [this] {
        DriveDialog::show(this, QStringLiteral("sheets"), docId, docCombo->currentText(),
                          [this](const QString &id) { openImported(id); });
    });

    auto *chartButton = new QPushButton(QStringLiteral("Chart"), this);
    chartButton->setToolTip(QStringLiteral("Bar / line / pie chart from the selected column"));
    bar->addWidget(chartButton);
    connect(chartButton, &QPushButton::clicked, this, &MainWindow::chartCurrentColumn);

    bar->addWidget(ProfileMenu::makeButton(this, QStringLiteral("Vadide"), QStringLiteral("sheets"),
                                           QStringLiteral("0.3.7")));

    grid = new QTableWidget(50, 26, this);
    grid->setItemPrototype(new GridItem);
    QStringList letters;
    for (int c = 0; c < 26; ++c)
        letters << QString(QChar(u'A' + c));
    grid->setHorizontalHeaderLabels(letters);

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildRibbon(), 0);
    layout->addWidget(grid, 1);
    setCentralWidget(central);

    connect(grid, &QTableWidget::itemChanged, this, &MainWindow::onItemChanged);
    connect(docCombo, &QComboBox::currentIndexChanged, this, &MainWindow::onDocSelected);

    refreshList(true);
}

MainWindow::~MainWindow() = default;
