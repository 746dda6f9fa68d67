// The one painter of every figure: the layout of title, panels, legend and note on a canvas, the
// axes with their numbers, and the items of each panel in data coordinates.
//
// Everything is measured in pixels of the canvas, from sizes in points at its resolution, and
// fonts are set by pixel size, so the layout is the same on a window, an image and an SVG.
#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <algorithm>
#include <cmath>

#include "plot_internal.h"

namespace kervano::plots {
namespace {

using detail::pixels;

// Sizes in points.
constexpr double kMargin = 10.0;
constexpr double kGap = 6.0;
constexpr double kPanelGap = 16.0;
constexpr double kTickLength = 4.0;
constexpr double kTitleSize = 13.0;
constexpr double kPanelTitleSize = 11.0;
constexpr double kAxisTitleSize = 10.0;
constexpr double kTickSize = 9.0;
constexpr double kLegendSize = 10.0;
constexpr double kNoteSize = 9.0;
// The width kept for an entry's marker or line sample. placeLegend reserves it and drawLegend
// draws into it, so both must use this one value or the texts would drift off their reserved
// places.
constexpr double kSwatch = 18.0;
// Room for one number along each axis, which sets how many ticks fit.
constexpr double kXTickRoom = 60.0;
// Smaller than the room on x because numbers on the y axis stack by height, while those on the x
// axis stand side by side and need their width.
constexpr double kYTickRoom = 42.0;

const QColor kFrameColour(60, 60, 60);
const QColor kGuideColour(225, 225, 225);
const QColor kTextColour(20, 20, 20);
const QColor kNoteColour(60, 60, 60);

// The bytes are read as UTF-8 with an explicit length, so the non-ASCII signs in titles, such as ×
// and ², come through whole.
QString text(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Opacity is clamped before it is scaled to an 8-bit alpha, as QColor takes 0 to 255: 0.5 gives
// 127.5 and so 128, and 1.7 gives 255.
QColor qcolour(Colour c, double opacity = 1.0) {
    return QColor(c.r, c.g, c.b, static_cast<int>(std::lround(std::clamp(opacity, 0.0, 1.0) * 255)));
}

QFont fontOf(double points, int dpi, bool bold = false) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    // Qt takes whole pixel sizes above zero, so the size is rounded and a tiny one at a low
    // resolution becomes 1.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixels(points, dpi)))));
    font.setBold(bold);
    return font;
}

// One set of fonts for a resolution. Measuring and drawing have to use the same set, since the
// places found by placeFigure fit the text only at the sizes it was measured in.
struct Fonts {
    explicit Fonts(int dpi)
        : title(fontOf(kTitleSize, dpi, true)),
          panelTitle(fontOf(kPanelTitleSize, dpi, true)),
          axisTitle(fontOf(kAxisTitleSize, dpi)),
          tick(fontOf(kTickSize, dpi)),
          legend(fontOf(kLegendSize, dpi)),
          note(fontOf(kNoteSize, dpi)) {}
    QFont title, panelTitle, axisTitle, tick, legend, note;
};

// The cell is the panel's whole share of the canvas, with its title and numbers; the frame is the
// rectangle of data inside it, with the data ranges after any widening by sameScale.
struct PanelPlace {
    Frame frame;
    QRectF cell;
    std::vector<Tick> xTicks, yTicks;
};

// Where everything goes, found before anything is painted. The entries of legend and panels stand
// in the order of figure.legend and figure.panels, and the drawing code pairs them by index.
struct Place {
    QRectF title, note;
    std::vector<QPointF> legend;  // where each entry starts, at the middle of its line
    std::vector<PanelPlace> panels;
};

// Ticks given with the axis are taken as they are, even outside the range; drawAxes skips those.
// Otherwise the length sets the number asked for: 300 pixels at 60 a number ask for 5, and a very
// short axis still asks for 2.
std::vector<Tick> ticksOf(const Axis& axis, double min, double max, double length, double room) {
    if (!axis.ticks.empty()) return axis.ticks;
    int decimals = 0;
    const int count = std::max(2, static_cast<int>(length / room));
    std::vector<Tick> ticks;
    // roundTicks sets decimals through its reference before the loop body first runs, so the
    // numbers of one axis share the same count of decimals.
    for (double v : detail::roundTicks(min, max, count, decimals)) ticks.push_back({v, detail::number(v, decimals)});
    return ticks;
}

double widestTick(const std::vector<Tick>& ticks, const QFontMetricsF& metrics) {
    double w = 0.0;
    for (const Tick& t : ticks) w = std::max(w, metrics.horizontalAdvance(text(t.text)));
    return w;
}

// Widens the shorter data range so that a unit is as long across as up, keeping it centred.
void sameScale(Frame& f) {
    // Data units per pixel in each direction; the larger one becomes the scale of both. With x
    // from 0 to 10 and y from 0 to 2 on a frame of 100 by 100 pixels, perX is 0.1 and perY 0.02,
    // so extra is (0.1 × 100 - 2) / 2 = 4 and y runs from -4 to 6. The range only grows, so no
    // data leaves the frame.
    const double perX = (f.xMax - f.xMin) / f.width, perY = (f.yMax - f.yMin) / f.height;
    if (perX > perY) {
        const double extra = (perX * f.height - (f.yMax - f.yMin)) / 2.0;
        f.yMin -= extra;
        f.yMax += extra;
    } else {
        const double extra = (perY * f.width - (f.xMax - f.xMin)) / 2.0;
        f.xMin -= extra;
        f.xMax += extra;
    }
}

// Takes the room for title, ticks, numbers and axis titles off the cell and gives the rest to the
// frame. drawAxes places the same pieces outward from the frame with the same sums, so a change of
// spacing here has to be made there too.
PanelPlace placePanel(const Panel& panel, const QRectF& cell, const Fonts& fonts, int dpi) {
    const QFontMetricsF tickM(fonts.tick), axisM(fonts.axisTitle), titleM(fonts.panelTitle);
    const double gap = pixels(kGap, dpi), tick = pixels(kTickLength, dpi);
    PanelPlace place;
    place.cell = cell;
    double top = cell.top() + (panel.title.empty() ? pixels(kGap, dpi) : titleM.height() + gap);
    double bottom = cell.bottom() - gap;
    double left = cell.left() + gap, right = cell.right() - pixels(kMargin, dpi);
    if (panel.axes) {
        // From the frame down: the tick, half a gap, the numbers, then half a gap and the axis
        // title if there is one.
        bottom -= tick + gap / 2 + tickM.height() + (panel.x.title.empty() ? 0.0 : gap / 2 + axisM.height());
        // The width of the numbers is still missing here, as it depends on the ticks; the loop
        // below adds it to left.
        left += (panel.y.title.empty() ? 0.0 : axisM.height() + gap) + tick + gap / 2;
        top += tickM.height() / 2;  // the top number reaches above the frame
    }
    Frame& f = place.frame;
    // The width of the numbers on the y axis depends on the ticks, which depend on the frame's
    // height and (with the same scale) its width: measure twice.
    double numbers = 0.0;
    // The first pass lays the frame out as if the numbers took no width and measures the ticks
    // this gives; the second starts the frame further right by that width.
    for (int pass = 0; pass < 2; ++pass) {
        f.left = left + numbers;
        f.top = top;
        f.width = std::max(10.0, right - f.left);
        // The floor of 10 pixels on both sides keeps the divisions in sameScale away from zero
        // when the cell is too small for its texts.
        f.height = std::max(10.0, bottom - top);
        // The ranges are read afresh from the panel in each pass, because sameScale widens them in
        // place and a second widening would otherwise start from the first.
        f.xMin = panel.x.min;
        f.xMax = panel.x.max;
        f.yMin = panel.y.min;
        f.yMax = panel.y.max;
        if (panel.sameScale) sameScale(f);
        place.yTicks = panel.y.log ? detail::logTicks(f.yMin, f.yMax, f.height, [&](const std::string&) { return tickM.height(); },
                                                      tickM.height())
                                   : ticksOf(panel.y, f.yMin, f.yMax, f.height, pixels(kYTickRoom, dpi));
        // Without axes no numbers are drawn and the frame needs no room for them, so one pass
        // settles it.
        if (!panel.axes) break;
        numbers = widestTick(place.yTicks, tickM);
    }
    // The x ticks wait until the loop is done, since the frame's width and its x range are final
    // only then. On a log axis the labels are measured by their width here, by their height on y.
    place.xTicks =
        panel.x.log
            ? detail::logTicks(f.xMin, f.xMax, f.width,
                               [&](const std::string& t) { return tickM.horizontalAdvance(text(t)); }, tickM.height())
            : ticksOf(panel.x, f.xMin, f.xMax, f.width, pixels(kXTickRoom, dpi));
    return place;
}

// The legend takes a column on the right of a wide canvas (more columns when it is long) and rows
// below the panels of a narrow one, whose width the panels need; content is what it leaves.
void placeLegend(const Figure& figure, const Fonts& fonts, int dpi, QRectF& content, Place& place) {
    // The legend must have at least one entry, as the widest one is looked up below; placeFigure
    // calls this only then. It runs after title and note have taken their room, so content is what
    // they left.
    const QFontMetricsF m(fonts.legend);
    const double row = m.height() * 1.4, gap = pixels(kGap, dpi);
    std::vector<double> widths;
    for (const LegendEntry& e : figure.legend)
        widths.push_back(pixels(kSwatch, dpi) + gap + m.horizontalAdvance(text(e.text)) + 2 * gap);
    // A content area of 600 by 500 is below 1.25 × 500 = 625 and gets rows underneath; one of 700
    // by 500 gets a column on the right.
    if (content.width() < 1.25 * content.height()) {
        std::vector<int> lineOf;
        int lines = 1;
        double x = 0.0;
        for (double w : widths) {
            if (x > 0.0 && x + w > content.width()) ++lines, x = 0.0;
            lineOf.push_back(lines - 1);
            x += w;
        }
        // The number of lines has to be known before the first entry can be placed, as the block
        // is set against the bottom; hence the first loop counts and the second places.
        const double top = content.bottom() - lines * row;
        x = 0.0;
        for (std::size_t i = 0; i < widths.size(); ++i) {
            if (i > 0 && lineOf[i] != lineOf[i - 1]) x = 0.0;
            place.legend.emplace_back(content.left() + x, top + lineOf[i] * row + row / 2);
            x += widths[i];
        }
        content.setBottom(top - gap);
        return;
    }
    const double column = *std::max_element(widths.begin(), widths.end());
    const int rows = std::max(1, static_cast<int>(content.height() / row));
    // Rounded up, so that a part-filled column counts: 7 entries at 3 rows give (7 + 2) / 3 = 3
    // columns. Entries run down a column first, so entry 4 sits in column 1, row 1, both counted
    // from 0.
    const int n = static_cast<int>(widths.size()), columns = (n + rows - 1) / rows;
    const double left = content.right() - columns * column;
    for (int i = 0; i < n; ++i)
        place.legend.emplace_back(left + (i / rows) * column, content.top() + (i % rows) * row + row / 2);
    content.setRight(left - gap);
}

// Cuts the canvas down in a fixed order: margin, title from the top, note from the bottom, legend
// from the right or the bottom, and the panels share what is left. Title and note are placed
// before the legend and so span the full width even when it takes a column.
Place placeFigure(const Figure& figure, const Canvas& canvas, const Fonts& fonts) {
    const int dpi = canvas.dpi;
    const double margin = pixels(kMargin, dpi), gap = pixels(kGap, dpi);
    Place place;
    QRectF content(margin, margin, canvas.width - 2 * margin, canvas.height - 2 * margin);
    if (!figure.title.empty()) {
        // A title wider than the canvas (a narrow window) wraps rather than being cut off.
        const QFontMetricsF metrics(fonts.title);
        // The height of 1e6 is in effect no limit, so the text wraps at the width alone and the
        // result tells how tall it gets. paint draws with the same word wrap; without it the
        // measured height would not hold.
        const QRectF need = metrics.boundingRect(QRectF(0, 0, content.width(), 1e6),
                                                 Qt::TextWordWrap | Qt::AlignHCenter, text(figure.title));
        place.title = QRectF(content.left(), content.top(), content.width(), std::max(need.height(), metrics.height()));
        content.setTop(place.title.bottom() + gap);
    }
    if (!figure.note.empty()) {
        const QRectF need = QFontMetricsF(fonts.note)
                                .boundingRect(QRectF(0, 0, content.width(), 1e6), Qt::TextWordWrap, text(figure.note));
        place.note = QRectF(content.left(), content.bottom() - need.height(), content.width(), need.height());
        content.setBottom(place.note.top() - gap);
    }
    if (!figure.legend.empty()) placeLegend(figure, fonts, dpi, content, place);
    // A grid of rows x columns cells: one row of every panel, one column when stacked.
    const std::size_t n = std::max<std::size_t>(1, figure.panels.size());
    // A given number of columns comes before stacked and is cut to the number of panels, so no
    // column stays empty. n is at least 1, which keeps the divisions below defined for a figure
    // without panels.
    const std::size_t columns = figure.columns > 0   ? std::min(n, static_cast<std::size_t>(figure.columns))
                                : figure.stacked ? 1
                                                 : n;
    // Rounded up: 5 panels in 2 columns take 3 rows, and the last cell stays blank.
    const std::size_t rows = (n + columns - 1) / columns;
    const double panelGap = pixels(kPanelGap, dpi);
    // Gaps lie between cells only, one fewer than there are columns: a width of 616 with a gap of
    // 16 gives two cells of 300.
    const double across = (content.width() - panelGap * static_cast<double>(columns - 1)) / static_cast<double>(columns);
    const double down = (content.height() - panelGap * static_cast<double>(rows - 1)) / static_cast<double>(rows);
    for (std::size_t i = 0; i < figure.panels.size(); ++i) {
        const double column = static_cast<double>(i % columns), row = static_cast<double>(i / columns);
        const QRectF cell(content.left() + column * (across + panelGap), content.top() + row * (down + panelGap), across,
                          down);
        place.panels.push_back(placePanel(figure.panels[i], cell, fonts, dpi));
    }
    return place;
}

QPointF qpoint(Point p) { return {p.x, p.y}; }

// r is the radius of the circle, and the other shapes are scaled from it to look about as large.
// It draws with the pen and brush already set, so setMarkerStyle has to come first.
void drawMarker(QPainter& painter, Marker shape, QPointF c, double r) {
    switch (shape) {
        case Marker::Circle:
            painter.drawEllipse(c, r, r);
            break;
        case Marker::Square: {
            const double h = r * 0.886;  // the area of the circle
            painter.drawRect(QRectF(c.x() - h, c.y() - h, 2 * h, 2 * h));
            break;
        }
        case Marker::Diamond: {
            // Half the diagonal. The area, 2 × 1.25² r² = 3.125 r², is close to the circle's 3.14
            // r².
            const double h = r * 1.25;
            const QPointF p[4] = {{c.x(), c.y() - h}, {c.x() + h, c.y()}, {c.x(), c.y() + h}, {c.x() - h, c.y()}};
            painter.drawConvexPolygon(p, 4);
            break;
        }
        case Marker::TriangleUp:
        case Marker::TriangleDown: {
            // The distance from the centre to each corner of an equilateral triangle, whose other
            // corners lie at 0.866 h across and 0.5 h along. Pixels count downwards, so s = 1 puts
            // the tip above the centre.
            const double h = r * 1.35, s = shape == Marker::TriangleUp ? 1.0 : -1.0;
            const QPointF p[3] = {{c.x(), c.y() - s * h},
                                  {c.x() + h * 0.866, c.y() + s * h * 0.5},
                                  {c.x() - h * 0.866, c.y() + s * h * 0.5}};
            painter.drawConvexPolygon(p, 3);
            break;
        }
    }
}

// Hollow wins over edged when both are set. The black edge takes the alpha of the fill, so a faint
// marker does not keep a solid outline.
void setMarkerStyle(QPainter& painter, const Marks& m, int dpi) {
    const QColor c = qcolour(m.colour, m.opacity);
    if (m.hollow) {
        painter.setPen(QPen(c, pixels(1.0, dpi)));
        painter.setBrush(Qt::NoBrush);
    } else if (m.edged) {
        painter.setPen(QPen(QColor(0, 0, 0, c.alpha()), pixels(0.8, dpi)));
        painter.setBrush(c);
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(c);
    }
}

void drawMarks(QPainter& painter, const Marks& m, const Frame& f, int dpi) {
    setMarkerStyle(painter, m, dpi);
    const double r = pixels(m.size, dpi) / 2.0;
    // The frame grown by one radius: a marker centred just outside still shows its inner part,
    // which the clip set in drawPanel cuts at the edge.
    const double x0 = f.left - r, x1 = f.left + f.width + r, y0 = f.top - r, y1 = f.top + f.height + r;
    for (const Point& p : m.at) {
        const Point q = f.pixel(p);
        if (q.x < x0 || q.x > x1 || q.y < y0 || q.y > y1) continue;
        drawMarker(painter, m.shape, qpoint(q), r);
    }
}

QPen linePen(Colour colour, double opacity, double width, int dpi) {
    QPen pen(qcolour(colour, opacity), pixels(width, dpi));
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    return pen;
}

// The order is fill, line, arrowhead, so the outline is not half hidden under the fill. A fill is
// used only on a closed path, and a width of zero leaves the line out.
void drawPath(QPainter& painter, const Path& path, const Frame& f, int dpi) {
    if (path.points.empty()) return;
    QPolygonF polygon;
    polygon.reserve(static_cast<qsizetype>(path.points.size()));
    for (const Point& p : path.points) polygon << qpoint(f.pixel(p));
    if (path.closed && path.fill) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(qcolour(*path.fill, path.fillOpacity));
        painter.drawPolygon(polygon);
    }
    // The fill's brush has to be cleared, since drawPolygon would otherwise fill the closed
    // outline a second time and deepen a translucent colour.
    painter.setBrush(Qt::NoBrush);
    if (path.width > 0.0) {
        painter.setPen(linePen(path.colour, path.opacity, path.width, dpi));
        if (path.closed)
            painter.drawPolygon(polygon);
        else
            painter.drawPolyline(polygon);
    }
    // The head points along the last segment, with its tip on the last point; a single point gives
    // no direction.
    if (path.arrow && polygon.size() >= 2) {
        const QPointF tip = polygon.back(), from = polygon[polygon.size() - 2];
        const double dx = tip.x() - from.x(), dy = tip.y() - from.y(), len = std::hypot(dx, dy);
        if (len > 0.0) {
            const double head = std::min(pixels(3.0 + 1.5 * path.width, dpi), len * 0.6);
            const double ux = dx / len, uy = dy / len;
            // (ux, uy) is the unit vector of the arrow and (uy, -ux) is square to it: the two rear
            // corners lie one head back and 0.45 of a head to either side.
            const QPointF p[3] = {tip,
                                  {tip.x() - head * ux + head * 0.45 * uy, tip.y() - head * uy - head * 0.45 * ux},
                                  {tip.x() - head * ux - head * 0.45 * uy, tip.y() - head * uy + head * 0.45 * ux}};
            painter.setPen(Qt::NoPen);
            painter.setBrush(qcolour(path.colour, path.opacity));
            painter.drawConvexPolygon(p, 3);
        }
    }
}

// The baseline origin of a line of text w wide anchored at a point.
QPointF textOrigin(double w, const QFontMetricsF& m, QPointF at, Anchor anchor, double offset) {
    const double up = m.ascent(), down = m.descent();
    // Moves the baseline down so that ascent and descent together are centred on the point: with
    // 10 up and 2 down it is 4, and the text spans from 6 above to 6 below.
    const double middle = (up - down) / 2.0;
    switch (anchor) {
        case Anchor::Centre:
            return {at.x() - w / 2, at.y() + middle};
        case Anchor::Above:
            return {at.x() - w / 2, at.y() - offset - down};
        case Anchor::Below:
            return {at.x() - w / 2, at.y() + offset + up};
        case Anchor::Left:
            return {at.x() - offset - w, at.y() + middle};
        case Anchor::Right:
            return {at.x() + offset, at.y() + middle};
        case Anchor::AboveRight:
            // 0.7 is about the cosine of 45 degrees, so the diagonal offset is nearly as long as
            // the straight ones.
            return {at.x() + offset * 0.7, at.y() - offset * 0.7 - down};
    }
    return at;
}

void drawText(QPainter& painter, const QString& s, const QFont& font, QPointF origin, QColor colour, bool halo,
              int dpi) {
    // The white outline is stroked first and the glyphs are filled over it. A stroke straddles its
    // path, so about half of the 2.5 points shows around the letters.
    if (halo) {
        QPainterPath shape;
        shape.addText(origin, font, s);
        painter.strokePath(shape, QPen(Qt::white, pixels(2.5, dpi), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.fillPath(shape, colour);
        return;
    }
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(origin, s);
}

// placed: the boxes of the labels painted so far in the panel.
void drawLabel(QPainter& painter, const Label& label, const Frame& f, int dpi, std::vector<QRectF>& placed) {
    const QFont font = fontOf(label.size, dpi, label.bold);
    const QFontMetricsF m(font);
    const QStringList lines = text(label.text).split(QLatin1Char('\n'));
    double w = 0.0;
    for (const QString& line : lines) w = std::max(w, m.horizontalAdvance(line));
    const double below = m.lineSpacing() * static_cast<double>(lines.size() - 1);  // the lines after the first
    // The origin is the baseline of the first line, and the further lines hang below it. w is the
    // widest line, so the block is anchored as a whole.
    QPointF origin = textOrigin(w, m, qpoint(f.pixel(label.at)), label.anchor, pixels(3.5, dpi));
    // Kept inside the frame, so that a label at its edge is not cut off.
    origin.setX(std::clamp(origin.x(), f.left, std::max(f.left, f.left + f.width - w)));
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
    // not allow. A label too tall for the frame then starts at its top, and one too wide starts at
    // its left edge.
    origin.setY(std::clamp(origin.y(), f.top + m.ascent(),
                           std::max(f.top + m.ascent(), f.top + f.height - m.descent() - below)));
    const QRectF box(origin.x(), origin.y() - m.ascent(), w, m.height() + below);
    // The test uses the box after clamping, where the text will really stand. A label without
    // avoid is drawn over others but still takes its place in the list, so the order of the items
    // decides which labels give way.
    if (label.avoid && std::any_of(placed.begin(), placed.end(), [&](const QRectF& r) { return r.intersects(box); }))
        return;
    placed.push_back(box);
    // Each line within the block's width: to its right edge for a label left of its point, centred
    // for one above, below or on it, from its left edge otherwise.
    const bool toRight = label.anchor == Anchor::Left;
    const bool centred = label.anchor == Anchor::Centre || label.anchor == Anchor::Above || label.anchor == Anchor::Below;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // What this line lacks to the block's width: a line of 50 in a block of 80 has 30 to spare
        // and moves right by 30 for a left anchor, by 15 when centred.
        const double spare = w - m.horizontalAdvance(lines[i]);
        const QPointF at(origin.x() + (toRight ? spare : centred ? spare / 2 : 0.0),
                         origin.y() + m.lineSpacing() * static_cast<double>(i));
        drawText(painter, lines[i], font, at, qcolour(label.colour), label.halo, dpi);
    }
}

// A title as wide as its cell at most: cut with an ellipsis beyond that.
QString withinCell(const QString& s, const QFontMetricsF& m, const QRectF& cell) {
    return m.horizontalAdvance(s) <= cell.width() ? s : m.elidedText(s, Qt::ElideRight, cell.width());
}

// Where text of a width centred at x starts, moved as little as keeps it inside the cell.
double centredInCell(double width, double x, const QRectF& cell) {
    // When the text is wider than the cell the upper bound falls back to the left edge, so it
    // starts there and std::clamp gets ordered bounds.
    return std::clamp(x - width / 2, cell.left(), std::max(cell.left(), cell.right() - width));
}

// Works outward from the frame with the spacing placePanel reserved. Without axes nothing is
// drawn, not even the frame's outline.
void drawAxes(QPainter& painter, const Panel& panel, const PanelPlace& place, const Fonts& fonts, int dpi) {
    const Frame& f = place.frame;
    const QRectF frame(f.left, f.top, f.width, f.height);
    const double tick = pixels(kTickLength, dpi), gap = pixels(kGap, dpi);
    const QFontMetricsF tickM(fonts.tick), axisM(fonts.axisTitle);
    if (!panel.axes) return;
    painter.setPen(QPen(kFrameColour, pixels(0.8, dpi)));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(frame);
    painter.setFont(fonts.tick);
    const double widest = widestTick(place.yTicks, tickM);
    for (const Tick& t : place.xTicks) {
        // Only x of the result is read; the 0 stands in for a y value.
        const double x = f.pixel({t.at, 0}).x;
        // Half a pixel of tolerance keeps a tick at the very end of the range from being lost to
        // rounding.
        if (x < frame.left() - 0.5 || x > frame.right() + 0.5) continue;
        painter.setPen(QPen(kFrameColour, pixels(0.8, dpi)));
        painter.drawLine(QPointF(x, frame.bottom()), QPointF(x, frame.bottom() + tick));
        const QString s = text(t.text);
        painter.setPen(kTextColour);
        painter.drawText(QPointF(x - tickM.horizontalAdvance(s) / 2, frame.bottom() + tick + gap / 2 + tickM.ascent()),
                         s);
    }
    for (const Tick& t : place.yTicks) {
        const double y = f.pixel({0, t.at}).y;
        if (y < frame.top() - 0.5 || y > frame.bottom() + 0.5) continue;
        painter.setPen(QPen(kFrameColour, pixels(0.8, dpi)));
        painter.drawLine(QPointF(frame.left() - tick, y), QPointF(frame.left(), y));
        const QString s = text(t.text);
        const double w = tickM.horizontalAdvance(s);
        painter.setPen(kTextColour);
        painter.drawText(QPointF(frame.left() - tick - gap / 2 - w, y + (tickM.ascent() - tickM.descent()) / 2), s);
    }
    painter.setFont(fonts.axisTitle);
    painter.setPen(kTextColour);
    if (!panel.x.title.empty()) {
        const QString s = withinCell(text(panel.x.title), axisM, place.cell);
        const double y = frame.bottom() + tick + gap / 2 + tickM.height() + gap / 2 + axisM.ascent();
        painter.drawText(QPointF(centredInCell(axisM.horizontalAdvance(s), frame.center().x(), place.cell), y), s);
    }
    if (!panel.y.title.empty()) {
        const QString s = text(panel.y.title);
        painter.save();
        // Once the origin is moved and turned, the title reads upwards, centred on the frame's
        // height. Its descenders point towards the numbers, so the baseline stands a descent
        // further out to keep the full gap.
        painter.translate(frame.left() - tick - gap / 2 - widest - gap - axisM.descent(), frame.center().y());
        painter.rotate(-90);
        painter.drawText(QPointF(-axisM.horizontalAdvance(s) / 2, 0), s);
        painter.restore();
    }
}

// Guides run across from numeric ticks only: named categories need none.
void drawGuides(QPainter& painter, const Panel& panel, const PanelPlace& place, int dpi) {
    const Frame& f = place.frame;
    painter.setPen(QPen(kGuideColour, pixels(0.6, dpi)));
    // Both branches give a vector by value, so this is a copy that lives as long as the loop; an
    // axis that brings its own ticks gives an empty one.
    for (const Tick& t : panel.x.ticks.empty() ? place.xTicks : std::vector<Tick>{}) {
        const double x = f.pixel({t.at, 0}).x;
        // The strict bounds leave out a guide on the frame's edge, where the outline is drawn.
        if (x > f.left && x < f.left + f.width) painter.drawLine(QPointF(x, f.top), QPointF(x, f.top + f.height));
    }
    for (const Tick& t : panel.y.ticks.empty() ? place.yTicks : std::vector<Tick>{}) {
        const double y = f.pixel({0, t.at}).y;
        if (y > f.top && y < f.top + f.height) painter.drawLine(QPointF(f.left, y), QPointF(f.left + f.width, y));
    }
}

// Guides go under the data, and the axes are drawn last so that the frame's outline lies over
// items that reach its edge.
void drawPanel(QPainter& painter, const Panel& panel, const PanelPlace& place, const Fonts& fonts, int dpi) {
    const Frame& f = place.frame;
    if (!panel.title.empty()) {
        const QFontMetricsF m(fonts.panelTitle);
        const QString s = withinCell(text(panel.title), m, place.cell);
        painter.setFont(fonts.panelTitle);
        painter.setPen(kTextColour);
        painter.drawText(
            QPointF(centredInCell(m.horizontalAdvance(s), f.left + f.width / 2, place.cell), place.cell.top() + m.ascent()),
            s);
    }
    if (panel.guides) drawGuides(painter, panel, place, dpi);
    painter.save();
    // The clip holds for the items alone. It is lifted by the restore before drawAxes, whose ticks
    // and numbers lie outside the frame.
    painter.setClipRect(QRectF(f.left, f.top, f.width, f.height));
    // Starts empty for each panel, so labels avoid one another within a panel and not across
    // panels.
    std::vector<QRectF> labels;
    // Items are painted in the order given, later ones over earlier ones. The last branch takes
    // what is neither Marks nor Path as a Label; std::get would throw on another kind.
    for (const Item& item : panel.items) {
        if (const auto* m = std::get_if<Marks>(&item))
            drawMarks(painter, *m, f, dpi);
        else if (const auto* p = std::get_if<Path>(&item))
            drawPath(painter, *p, f, dpi);
        else
            drawLabel(painter, std::get<Label>(item), f, dpi, labels);
    }
    painter.restore();
    drawAxes(painter, panel, place, fonts, dpi);
}

void drawLegend(QPainter& painter, const Figure& figure, const Place& place, const Fonts& fonts, int dpi) {
    const QFontMetricsF m(fonts.legend);
    const double swatch = pixels(kSwatch, dpi), gap = pixels(kGap, dpi);
    for (std::size_t i = 0; i < figure.legend.size(); ++i) {
        const LegendEntry& e = figure.legend[i];
        // The width reserved by placeLegend holds two gaps beyond swatch, gap and text: one goes
        // here before the swatch and the other stays behind the text.
        const double x = place.legend[i].x() + gap, y = place.legend[i].y();
        if (e.marker) {
            // Only colour and hollow come from the entry. The remaining style is the default of
            // Marks, and the size is fixed at 7 points whatever the size in the panels.
            Marks mark;
            mark.colour = e.colour;
            mark.hollow = e.hollow;
            setMarkerStyle(painter, mark, dpi);
            drawMarker(painter, *e.marker, QPointF(x + swatch / 2, y), pixels(7.0, dpi) / 2);
        } else {
            painter.setPen(linePen(e.colour, 1.0, 1.6, dpi));
            painter.drawLine(QPointF(x, y), QPointF(x + swatch, y));
        }
        drawText(painter, text(e.text), fonts.legend, QPointF(x + swatch + gap, y + (m.ascent() - m.descent()) / 2),
                 kTextColour, false, dpi);
    }
}

}  // namespace

// Gives the frames without painting, in the order of the panels. It runs the same placeFigure as
// paint, so for the same figure and canvas the pixels and the data ranges, widened ones included,
// match what is drawn.
std::vector<Frame> layout(const Figure& figure, const Canvas& canvas) {
    const Fonts fonts(canvas.dpi);
    std::vector<Frame> frames;
    for (const PanelPlace& p : placeFigure(figure, canvas, fonts).panels) frames.push_back(p.frame);
    return frames;
}

// Finds all places first and then draws into them. The painter's state is saved and restored, so
// the caller's pen, font and render hints are unchanged afterwards.
void paint(QPainter& painter, const Figure& figure, const Canvas& canvas) {
    const Fonts fonts(canvas.dpi);
    const Place place = placeFigure(figure, canvas, fonts);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.fillRect(QRectF(0, 0, canvas.width, canvas.height), Qt::white);
    if (!figure.title.empty()) {
        painter.setFont(fonts.title);
        painter.setPen(kTextColour);
        painter.drawText(place.title, Qt::TextWordWrap | Qt::AlignHCenter | Qt::AlignTop, text(figure.title));
    }
    for (std::size_t i = 0; i < figure.panels.size(); ++i)
        drawPanel(painter, figure.panels[i], place.panels[i], fonts, canvas.dpi);
    // placeFigure fills place.legend under this same condition, and drawLegend indexes it entry by
    // entry.
    if (!figure.legend.empty()) drawLegend(painter, figure, place, fonts, canvas.dpi);
    if (!figure.note.empty()) {
        painter.setFont(fonts.note);
        painter.setPen(kNoteColour);
        painter.drawText(place.note, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text(figure.note));
    }
    painter.restore();
}

}  // namespace kervano::plots
