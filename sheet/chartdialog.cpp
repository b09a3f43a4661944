// The Chart button's handler and the chart dialog. Values reach the painter unchanged, so every
// coordinate and angle is clamped before it is drawn or converted: a column of huge numbers or a
// pie whose values cancel out still paints, and nothing is converted to int outside its range.
#include "chartdialog.h"

#include "formula/formula.h"
#include "model/sheetmodel.h"

#include <QComboBox>
#include <QDialog>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QPainter>
#include <QPolygonF>
#include <QToolTip>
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
constexpr double kRadiansPerSixteenth = 3.14159265358979323846 / 180 / 16;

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

namespace {
struct Scale {
    double max;
    double sum;
};

// Both start just above zero; a column of zero or negative numbers keeps max there.
Scale scaleOf(const QList<double> &values)
{
    Scale scale{1e-9, 1e-9};
    for (double v : values) {
        if (v > scale.max)
            scale.max = v;
        scale.sum += v;
    }
    return scale;
}

// Labels and tooltips write a value as the sheet does.
QString valueText(double v)
{
    return Formula::toStr(Formula::Value::makeNum(v));
}

const QColor kLabelInk(0x33, 0x33, 0x33);
} // namespace

QList<std::optional<QRectF>> ChartDialog::ChartWidget::bars() const
{
    QList<std::optional<QRectF>> out;
    const qsizetype n = values.size();
    if (n == 0)
        return out;
    const double w = width();
    const double h = height();
    const double max = scaleOf(values).max;
    const double slot = w / (n * 1.4);
    for (qsizetype i = 0; i < n; ++i) {
        const auto height = clamped(values[i] / max * (h - 14), kCoordLimit);
        out << (height ? std::optional(QRectF(i * slot * 1.4 + slot * 0.2, h - *height, slot, *height)) : std::nullopt);
    }
    return out;
}

QList<std::optional<QPointF>> ChartDialog::ChartWidget::points() const
{
    QList<std::optional<QPointF>> out;
    const qsizetype n = values.size();
    const double h = height();
    const double max = scaleOf(values).max;
    const double step = n >= 2 ? width() / double(n - 1) : 0;
    for (qsizetype i = 0; i < n; ++i) {
        const auto y = clamped((h - 10) - values[i] / max * (h - 20), kCoordLimit);
        out << (y ? std::optional(QPointF(i * step, *y)) : std::nullopt);
    }
    return out;
}

ChartDialog::ChartWidget::Pie ChartDialog::ChartWidget::pie() const
{
    const double w = width();
    const double h = height();
    const double side = std::min(w, h) - 8;
    Pie pie{QRectF((w - side) / 2, (h - side) / 2, side, side), {}};
    double sum = scaleOf(values).sum;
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
    for (double v : values) {
        const double span = v / unit / sum * kFullCircle;
        const auto from = pieAngle(start, true);
        const auto sweep = pieAngle(-span, false);
        pie.angles << (from && sweep ? std::optional(std::pair(*from, *sweep)) : std::nullopt);
        start -= span;
    }
    return pie;
}

void ChartDialog::ChartWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), Qt::white);
    if (values.isEmpty())
        return;

    if (mode == QLatin1String("Bar")) {
        const auto rects = bars();
        for (qsizetype i = 0; i < rects.size(); ++i)
            if (rects[i])
                painter.fillRect(*rects[i], kPalette[i % 8]);
        painter.setPen(QPen(QColor::fromString("#999999"), 2));
        painter.drawLine(QPointF(0, height() - 1), QPointF(width(), height() - 1));
    } else if (mode == QLatin1String("Line")) {
        QPolygonF line;
        for (const auto &p : points())
            if (p)
                line << *p;
        painter.setPen(QPen(kPalette[0], 3));
        painter.drawPolyline(line);
        painter.setBrush(kPalette[0]);
        for (const QPointF &p : std::as_const(line))
            painter.drawEllipse(QRectF(p.x() - 4, p.y() - 4, 8, 8));
    } else {
        const Pie slices = pie();
        painter.setPen(Qt::NoPen);
        for (qsizetype i = 0; i < slices.angles.size(); ++i) {
            if (const auto &angles = slices.angles[i]) {
                painter.setBrush(kPalette[i % 8]);
                painter.drawPie(slices.square, angles->first, angles->second);
            }
        }
    }
    paintLabels(painter);
}

// A label is drawn only where it fits beside its neighbours; the tooltip reads every value anyway.
// Inside a bar or a slice it is white, elsewhere dark.
void ChartDialog::ChartWidget::paintLabels(QPainter &painter) const
{
    const QFontMetricsF metrics(font());
    const double lineHeight = metrics.height();
    const auto draw = [&painter, lineHeight](const QRectF &box, const QString &text, const QColor &ink) {
        painter.setPen(ink);
        painter.drawText(QRectF(box.left(), box.top(), box.width(), lineHeight), Qt::AlignCenter, text);
    };

    if (mode == QLatin1String("Bar")) {
        const auto rects = bars();
        for (qsizetype i = 0; i < rects.size(); ++i) {
            if (!rects[i])
                continue;
            const QRectF bar = rects[i]->normalized();
            const QString text = valueText(values[i]);
            const double textWidth = metrics.horizontalAdvance(text);
            const QRectF band(bar.left() - bar.width() * 0.2, 0, bar.width() * 1.4, 0);
            if (textWidth > band.width())
                continue;
            if (values[i] > 0 && bar.height() >= lineHeight + 4 && textWidth + 4 <= bar.width())
                draw(QRectF(bar.left(), bar.top() + 2, bar.width(), 0), text, Qt::white);
            else if (values[i] > 0 && bar.top() - lineHeight - 1 >= 0)
                draw(QRectF(band.left(), bar.top() - lineHeight - 1, band.width(), 0), text, kLabelInk);
            else if (values[i] <= 0)
                draw(QRectF(band.left(), height() - lineHeight - 3, band.width(), 0), text, kLabelInk);
        }
    } else if (mode == QLatin1String("Line")) {
        const auto at = points();
        const double step = at.size() >= 2 ? width() / double(at.size() - 1) : width();
        for (qsizetype i = 0; i < at.size(); ++i) {
            if (!at[i])
                continue;
            const QString text = valueText(values[i]);
            const double textWidth = metrics.horizontalAdvance(text);
            if (textWidth + 2 > step)
                continue;
            const double left = std::clamp(at[i]->x() - textWidth / 2, 0.0, std::max(0.0, width() - textWidth));
            const double above = at[i]->y() - 6 - lineHeight;
            draw(QRectF(left, above >= 0 ? above : at[i]->y() + 6, textWidth, 0), text, kLabelInk);
        }
    } else {
        const Pie slices = pie();
        const double radius = slices.square.width() / 2;
        for (qsizetype i = 0; i < slices.angles.size(); ++i) {
            if (!slices.angles[i])
                continue;
            const auto [start, sweep] = *slices.angles[i];
            const QString text = valueText(values[i]);
            const double textWidth = metrics.horizontalAdvance(text);
            const double arc = std::abs(sweep) * kRadiansPerSixteenth * radius * 0.75;
            if (textWidth + 4 > arc || lineHeight > radius * 0.45)
                continue;
            const double middle = (start + sweep / 2.0) * kRadiansPerSixteenth;
            const QPointF centre = slices.square.center()
                + QPointF(std::cos(middle), -std::sin(middle)) * radius * 0.75;
            draw(QRectF(centre.x() - textWidth / 2 - 2, centre.y() - lineHeight / 2, textWidth + 4, 0), text,
                 Qt::white);
        }
    }
}

qsizetype ChartDialog::ChartWidget::itemAt(const QPointF &pos) const
{
    if (mode == QLatin1String("Bar")) {
        // The whole slot answers, so a bar too short to point at can still be read.
        const auto rects = bars();
        for (qsizetype i = 0; i < rects.size(); ++i) {
            if (!rects[i])
                continue;
            const double gap = rects[i]->width() * 0.2;
            if (pos.x() >= rects[i]->left() - gap && pos.x() < rects[i]->left() + rects[i]->width() + gap)
                return i;
        }
        return -1;
    }
    if (mode == QLatin1String("Line")) {
        const auto at = points();
        const double reach = std::max(6.0, at.size() >= 2 ? width() / double(at.size() - 1) / 2 : width());
        qsizetype nearest = -1;
        for (qsizetype i = 0; i < at.size(); ++i) {
            if (at[i] && std::abs(at[i]->x() - pos.x()) <= reach
                && (nearest < 0 || std::abs(at[i]->x() - pos.x()) < std::abs(at[nearest]->x() - pos.x())))
                nearest = i;
        }
        return nearest;
    }
    const Pie slices = pie();
    const QPointF offset = pos - slices.square.center();
    if (std::hypot(offset.x(), offset.y()) > slices.square.width() / 2)
        return -1;
    // Qt's angles run anticlockwise from three o'clock with y upwards.
    const double angle = std::fmod(std::atan2(-offset.y(), offset.x()) / kRadiansPerSixteenth + kFullCircle,
                                   kFullCircle);
    // Later slices are painted over earlier ones, so the last that covers the point is the one seen.
    for (qsizetype i = slices.angles.size() - 1; i >= 0; --i) {
        if (!slices.angles[i])
            continue;
        const auto [start, sweep] = *slices.angles[i];
        const double into = sweep < 0 ? start - angle : angle - start;
        if (std::abs(sweep) >= kFullCircle
            || std::fmod(std::fmod(into, kFullCircle) + kFullCircle, kFullCircle) <= std::abs(sweep))
            return i;
    }
    return -1;
}

bool ChartDialog::ChartWidget::event(QEvent *event)
{
    if (event->type() != QEvent::ToolTip)
        return QWidget::event(event);
    const auto *help = static_cast<QHelpEvent *>(event);
    const qsizetype i = itemAt(help->pos());
    if (i < 0) {
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    const QString value = valueText(values[i]);
    const QString label = labels.value(i);
    QToolTip::showText(help->globalPos(), label.isEmpty() ? value : label + QStringLiteral(": ") + value, this);
    return true;
}

void ChartDialog::show(QWidget *parent, const QString &series, const QList<double> &values,
                       const QList<QString> &labels)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Chart \u2014 %1").arg(series));
    auto *layout = new QVBoxLayout(&dialog);

    auto *type = new QComboBox;
    type->addItems({QStringLiteral("Bar"), QStringLiteral("Line"), QStringLiteral("Pie")});
    layout->addWidget(type, 0);

    auto *chart = new ChartWidget;
    chart->values = values;
    chart->labels = labels;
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

bool ChartDialog::showColumn(QWidget *parent, SheetModel &model, int current, const QRect &selection)
{
    const int col = current < 0 ? 0 : current;
    // With several rows selected, the selected cells of the column; otherwise the whole column.
    int top = 0;
    int bottom = Geometry::kRows - 1;
    QString title = QStringLiteral("column ") + Geometry::columnLetter(col);
    if (selection.height() > 1 && selection.left() <= col && col <= selection.right()) {
        top = selection.top();
        bottom = selection.bottom();
        // A first cell that is a text names the series.
        if (model.shownKind(top, col) == ValueKind::Text && !model.valueText(top, col).isEmpty())
            title = model.valueText(top++, col);
    }
    QList<double> values;
    QList<QString> labels;
    for (const auto &[row, value] : model.columnNumbers(col)) {
        if (row < top || row > bottom)
            continue;
        values.append(value);
        // The neighbour's raw text, formulas as typed: a label names the row, it is not a value.
        const QString left = current > 0 ? model.raw(row, col - 1) : QString();
        labels.append(left.trimmed().isEmpty() ? QString::number(row + 1) : left);
    }
    if (values.isEmpty())
        return false;
    show(parent, title, values, labels);
    return true;
}
