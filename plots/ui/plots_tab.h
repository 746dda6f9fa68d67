#pragma once
// The Plots tab of an analysis window: the picture of the window's last analysis, painted by the
// painter that writes the files, the pictures the window offers with their axes and options, and
// Save Picture... to PNG or SVG. The save dialog and the boxes go through the UI service.
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "plots/plots.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace kervano::plots {

// A figure fitted to the widget, or a message in its place.
class FigureView : public QWidget {
    Q_OBJECT
public:
    explicit FigureView(QWidget* parent = nullptr);
    void setFigure(std::optional<Figure> figure, const QString& message = {});
    const std::optional<Figure>& figure() const { return figure_; }
    const QString& message() const { return message_; }
    // The canvas the figure is painted on: the widget's size at 96 dots per inch.
    Canvas canvas() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<Figure> figure_;
    QString message_;
};

// One picture a window offers: its kind, the scores it shows ("RW", "U" or ""), and what the user
// is told to do while its analysis has not run.
struct PictureChoice {
    QString caption;
    Kind kind;
    std::string scores;
    QString whenMissing;
    Direction direction = Direction::Genetic;  // of a genetic axis
};

class PlotsTab : public QWidget {
    Q_OBJECT
public:
    // boxTitle: the title of the tab's message boxes (the component's).
    PlotsTab(std::vector<PictureChoice> choices, std::string boxTitle, QWidget* parent = nullptr);

    // Keep a completed command's results and show the picture of that analysis (a picture of the
    // same analysis stays chosen).
    void take(MorphometryRun&& run, const std::string& buttonKey);
    void take(const AnovaRun& run);
    void take(const GMatrixRun& run);
    const Results& results() const { return results_; }

    // Asks where to save the picture shown: PNG at twice the size and resolution shown (the same
    // picture, sharper), SVG as shown. A failure is shown in a box.
    void savePicture();

    QComboBox* pictureBox() const { return picture_; }
    QSpinBox* xAxisBox() const { return xAxis_; }
    QSpinBox* yAxisBox() const { return yAxis_; }
    QCheckBox* familiesBox() const { return families_; }
    QComboBox* outlineBox() const { return outline_; }
    QSpinBox* warpBox() const { return warp_; }
    QDoubleSpinBox* atBox() const { return at_; }
    QCheckBox* bothSignsBox() const { return bothSigns_; }
    QDoubleSpinBox* magnifyBox() const { return magnify_; }
    QPushButton* saveButton() const { return save_; }
    FigureView* view() const { return view_; }

private:
    const PictureChoice& chosen() const;
    void choose(Kind kind, const std::string& scores);
    Options options() const;
    void refresh();

    std::vector<PictureChoice> choices_;
    std::string boxTitle_;
    Results results_;
    QComboBox* picture_;
    QWidget* scoreOptions_;
    QWidget* gridOptions_;
    QSpinBox* xAxis_;
    QSpinBox* yAxis_;
    QCheckBox* families_;
    QComboBox* outline_;
    QWidget* warpChoice_;
    QSpinBox* warp_;
    QDoubleSpinBox* at_;
    QCheckBox* bothSigns_;
    QDoubleSpinBox* magnify_;
    QPushButton* save_;
    FigureView* view_;
    bool refreshing_ = false;
};

}  // namespace kervano::plots
