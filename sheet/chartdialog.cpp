// The Chart button's handler and the chart dialog. Values reach the painter unchanged, so every
// coordinate and angle is clamped before it is drawn or converted: a column of huge numbers or a
// pie whose values cancel out still paints, and nothing is converted to int outside its range.
#include "chartdialog.h"

#include "model/sheetmodel.h"

#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPolygonF>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <optional>

const QColor ChartDialog::kPalette[8] = {
    QColor(0x21, 0x73, 0x46), QColor(0x2F, 0x6F, 0xED), QColor(0xC4, 0x58, 0x1C), QColor(0xC6, 0x2F, 0x22),
    QColor(0x6D, 0x3B, 0xD1), QColor(0x0F, 0x8F, 0x8F), QColor(0x33, 0x41, 0x55), QColor(0xB5, 0x89, 0x00),
};

namespace {

// Far outside any widget, yet well inside what the raster engine's fixed-point coordinates hold.
constexpr double kCoordLimit = 1e6;
constexpr double kFullCircle = 360 * 16;

std::optional<double> clamped(double x, double limit)
{
    if (std::isnan(x))
        return std::nullopt;
    return std::clamp(x, -limit, limit);
}

// Angles are periodic, so the start is taken modulo a full turn (exact, and the same after
// truncation); a span beyond a full turn draws the full circle anyway.
std::optional<int> pieAngle(double sixteenths, bool isStart)
{
    const auto angle = clamped(isStart ? std::fmod(sixteenths, kFullCircle) : sixteenths, kFullCircle);
    if (!angle)
        return std::nullopt;
    return static_cast<int>(*angle);
}

} // namespace

ChartDialog::ChartWidget::~ChartWidget() = default;

void ChartDialog::ChartWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), Qt::white);
    const double w = width();
    const double h = height();
    const qsizetype n = values.size();
    if (n == 0)
        return;

    // Both start just above zero; a column of zero or negative numbers keeps max there.
    double max = 1e-9;
    double sum = 1e-9;
    for (double v : values) {
        if (v > max)
            max = v;
        sum += v;
    }

    if (mode == QLatin1String("Bar")) {
        const double slot = w / (n * 1.4);
        for (qsizetype i = 0; i < n; ++i) {
            const auto height = clamped(values[i] / max * (h - 14), kCoordLimit);
            if (!height)
                continue;
            painter.fillRect(QRectF(i * slot * 1.4 + slot * 0.2, h - *height, slot, *height), kPalette[i % 8]);
        }
        painter.setPen(QPen(QColor::fromString("#999999"), 2));
        painter.drawLine(QPointF(0, h - 1), QPointF(w, h - 1));
    } else if (mode == QLatin1String("Line")) {
        const double step = n >= 2 ? w / (n - 1) : 0;
        QPolygonF points;
        for (qsizetype i = 0; i < n; ++i) {
            if (const auto y = clamped((h - 10) - values[i] / max * (h - 20), kCoordLimit))
                points << QPointF(i * step, *y);
        }
        painter.setPen(QPen(kPalette[0], 3));
        painter.drawPolyline(points);
        painter.setBrush(kPalette[0]);
        for (const QPointF &p : std::as_const(points))
            painter.drawEllipse(QRectF(p.x() - 4, p.y() - 4, 8, 8));
    } else {
        const double side = std::min(w, h) - 8;
        const QRectF square((w - side) / 2, (h - side) / 2, side, side);
        painter.setPen(Qt::NoPen);
        // A sum beyond the double range would make every span 0; the same shares are found in
        // units of the largest value. Left alone otherwise, so ordinary spans stay exact.
        double unit = 1;
        if (std::isinf(sum)) {
            double largest = 0;
            for (double v : values)
                largest = std::max(largest, std::abs(v));
            if (std::isfinite(largest)) {
                unit = largest;
                sum = 1e-9 / unit;
                for (double v : values)
                    sum += v / unit;
            }
        }
        double start = 1440; // twelve o'clock, in sixteenths of a degree
        for (qsizetype i = 0; i < n; ++i) {
            const double span = values[i] / unit / sum * kFullCircle;
            const auto from = pieAngle(start, true);
            const auto sweep = pieAngle(-span, false);
            if (from && sweep) {
                painter.setBrush(kPalette[i % 8]);
                painter.drawPie(square, *from, *sweep);
            }
            start -= span;
        }
    }
}

void ChartDialog::show(QWidget *parent, const QString &column, const QList<double> &values,
                       const QList<QString> &labels)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Chart \u2014 column %1").arg(column));
    auto *layout = new QVBoxLayout(&dialog);

    auto *type = new QComboBox;
    type->addItems({QStringLiteral("Bar"), QStringLiteral("Line"), QStringLiteral("Pie")});
    layout->addWidget(type, 0);

    auto *chart = new ChartWidget;
    chart->values = values;
    chart->setMinimumSize(460, 260);
    layout->addWidget(chart, 1);

    auto *legend = new QHBoxLayout;
    for (qsizetype i = 0; i < std::min<qsizetype>(8, labels.size()); ++i) {
        auto *swatch = new QLabel;
        swatch->setFixedSize(10, 10);
        swatch->setStyleSheet(QStringLiteral("background:%1;border-radius:2px;").arg(kPalette[i].name()));
        legend->addWidget(swatch);
        legend->addWidget(new QLabel(labels[i]));
        legend->addSpacing(8);
    }
    legend->addStretch(1);
    layout->addLayout(legend);

    QObject::connect(type, &QComboBox::currentTextChanged, chart, [chart](const QString &text) {
        chart->mode = text;
        chart->update();
    });
    dialog.exec();
}

bool ChartDialog::showColumn(QWidget *parent, SheetModel &model, int current)
{
    const int col = current < 0 ? 0 : current;
    QList<double> values;
    QList<QString> labels;
    for (const auto &[row, value] : model.columnNumbers(col)) {
        values.append(value);
        // The neighbour's raw text, formulas as typed: a label names the row, it is not a value.
        const QString left = current > 0 ? model.raw(row, col - 1) : QString();
        labels.append(left.trimmed().isEmpty() ? QString::number(row + 1) : left);
    }
    if (values.isEmpty())
        return false;
    show(parent, Geometry::columnLetter(col), values, labels);
    return true;
}
