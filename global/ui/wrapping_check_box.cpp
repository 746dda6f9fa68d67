/*
 * Lays out and paints a check box whose caption may take several lines. One function measures the
 * caption, and both the size hint and the painting use its result, so the space asked for matches
 * what is drawn. The style still supplies the indicator's look and its metrics.
 */
#include "wrapping_check_box.h"

#include <QFontMetrics>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <algorithm>

namespace kervano {

namespace {

// Measuring and painting must use the same flags, or the lines could break differently.
constexpr int kCaptionFlags = Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic;

}  // namespace

WrappingCheckBox::WrappingCheckBox(const QString& caption, int wrapWidth, QWidget* parent)
    : QCheckBox(caption, parent), wrapWidth_(wrapWidth) {}

QRect WrappingCheckBox::captionRect() const {
    QStyleOptionButton option;
    initStyleOption(&option);
    const int indicator = style()->pixelMetric(QStyle::PM_IndicatorWidth, &option, this);
    const int spacing = style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, &option, this);
    // A short caption keeps its own width plus a spare pixel; a longer one stops at wrapWidth_ and
    // wraps. The 10000 below is only ample height for measuring.
    const int width = std::min(wrapWidth_, fontMetrics().horizontalAdvance(text()) + 1);
    const QRect need = fontMetrics().boundingRect(QRect(0, 0, width, 10000), kCaptionFlags, text());
    return {indicator + spacing, 0, width, std::max(need.height(), indicator)};
}

QSize WrappingCheckBox::sizeHint() const {
    const QRect caption = captionRect();
    // right() is the last pixel inside the caption, so + 3 leaves 2 pixels beyond it.
    return {caption.right() + 3, caption.height() + 4};  // room for the focus frame
}

void WrappingCheckBox::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // The indicator as the style draws it, centred on the caption's lines; the caption wrapped.
    const QString caption = option.text;
    option.text.clear();
    const int indicator = style()->pixelMetric(QStyle::PM_IndicatorWidth, &option, this);
    const int indicatorHeight = style()->pixelMetric(QStyle::PM_IndicatorHeight, &option, this);
    // With a height of 44 and an indicator of 14, the top is at 15.
    option.rect = QRect(0, (height() - indicatorHeight) / 2, indicator, indicatorHeight);
    painter.drawPrimitive(QStyle::PE_IndicatorCheckBox, option);
    QRect text = captionRect();
    // captionRect starts at y = 0, so the caption is centred here.
    text.moveTop((height() - text.height()) / 2);
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    painter.drawText(text, kCaptionFlags, caption);
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = text.adjusted(-1, -1, 1, 1);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}

}  // namespace kervano
