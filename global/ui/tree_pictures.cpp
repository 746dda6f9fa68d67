/*
 * Paints the icons of the dataset tree and the toolbar with QPainter, so no image files are
 * loaded. The two public functions choose a drawing routine by number or enumerator and hand it to
 * drawn, which runs it once for each icon size on a canvas scaled to 32 x 32 units. The routines
 * share only the colour constants and two helpers for dots and lines. Those helpers leave their
 * pen and brush set on the painter, so a routine sets its own before it draws a shape directly.
 */
#include "tree_pictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <functional>

#include "global/global.h"

namespace kervano {
namespace {

// Colours that stay apart for readers with colour-vision deficiency.
const QColor kBlue(0x00, 0x72, 0xB2);
const QColor kOrange(0xE6, 0x9F, 0x00);
const QColor kGreen(0x00, 0x9E, 0x73);
const QColor kVermillion(0xD5, 0x5E, 0x00);
const QColor kSky(0x56, 0xB4, 0xE9);
const QColor kInk(0x30, 0x30, 0x30);

// Draws on a 32 x 32 canvas, scaled to each size the icon offers.
QIcon drawn(const std::function<void(QPainter&)>& draw) {
    QIcon icon;
    // draw runs once per size, so it must paint the same picture on each call. At 48 pixels the
    // factor is 1.5 and a pen of width 2 covers 3 pixels; at 16 it is 0.5 and the same pen covers
    // 1.
    for (int size : {16, 24, 32, 48}) {
        QPixmap pixmap(size, size);
        // A new pixmap has undefined contents, so it is cleared before painting.
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(size / 32.0, size / 32.0);
        draw(p);
        // Painting ends before the icon takes the pixmap, which should not be copied while a
        // painter is active on it.
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

// The outline straddles the circle's edge, so a dot reaches 0.6 beyond r. Its fill hides line ends
// drawn earlier.
void dot(QPainter& p, QPointF c, double r, const QColor& fill) {
    p.setPen(QPen(kInk, 1.2));
    p.setBrush(fill);
    p.drawEllipse(c, r, r);
}

// Changes the pen but not the brush. The round caps carry the stroke half a width past both ends.
void line(QPainter& p, QPointF a, QPointF b, const QColor& colour, double width = 2.0) {
    p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(a, b);
}

void root(QPainter& p) {
    // Three stacked layers: everything loaded.
    for (int i = 2; i >= 0; --i) {
        QPainterPath layer;
        // y is 22, 15 and 8 for i = 2, 1 and 0: the lowest layer is painted first and each higher
        // one overlaps it.
        const double y = 8 + i * 7;
        layer.moveTo(16, y - 5);
        layer.lineTo(29, y);
        layer.lineTo(16, y + 5);
        layer.lineTo(3, y);
        layer.closeSubpath();
        p.setPen(QPen(kInk, 1.2));
        p.setBrush(i == 0 ? kBlue : i == 1 ? kSky : kGreen);
        p.drawPath(layer);
    }
}

void dataset(QPainter& p) {
    // A sheet of landmark points.
    p.setPen(QPen(kInk, 1.4));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(4, 3, 24, 26), 3, 3);
    const QPointF pts[] = {{10, 10}, {22, 9}, {24, 20}, {15, 24}, {9, 19}};
    // The modulo joins point 4 back to point 0, which closes the outline.
    for (int i = 0; i < 5; ++i) line(p, pts[i], pts[(i + 1) % 5], kSky, 1.2);
    for (const auto& q : pts) dot(p, q, 2.2, kBlue);
}

void population(QPainter& p) {
    // A group of individuals.
    dot(p, {10, 12}, 5, kOrange);
    dot(p, {22, 12}, 5, kOrange);
    dot(p, {16, 22}, 6, kVermillion);
}

void family(QPainter& p) {
    // Two parents and their offspring.
    line(p, {9, 9}, {23, 9}, kInk);
    // Ends at y = 22, inside the offspring's dot, whose top is at 19.5, so no gap shows.
    line(p, {16, 9}, {16, 22}, kInk);
    dot(p, {8, 9}, 4.5, kGreen);
    dot(p, {24, 9}, 4.5, kGreen);
    dot(p, {16, 24}, 4.5, kSky);
}

void individual(QPainter& p) { dot(p, {16, 16}, 7, kSky); }

void noData(QPainter& p) {
    p.setPen(QPen(kVermillion, 3));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(16, 16), 11, 11);
    p.drawLine(QPointF(8.5, 23.5), QPointF(23.5, 8.5));
}

void distances(QPainter& p) {
    // Distances between landmarks and their centroid.
    const QPointF pts[] = {{6, 8}, {26, 6}, {24, 26}, {8, 24}};
    // Starting j at i + 1 takes each pair once: 6 segments for 4 points.
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j) line(p, pts[i], pts[j], kSky, 1.3);
    for (const auto& q : pts) dot(p, q, 2.8, kBlue);
    // The cross is centred on the mean of the points: both the x and the y values sum to 64, and
    // 64 / 4 = 16. Moving a point means moving the cross.
    line(p, {12, 16}, {20, 16}, kVermillion, 2.2);
    line(p, {16, 12}, {16, 20}, kVermillion, 2.2);
}

void warpedGrid(QPainter& p) {
    // A thin-plate-spline grid bent by a shape change.
    p.setPen(QPen(kBlue, 1.6));
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i <= 3; ++i) {
        QPainterPath h, v;
        const double t = 4 + i * 8;
        h.moveTo(4, t);
        // The control points are offset by -4, -2, 0 and 2 units for i = 0 to 3, and by the
        // opposite amount at the second one. The bend thus fades, vanishes at i = 2 and turns
        // round at i = 3.
        h.cubicTo(12, t - 4 + i * 2, 20, t + 4 - i * 2, 28, t);
        v.moveTo(t, 4);
        v.cubicTo(t + 4 - i * 2, 12, t - 4 + i * 2, 20, t, 28);
        p.drawPath(h);
        p.drawPath(v);
    }
    dot(p, {16, 16}, 3, kOrange);
}

void uniform(QPainter& p) {
    // A square sheared and stretched: the affine part of a shape change.
    p.setPen(QPen(kInk, 1.2, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(5, 7, 18, 18));
    QPainterPath sheared;
    // The base stays on the dashed square's and the top edge moves 6 units right, from 5..23 to
    // 11..29. The translucent fill lets the square show through.
    sheared.moveTo(5, 25);
    sheared.lineTo(23, 25);
    sheared.lineTo(29, 7);
    sheared.lineTo(11, 7);
    sheared.closeSubpath();
    p.setPen(QPen(kBlue, 2));
    p.setBrush(QColor(0x56, 0xB4, 0xE9, 90));
    p.drawPath(sheared);
}

void pedigree(QPainter& p, bool twoParents) {
    // One sire over half sibs, or a sire and a dam over full sibs.
    const QPointF sire = twoParents ? QPointF(10, 7) : QPointF(16, 7);
    if (twoParents) {
        line(p, {10, 7}, {22, 7}, kInk);
        // The line of descent starts midway between the parents: (10 + 22) / 2 = 16.
        line(p, {16, 7}, {16, 16}, kInk);
    } else {
        line(p, sire, {16, 16}, kInk);
    }
    line(p, {7, 16}, {25, 16}, kInk);
    for (double x : {7.0, 16.0, 25.0}) line(p, {x, 16}, {x, 22}, kInk);
    dot(p, sire, 4.5, kGreen);
    if (twoParents) dot(p, {22, 7}, 4.5, kOrange);
    for (double x : {7.0, 16.0, 25.0}) dot(p, {x, 25}, 3.6, kSky);
}

void covarianceEllipse(QPainter& p) {
    // The genetic covariance of two traits: a tilted ellipse with its two axes.
    p.save();
    p.translate(16, 16);
    p.rotate(-35);
    p.setPen(QPen(kBlue, 1.8));
    p.setBrush(QColor(0x56, 0xB4, 0xE9, 90));
    p.drawEllipse(QPointF(0, 0), 13, 6.5);
    // Back to canvas coordinates, so the axes below carry the tilt in their own end points.
    p.restore();
    const double c = 0.819, s = 0.574;  // cos and sin of 35 degrees
    // Half-lengths 11 and 5 keep the axes inside the ellipse's 13 and 6.5. The angle is written
    // twice: a new rotation above needs a new c and s.
    line(p, {16 - 11 * c, 16 + 11 * s}, {16 + 11 * c, 16 - 11 * s}, kVermillion, 2);
    line(p, {16 - 5 * s, 16 - 5 * c}, {16 + 5 * s, 16 + 5 * c}, kOrange, 1.6);
}

void procrustesAnova(QPainter& p) {
    // A null distribution of F with the observed value far in its tail.
    p.setPen(Qt::NoPen);
    p.setBrush(kSky);
    const double heights[] = {6, 14, 18, 13, 8, 4, 2};
    // Bars stand on y = 27, 3.2 apart and 2.8 wide; the last ends at x = 25, clear of the observed
    // value's line at 27.
    for (int i = 0; i < 7; ++i) p.drawRect(QRectF(3 + i * 3.2, 27 - heights[i], 2.8, heights[i]));
    line(p, {3, 27.5}, {29, 27.5}, kInk, 1.2);
    line(p, {27, 6}, {27, 27}, kVermillion, 2.2);
    dot(p, {27, 6}, 2.6, kVermillion);
}

}  // namespace

// Paints the icon anew on each call. A number without a picture gives a null icon.
QIcon treePicture(int number) {
    switch (number) {
        case picture::Root: return drawn(root);
        case picture::Dataset: return drawn(dataset);
        case picture::Population: return drawn(population);
        case picture::Family: return drawn(family);
        case picture::Individual: return drawn(individual);
        case picture::NoData: return drawn(noData);
        default: return {};
    }
}

QIcon commandPicture(CommandPicture picture) {
    switch (picture) {
        case CommandPicture::Distances: return drawn(distances);
        case CommandPicture::WarpedGrid: return drawn(warpedGrid);
        case CommandPicture::Uniform: return drawn(uniform);
        // pedigree takes a flag that drawn cannot pass, so a lambda fixes it.
        case CommandPicture::HalfSibs: return drawn([](QPainter& p) { pedigree(p, false); });
        case CommandPicture::FullSibs: return drawn([](QPainter& p) { pedigree(p, true); });
        case CommandPicture::GMatrix: return drawn(covarianceEllipse);
        case CommandPicture::ProcAnova: return drawn(procrustesAnova);
    }
    // Reached only by a value outside the enumerators, which gets a null icon.
    return {};
}

}  // namespace kervano
