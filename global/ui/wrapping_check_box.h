#pragma once
// A check box whose caption wraps onto more lines in a narrow column instead of widening it: the
// morphometry window's option keeps its words while the analyses' column stays as narrow as its
// buttons.
#include <QCheckBox>

namespace kervano {

class WrappingCheckBox : public QCheckBox {
public:
    // wrapWidth: the caption's widest line in pixels (a longer caption wraps onto more lines).
    WrappingCheckBox(const QString& caption, int wrapWidth, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

private:
    // Where the caption goes: beside the indicator, as wide as wrapWidth_ at most.
    QRect captionRect() const;
    int wrapWidth_;
};

}  // namespace kervano
