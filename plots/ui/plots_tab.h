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

// A specimen drawn in the first panel of a figure: its key and where it is, in data units.
struct SpecimenMark {
    std::string key;
    Point at;
};

// The view of a figure's first panel: the data ranges shown (nothing: the figure's own).
struct ViewRange {
    double xMin = 0, xMax = 1, yMin = 0, yMax = 1;
};

// A figure fitted to the widget, or a message in its place. Over the specimens it is told of,
// hovering names the specimen and a click selects it; the wheel zooms about the pointer, a drag
// pans, a double click goes back to the whole picture.
class FigureView : public QWidget {
    Q_OBJECT
public:
    explicit FigureView(QWidget* parent = nullptr);
    void setFigure(std::optional<Figure> figure, const QString& message = {});
    const std::optional<Figure>& figure() const { return figure_; }
    const QString& message() const { return message_; }
    // The canvas the figure is painted on: the widget's size at 96 dots per inch.
    Canvas canvas() const;
    void setSpecimens(std::vector<SpecimenMark> specimens) { specimens_ = std::move(specimens); }
    // The specimen under a point of the widget (within a few pixels), or "".
    std::string specimenAt(QPoint at) const;
    // Zoom by factor (above 1: in) about a point of the widget, and pan by pixels.
    void zoom(double factor, QPoint about);
    void pan(QPoint by);
    const std::optional<ViewRange>& viewRange() const { return range_; }
    void resetView();

signals:
    void specimenClicked(const QString& key);
    void viewChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    // The frame of the first panel as painted, or nothing.
    std::optional<Frame> firstFrame() const;

    std::optional<Figure> figure_;
    QString message_;
    std::vector<SpecimenMark> specimens_;
    std::optional<ViewRange> range_;
    std::optional<QPoint> dragFrom_;
    bool dragged_ = false;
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
    void take(ProcAnovaRun&& run);
    // The landmarks estimated in the data (individual key, point from 0), marked open in the
    // superimposition.
    void markEstimated(const std::vector<std::pair<std::string, std::size_t>>& landmarks);
    const Results& results() const { return results_; }

    // The specimen selected (an individual's key, "0.P.F.I"), marked in every score picture; ""
    // for none. Selecting does not emit specimenSelected; a click on a specimen does.
    void select(const std::string& key);
    const std::string& selected() const { return selected_; }
    // Shows or hides population i (dataset order) in the score pictures.
    void showPopulation(std::size_t i, bool shown);
    // Copies the picture shown to the clipboard.
    void copyPicture();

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
    QPushButton* copyButton() const { return copy_; }
    QPushButton* resetButton() const { return reset_; }
    QPushButton* populationsButton() const { return populations_; }
    QCheckBox* equalScalesBox() const { return equal_; }
    FigureView* view() const { return view_; }
    // Over this many specimens the score marks are drawn see-through.
    static constexpr std::size_t kManySpecimens = 300;

signals:
    void specimenSelected(const QString& key);

private:
    const PictureChoice& chosen() const;
    void choose(Kind kind, const std::string& scores);
    Options options() const;
    void refresh();
    // The figure as the tab shows it: the populations hidden, the selection marked, the view's
    // range, see-through marks for many specimens (the saved picture is the figure as drawn).
    Figure shown(Figure figure) const;
    void rebuildPopulations();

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
    QPushButton* copy_;
    QPushButton* reset_;
    QPushButton* populations_;
    QCheckBox* equal_;
    FigureView* view_;
    std::optional<Figure> drawn_;       // the figure as drawn, before the view's changes
    std::vector<SpecimenMark> marks_;  // the specimens of the score picture shown
    std::vector<std::size_t> markPopulations_;
    std::vector<bool> hidden_;         // per population
    std::string selected_;
    bool refreshing_ = false;
};

}  // namespace kervano::plots
