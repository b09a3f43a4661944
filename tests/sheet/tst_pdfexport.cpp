// Print and Export PDF through the real window: the PDF the Data tab's button writes, read back
// with poppler's tools for its pages and their texts (shown values with their formats, headers
// repeated on every page, page numbers) as the options ask; what a failed or cancelled export
// leaves; the print preview, whose options change its pages at once, and what it prints.
#include "tests/support/windowfixture.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinterInfo>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace WindowFixture;

using Places = QHash<QString, QList<int>>;
using Choices = QHash<QString, bool>;

// The tests share loadReport for a sheet whose page breaks are known, exportThroughDialogs to
// answer the two dialogs, and run with pageCount to read the file back. Expected page numbers
// depend on the column widths and row count set in loadReport, so a change there shifts them.
class TestPdfExport : public QObject {
    Q_OBJECT

    QTemporaryDir settingsDir;
    std::unique_ptr<MainWindow> w;

    // Three columns of 220 pixels: two fit on A4 beside the row numbers, all three without them;
    // the 50th row is beyond the first page's rows. A1 shows as currency.
    void loadReport()
    {
        // The list starts as 50 empty rows; filling just the first and last stretches the sheet to
        // row 50 with nothing between.
        QList<QStringList> rows(50);
        rows[0] = {"1234.5", "=A1*2", "north"};
        rows[49] = {"Total", "", "Kochi"};
        load(*w, rows);
        for (int col = 0; col < 3; ++col)
            model(*w).setColumnWidth(col, 220);
        // setFmt takes no cell, so A1 must be current before the call.
        grid(*w)->setCurrentCell(0, 0);
        w->setFmt(QStringLiteral("currency"));
    }

    // Answers the options dialog with choices (each check box by its text) and the file dialog
    // with path, once the Data tab's button has opened them; a dialog is cancelled when
    // cancelOptions holds, or path is empty.
    void exportThroughDialogs(const Choices &choices, const QString &path, bool cancelOptions = false)
    {
        // The nested file dialog answer hangs on the same object, which lives until the click at
        // the end has returned.
        QObject answer;
        whenModal(&answer, [&answer, choices, path, cancelOptions](QWidget *modal) {
            auto *dialog = qobject_cast<QDialog *>(modal);
            // Leaving here arranges no answer for the file dialog, because cancelled options must
            // not lead to one.
            if (!dialog || cancelOptions) {
                modal->close();
                return;
            }
            // A check box that choices does not name keeps its state, so an empty choices exports
            // with the dialog's defaults.
            const auto boxes = dialog->findChildren<QCheckBox *>();
            for (QCheckBox *box : boxes)
                box->setChecked(choices.value(box->text(), box->isChecked()));
            // Arranged before OK is clicked, since that click is what brings up the file dialog.
            answerFileDialog(&answer, path);
            dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        });
        button(*w, QStringLiteral("Save the sheet as a .pdf file on this PC"))->click();
    }

    // Gives the tool's standard output, or an empty string when it does not finish in time or
    // exits with an error. Callers need no separate check: pageCount turns the empty string into
    // 0, which matches no expected count.
    static QString run(const QString &tool, const QStringList &arguments)
    {
        QProcess process;
        process.start(QStandardPaths::findExecutable(tool), arguments);
        if (!process.waitForFinished() || process.exitCode() != 0)
            return QString();
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    static int pageCount(const QString &info)
    {
        // Without a match the captured text is null and converts to 0.
        return QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info).captured(1).toInt();
    }

private slots:
    void initTestCase()
    {
        isolate(settingsDir.path());
        // A skip in initTestCase skips the test functions as well, so none of them has to look for
        // the tools again.
        if (QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty()
            || QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("pdfinfo and pdftotext (Debian's poppler-utils) read the PDF back");
    }
    void init() { w = std::make_unique<MainWindow>(); }
    void cleanup() { w.reset(); }

    // Places: the pages (from 1) whose text holds a word or phrase, whole.
    void pdfHoldsTheShownSheetPageByPage_data()
    {
        QTest::addColumn<Choices>("choices");
        QTest::addColumn<int>("pageCount");
        QTest::addColumn<Places>("places");
        // Pages run across before down: A and B of the upper rows are page 1, C is page 2, and the
        // lower rows repeat this on pages 3 and 4. So column header A is on 1 and 3, and row
        // number 50 on 3 and 4. "2469" shows that the result of =A1*2 is printed, not the formula.
        QTest::newRow("headers repeated on every page, numbered")
            << Choices{} << 4
            << Places{{"\u20B91,234.50", {1}}, {"2469", {1}},        {"north", {2}},      {"Total", {3}},
                      {"Kochi", {4}},          {"A", {1, 3}},        {"B", {1, 3}},       {"C", {2, 4}},
                      {"50", {3, 4}},          {"Page 1 of 4", {1}}, {"Page 4 of 4", {4}}};
        // With the row numbers gone, C fits beside A and B, and the break between upper and lower
        // rows is the one left: 2 pages. An empty list means the text must be on no page.
        QTest::newRow("without headers all columns fit across")
            << Choices{{"Column and row headers", false}} << 2
            << Places{{"\u20B91,234.50", {1}}, {"north", {1}}, {"Kochi", {2}}, {"A", {}}, {"C", {}}, {"50", {}},
                      {"Page 2 of 2", {2}}};
        // Turning off grid lines and page numbers must not move the breaks, so Kochi stays on page
        // 4.
        QTest::newRow("without page numbers")
            << Choices{{"Page numbers", false}, {"Grid lines", false}} << 4
            << Places{{"Kochi", {4}}, {"C", {2, 4}}, {"Page 1 of 4", {}}, {"Page 4 of 4", {}}};
    }
    void pdfHoldsTheShownSheetPageByPage()
    {
        QFETCH(Choices, choices);
        QFETCH(int, pageCount);
        QFETCH(Places, places);
        loadReport();
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("report.pdf"));
        exportThroughDialogs(choices, path);
        QCOMPARE(status(*w), QStringLiteral("  Exported %1 page(s) to PDF").arg(pageCount));

        const QString info = run(QStringLiteral("pdfinfo"), {path});
        // The class name is needed because the fetched variable pageCount hides the function.
        QCOMPARE(TestPdfExport::pageCount(info), pageCount);
        // 595 x 842 points is A4 upright; the pattern allows decimals in the width.
        QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Page size:\\s+595(\\.\\d+)? x 842"))),
                 qPrintable(info));

        // The "-" sends the text to standard output, where pdftotext ends each page with a form
        // feed. Splitting there leaves an empty string after the last page, which is removed
        // before counting.
        QStringList pages = run(QStringLiteral("pdftotext"), {path, QStringLiteral("-")}).split(QLatin1Char('\f'));
        pages.removeAll(QString());
        QCOMPARE(pages.size(), pageCount);
        for (auto place = places.cbegin(); place != places.cend(); ++place) {
            QList<int> found;
            QStringList numbers;
            for (int i = 0; i < pages.size(); ++i) {
                // Runs of white space become single spaces, and the spaces around text and key
                // make the match whole words: "50" is found as a row number but not inside
                // "1,234.50".
                if ((u' ' + pages[i].simplified() + u' ').contains(u' ' + place.key() + u' ')) {
                    found.append(i + 1);
                    numbers.append(QString::number(i + 1));
                }
            }
            // The lists must be equal, so a text on one page too many fails just like a missing
            // one. numbers repeats found as text for the message.
            QVERIFY2(found == place.value(),
                     qPrintable(QStringLiteral("\"%1\" on pages [%2] of:\n%3")
                                    .arg(place.key(), numbers.join(u','), pages.join(QStringLiteral("\n----\n")))));
        }
    }

    void failedExportSaysWhyAndLeavesNoFile_data()
    {
        QTest::addColumn<QList<QStringList>>("sheet");
        QTest::addColumn<QString>("name");
        // The temporary folder is new, so "gone" cannot exist in it.
        QTest::newRow("a folder that does not exist") << QList<QStringList>{{"x"}} << "gone/out.pdf";
        QTest::newRow("an empty sheet") << QList<QStringList>{} << "out.pdf";
    }
    void failedExportSaysWhyAndLeavesNoFile()
    {
        QFETCH(QList<QStringList>, sheet);
        QFETCH(QString, name);
        load(*w, sheet);
        QTemporaryDir dir;
        exportThroughDialogs({}, dir.filePath(name));
        const QString prefix = QStringLiteral("  Export failed: ");
        // The status must be longer than the prefix, so a failure without a reason does not pass.
        QVERIFY2(status(*w).startsWith(prefix) && status(*w).size() > prefix.size(), qPrintable(status(*w)));
        // Hidden entries are listed too, so a leftover temporary file or a newly created "gone"
        // folder would also fail.
        QVERIFY(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    }

    void cancelledExportWritesNothing_data()
    {
        QTest::addColumn<bool>("cancelOptions");
        QTest::newRow("options cancelled") << true;
        QTest::newRow("file dialog cancelled") << false;
    }
    void cancelledExportWritesNothing()
    {
        QFETCH(bool, cancelOptions);
        loadReport();
        QTemporaryDir dir;
        // The empty path makes exportThroughDialogs cancel the file dialog in the row where the
        // options are accepted.
        exportThroughDialogs({}, QString(), cancelOptions);
        QVERIFY(status(*w).isEmpty());
        QVERIFY(QDir(dir.path()).isEmpty());
    }

    void previewChoicesChangeItsPages_data()
    {
        QTest::addColumn<bool>("byKey");
        QTest::newRow("Ctrl+P") << true;
        QTest::newRow("the Print button") << false;
    }
    void previewChoicesChangeItsPages()
    {
        QFETCH(bool, byKey);
        loadReport();
        // The Ctrl+P row needs an active window, as shortcuts do not fire in an inactive one.
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        int withHeaders = -1;
        int withoutHeaders = -1;
        QObject answer;
        whenModal(&answer, [&](QWidget *modal) {
            // Both counts are read in the same handler, with no wait between, so the preview has
            // to lay out its pages again as soon as the box is unchecked.
            if (auto *preview = modal->findChild<QPrintPreviewWidget *>()) {
                withHeaders = preview->pageCount();
                const auto boxes = modal->findChildren<QCheckBox *>();
                for (QCheckBox *box : boxes)
                    if (box->text() == QStringLiteral("Column and row headers"))
                        box->setChecked(false);
                withoutHeaders = preview->pageCount();
            }
            // Outside the condition, so that a dialog without a preview is closed too; the counts
            // then stay -1 and the test fails.
            modal->close();
        });
        if (byKey)
            QTest::keyClick(grid(*w), Qt::Key_P, Qt::ControlModifier);
        else
            button(*w, QStringLiteral("Print (Ctrl+P)"))->click();
        QCOMPARE(withHeaders, 4);
        QCOMPARE(withoutHeaders, 2);
        // Closing the preview without printing must report nothing.
        QVERIFY(status(*w).isEmpty());
    }

    void previewPrintsEveryPage()
    {
        if (!QPrinterInfo::availablePrinterNames().isEmpty())
            QSKIP("a printer is installed, which the print dialog might print on");
        loadReport();
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("printed.pdf"));
        QObject answer;
        whenModal(&answer, [&answer, path](QWidget *modal) {
            auto *preview = qobject_cast<QPrintPreviewDialog *>(modal);
            if (!preview) {
                modal->close();
                return;
            }
            // What the print dialog's "Print to File" makes of the printer.
            preview->printer()->setOutputFileName(path);
            // Arranged before Print is triggered, because that opens the print dialog. Once it is
            // accepted, Qt's preview dialog prints and closes by itself, so nothing here closes
            // it.
            whenModal(&answer, [](QWidget *printDialog) { static_cast<QDialog *>(printDialog)->accept(); });
            const auto actions = preview->findChildren<QAction *>();
            for (QAction *action : actions)
                if (action->text() == QStringLiteral("Print"))
                    action->trigger();
        });
        button(*w, QStringLiteral("Print (Ctrl+P)"))->click();
        // No option was changed, so the page count is that of an export with the defaults.
        QCOMPARE(status(*w), QStringLiteral("  Printed 4 page(s)"));
        QCOMPARE(pageCount(run(QStringLiteral("pdfinfo"), {path})), 4);
    }
};

QTEST_MAIN(TestPdfExport)
#include "tst_pdfexport.moc"
