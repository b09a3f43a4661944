// The modal chart of one column: a type selector, the painted chart and a legend of at most eight
// entries. The chart is a picture of the values taken when it was opened; it does not follow edits.
#pragma once

#include <QColor>
#include <QList>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <optional>

class QPainter;
class QPaintEvent;
class SheetModel;

class ChartDialog {
public:
    ChartDialog() = delete;

    // Item i is drawn in kPalette[i % 8]; the line chart uses kPalette[0].
    static const QColor kPalette[8];

    // Runs the dialog modally and returns when the user closes it; series names what is charted
    // ("column B", or the title its first cell gave). labels has one entry per value.
    static void show(QWidget *parent, const QString &series, const QList<double> &values, const QList<QString> &labels);
    // The chart of one column's numbers, labelled by the column to its left (the rows' numbers
    // for column A, or with no current column, which charts A). With a selection of several rows
    // across that column, only its selected cells, a text in the first of them naming the series.
    // False when there are no numbers.
    static bool showColumn(QWidget *parent, SheetModel &model, int current, const QRect &selection = QRect());

    // Paints values as "Bar", "Line" or "Pie" (any other mode draws the pie). Every value can be
    // read: a tooltip over its bar's slot, its point or its slice, and a value label wherever the
    // label fits, so the small values beside a large one are readable too.
    class ChartWidget : public QWidget {
    public:
        using QWidget::QWidget;
        ~ChartWidget() override;

        QList<double> values;
        QString mode = QStringLiteral("Bar");
        // One per value, named in its tooltip; a value without one is shown alone.
        QList<QString> labels;

        // The item under a point of the widget, or -1.
        qsizetype itemAt(const QPointF &pos) const;

    protected:
        bool event(QEvent *event) override;
        void paintEvent(QPaintEvent *event) override;

    private:
        // Where each item is painted, empty where a value cannot be (a NaN).
        struct Pie {
            QRectF square;
            QList<std::optional<std::pair<int, int>>> angles; // start and sweep, sixteenths of a degree
        };
        QList<std::optional<QRectF>> bars() const;
        QList<std::optional<QPointF>> points() const;
        Pie pie() const;
        void paintLabels(QPainter &painter) const;
    };
};
