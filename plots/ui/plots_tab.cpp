/*
 * Lets the user choose a picture of the stored results, set its options, and zoom, pan, select
 * specimens, copy and save. Nearly every change ends in PlotsTab::refresh, which adjusts the
 * controls, draws the figure from the results, lists where the specimens lie, applies the hidden
 * populations and the selection, and hands the outcome to the view. The view keeps its zoom range
 * apart from the figure and applies it to a copy whenever it paints or maps a pixel. A new run is
 * stored first, then a picture is chosen without signals, and one refresh follows.
 */
#include "plots_tab.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QToolTip>
#include <QWheelEvent>
#include <cmath>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include "genetics/commands/genetics_commands.h"
#include "morphometry/commands/morphometry_commands.h"
#include "platform/platform.h"

namespace kervano::plots {
namespace {

constexpr int kScreenDpi = 96;

// The score set a picture's axes count in, if any.
const ScoreSet* axesSource(const Results& r, const PictureChoice& c) {
    // Grids and relative warp scores share one score set, so the warp box and the axis boxes get
    // their limits from the same place. The pointer leads into r and is null until that analysis
    // has run.
    if (c.kind == Kind::Grid || (c.kind == Kind::Scores && c.scores == "RW"))
        return r.relativeWarps ? &r.relativeWarps->warps : nullptr;
    if (c.kind == Kind::Scores && c.scores == "U") return r.uniform ? &*r.uniform : nullptr;
    return nullptr;
}

// A caption and its control side by side, as one row of options shows them.
void addCaptioned(QHBoxLayout* row, const QString& caption, QWidget* control) {
    auto* label = new QLabel(caption);
    // The buddy makes the shortcut letter marked by & in the caption move the focus to the
    // control.
    label->setBuddy(control);
    row->addWidget(label);
    row->addWidget(control);
    row->addSpacing(8);
}

// Two short rows of options, so that the tab fits beside the tree of a narrow window.
std::pair<QHBoxLayout*, QHBoxLayout*> optionRows(QWidget* holder) {
    // The layout installs itself on holder, which must not have one yet. The two rows become its
    // children, so nothing here needs deleting.
    auto* rows = new QVBoxLayout(holder);
    rows->setContentsMargins(0, 0, 0, 0);
    auto* first = new QHBoxLayout;
    auto* second = new QHBoxLayout;
    rows->addLayout(first);
    rows->addLayout(second);
    return {first, second};
}

}  // namespace

// A panel whose axes the painter numbers itself can be zoomed; one with ticks of its own (the
// populations of a box plot) keeps its ranges.
bool zoomable(const Panel& panel) { return panel.axes && panel.x.ticks.empty() && panel.y.ticks.empty(); }

// The figure with the first panel showing range.
Figure inRange(Figure figure, const std::optional<ViewRange>& range) {
    // The figure is a copy, so the caller's own ranges survive and dropping the range brings the
    // whole picture back. A panel that cannot be zoomed ignores the range.
    if (range && !figure.panels.empty() && zoomable(figure.panels[0])) {
        Panel& panel = figure.panels[0];
        panel.x.min = range->xMin;
        panel.x.max = range->xMax;
        panel.y.min = range->yMin;
        panel.y.max = range->yMax;
    }
    return figure;
}

FigureView::FigureView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("figureView"));
    setMinimumSize(200, 160);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMouseTracking(true);  // hovering names the specimen
}

// Keeps the zoom range, so changing an option does not throw the user back to the whole picture.
// Where the range should go, the caller resets it.
void FigureView::setFigure(std::optional<Figure> figure, const QString& message) {
    figure_ = std::move(figure);
    message_ = message;
    update();
}

Canvas FigureView::canvas() const { return {width(), height(), kScreenDpi}; }

// Lays the figure out with the same range and canvas as paintEvent, so pixels convert to data just
// as they are painted. It is worked out anew at each call and so follows a resize.
std::optional<Frame> FigureView::firstFrame() const {
    if (!figure_ || figure_->panels.empty()) return std::nullopt;
    const std::vector<Frame> frames = plots::layout(inRange(*figure_, range_), canvas());
    if (frames.empty()) return std::nullopt;
    return frames.front();
}

// Finds the nearest specimen within 6 pixels, comparing squared distances. A mark 3 pixels across
// and 4 down scores 25, within the limit of 36, and then only marks at 25 or less can replace it.
// On a tie the later mark in the list wins.
std::string FigureView::specimenAt(QPoint at) const {
    const auto frame = firstFrame();
    if (!frame) return {};
    constexpr double kNear = 6.0;  // pixels
    double best = kNear * kNear;
    std::string found;
    for (const SpecimenMark& mark : specimens_) {
        const Point p = frame->pixel(mark.at);
        const double dx = p.x - at.x(), dy = p.y - at.y();
        if (dx * dx + dy * dy <= best) {
            best = dx * dx + dy * dy;
            found = mark.key;
        }
    }
    return found;
}

// Scales the ranges about the data point under the pointer, which therefore stays put. With x from
// 0 to 10 and the pointer a quarter of the way across, cx is 2.5; factor 2 gives 1.25 to 6.25,
// where 2.5 is again a quarter across.
void FigureView::zoom(double factor, QPoint about) {
    const auto frame = firstFrame();
    if (!frame || !zoomable(figure_->panels[0]) || factor <= 0) return;
    const double cx = frame->xMin + (about.x() - frame->left) / frame->width * (frame->xMax - frame->xMin);
    // Pixels count downwards and data upwards, so y is measured from the top of the range.
    const double cy = frame->yMax - (about.y() - frame->top) / frame->height * (frame->yMax - frame->yMin);
    range_ = ViewRange{cx + (frame->xMin - cx) / factor, cx + (frame->xMax - cx) / factor,
                       cy + (frame->yMin - cy) / factor, cy + (frame->yMax - cy) / factor};
    update();
    emit viewChanged();
}

// The range moves against the drag so that the picture follows the hand: dragging right by a tenth
// of the width turns 0 to 10 into -1 to 9. The sign differs for y because pixels count downwards.
void FigureView::pan(QPoint by) {
    const auto frame = firstFrame();
    if (!frame || !zoomable(figure_->panels[0])) return;
    const double dx = -by.x() / frame->width * (frame->xMax - frame->xMin);
    const double dy = by.y() / frame->height * (frame->yMax - frame->yMin);
    range_ = ViewRange{frame->xMin + dx, frame->xMax + dx, frame->yMin + dy, frame->yMax + dy};
    update();
    emit viewChanged();
}

void FigureView::resetView() {
    range_.reset();
    update();
    emit viewChanged();
}

void FigureView::mouseMoveEvent(QMouseEvent* event) {
    // While the left button is held, no specimen is named. Movement below the system's drag
    // distance is ignored, so a slightly shaky click still counts as a click; once past it, every
    // further move pans.
    if (dragFrom_ && (event->buttons() & Qt::LeftButton)) {
        const QPoint now = event->position().toPoint();
        if ((now - *dragFrom_).manhattanLength() >= QApplication::startDragDistance() || dragged_) {
            dragged_ = true;
            pan(now - *dragFrom_);
            // Moving the start along makes the next pan cover only the new step. Otherwise the
            // whole distance would be added again at each move.
            dragFrom_ = now;
        }
        return;
    }
    const std::string key = specimenAt(event->position().toPoint());
    if (key.empty())
        QToolTip::hideText();
    else
        QToolTip::showText(event->globalPosition().toPoint(), QStringLiteral("Specimen %1").arg(QString::fromStdString(key.substr(key.find('.') + 1))), this);
}

void FigureView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    dragFrom_ = event->position().toPoint();
    dragged_ = false;
}

void FigureView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // Read before the drag state is cleared. Only a press and release without panning may select a
    // specimen.
    const bool click = !dragged_;
    dragFrom_.reset();
    dragged_ = false;
    if (!click) return;
    const std::string key = specimenAt(event->position().toPoint());
    if (!key.empty()) emit specimenClicked(QString::fromStdString(key));
}

// Qt delivers the first press and release before this event, so a double click on a specimen also
// selects it.
void FigureView::mouseDoubleClickEvent(QMouseEvent*) { resetView(); }

void FigureView::wheelEvent(QWheelEvent* event) {
    // Qt reports 120 for one notch of an ordinary wheel. One notch up zooms by 1.25 and one down
    // by 0.8, so the two cancel out; finer devices give fractions of a step.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps == 0) return;
    zoom(std::pow(1.25, steps), event->position().toPoint());
}

void FigureView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (figure_) {
        paint(painter, inRange(*figure_, range_), canvas());
        return;
    }
    painter.fillRect(rect(), Qt::white);
    painter.setPen(QColor(90, 90, 90));
    painter.drawText(rect().adjusted(24, 24, -24, -24), Qt::AlignCenter | Qt::TextWordWrap, message_);
}

// Builds the controls with their starting values, then the view, and connects signals only after
// that, so no refresh can meet a widget that does not exist yet. choices must not be empty, since
// the closing refresh asks for the chosen one.
PlotsTab::PlotsTab(std::vector<PictureChoice> choices, std::string boxTitle, QWidget* parent)
    : QWidget(parent), choices_(std::move(choices)), boxTitle_(std::move(boxTitle)) {
    setObjectName(QStringLiteral("plotsTab"));
    picture_ = new QComboBox;
    picture_->setObjectName(QStringLiteral("cboPicture"));
    // Box index and index in choices_ must stay equal: chosen and choose convert between them
    // directly.
    for (const PictureChoice& c : choices_) picture_->addItem(c.caption);
    save_ = new QPushButton(tr("Save Picture..."));
    save_->setObjectName(QStringLiteral("cmdSavePicture"));
    save_->setToolTip(tr("Save the picture as PNG, or as SVG when the file name ends in .svg"));
    copy_ = new QPushButton(tr("Cop&y"));
    copy_->setObjectName(QStringLiteral("cmdCopyPicture"));
    copy_->setToolTip(tr("Copy the picture to the clipboard"));
    reset_ = new QPushButton(tr("&Reset View"));
    reset_->setObjectName(QStringLiteral("cmdResetView"));
    reset_->setToolTip(tr("The whole picture again (the wheel zooms, a drag pans, a double click resets)"));
    populations_ = new QPushButton(tr("Popu&lations"));
    populations_->setObjectName(QStringLiteral("cmdPopulations"));
    populations_->setToolTip(tr("Show or hide populations in the score pictures"));
    // The menu starts empty; rebuildPopulations fills it at each refresh.
    populations_->setMenu(new QMenu(populations_));
    auto* top = new QHBoxLayout;
    addCaptioned(top, tr("&Picture:"), picture_);
    top->addStretch(1);
    top->addWidget(save_);
    // Below the picture, what acts on the view of it.
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(populations_);
    bottom->addWidget(reset_);
    bottom->addStretch(1);
    bottom->addWidget(copy_);

    scoreOptions_ = new QWidget;
    const auto [scores, scores2] = optionRows(scoreOptions_);
    xAxis_ = new QSpinBox;
    xAxis_->setObjectName(QStringLiteral("spnXAxis"));
    yAxis_ = new QSpinBox;
    yAxis_->setObjectName(QStringLiteral("spnYAxis"));
    // A provisional limit until refresh learns how many axes the scores have. It must come before
    // setValue(2), which would otherwise be cut to the range in force.
    for (QSpinBox* axis : {xAxis_, yAxis_}) axis->setRange(1, 2);
    yAxis_->setValue(2);
    families_ = new QCheckBox(tr("&Family means"));
    families_->setObjectName(QStringLiteral("chkFamilies"));
    outline_ = new QComboBox;
    outline_->setObjectName(QStringLiteral("cboOutline"));
    // The order must match the values of Outline, because options casts the index straight to it.
    outline_->addItems({tr("None"), tr("Convex hull"), tr("95 % ellipse")});
    addCaptioned(scores, tr("&X axis:"), xAxis_);
    addCaptioned(scores, tr("&Y axis:"), yAxis_);
    scores->addWidget(families_);
    scores->addStretch(1);
    equal_ = new QCheckBox(tr("&Equal scales"));
    equal_->setObjectName(QStringLiteral("chkEqualScales"));
    equal_->setToolTip(tr("A unit is as long across as up, so that distances read the same in every direction"));
    addCaptioned(scores2, tr("&Outline:"), outline_);
    scores2->addWidget(equal_);
    scores2->addStretch(1);

    gridOptions_ = new QWidget;
    const auto [grid, grid2] = optionRows(gridOptions_);
    warp_ = new QSpinBox;
    warp_->setObjectName(QStringLiteral("spnWarp"));
    warp_->setRange(1, 1);
    at_ = new QDoubleSpinBox;
    at_->setObjectName(QStringLiteral("spnAt"));
    at_->setRange(-10, 10);
    at_->setSingleStep(0.5);
    at_->setValue(2);
    at_->setSuffix(tr(" SD"));
    bothSigns_ = new QCheckBox(tr("and its &mirror"));
    bothSigns_->setObjectName(QStringLiteral("chkBothSigns"));
    bothSigns_->setChecked(true);
    magnify_ = new QDoubleSpinBox;
    magnify_->setObjectName(QStringLiteral("spnMagnify"));
    magnify_->setRange(0.1, 50);
    magnify_->setValue(1);
    magnify_->setPrefix(QStringLiteral("\u00d7 "));
    // The warp with its caption as one widget, hidden whole (spacing too) for the genetic axis.
    warpChoice_ = new QWidget;
    auto* warpRow = new QHBoxLayout(warpChoice_);
    warpRow->setContentsMargins(0, 0, 0, 0);
    addCaptioned(warpRow, tr("&Warp:"), warp_);
    grid->addWidget(warpChoice_);
    addCaptioned(grid, tr("&At:"), at_);
    grid->addWidget(bothSigns_);
    grid->addStretch(1);
    addCaptioned(grid2, tr("Ma&gnify:"), magnify_);
    grid2->addStretch(1);

    auto* options = new QHBoxLayout;
    options->addWidget(scoreOptions_);
    options->addWidget(gridOptions_);
    options->addStretch(1);

    view_ = new FigureView;
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(options);
    // The stretch gives the view the height that the rows of controls leave over.
    layout->addWidget(view_, 1);
    layout->addLayout(bottom);

    connect(picture_, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
    connect(outline_, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
    for (QSpinBox* box : {xAxis_, yAxis_, warp_}) connect(box, &QSpinBox::valueChanged, this, [this] { refresh(); });
    for (QDoubleSpinBox* box : {at_, magnify_})
        connect(box, &QDoubleSpinBox::valueChanged, this, [this] { refresh(); });
    for (QCheckBox* box : {families_, bothSigns_, equal_}) connect(box, &QCheckBox::toggled, this, [this] { refresh(); });
    connect(save_, &QPushButton::clicked, this, &PlotsTab::savePicture);
    connect(copy_, &QPushButton::clicked, this, &PlotsTab::copyPicture);
    connect(reset_, &QPushButton::clicked, view_, &FigureView::resetView);
    // The selection is set before the signal goes out, so a listener already finds the new key in
    // selected(). As select emits nothing itself, a listener may call it back without starting a
    // loop.
    connect(view_, &FigureView::specimenClicked, this, [this](const QString& key) {
        select(key.toStdString());
        emit specimenSelected(key);
    });
    refresh();
}

void PlotsTab::select(const std::string& key) {
    // Selecting the same specimen again costs no redraw.
    if (key == selected_) return;
    selected_ = key;
    refresh();
}

void PlotsTab::showPopulation(std::size_t i, bool shown) {
    // The list grows only when needed, and populations beyond its end count as shown. Hiding
    // population 2 on an empty list gives false, false, true.
    if (hidden_.size() <= i) hidden_.resize(i + 1, false);
    hidden_[i] = !shown;
    refresh();
}

void PlotsTab::copyPicture() {
    if (!view_->figure()) return;
    // Copies the figure with its hidden populations and selection, at the size of the view but
    // without the zoom range.
    QApplication::clipboard()->setImage(image(*view_->figure(), view_->canvas()));
}

// Fills the menu afresh from the score set of the chosen picture, in dataset order, so that each
// entry's index is also its index in hidden_. Without a score set the menu stays empty and the
// button disabled.
void PlotsTab::rebuildPopulations() {
    QMenu* menu = populations_->menu();
    menu->clear();
    const ScoreSet* set = axesSource(results_, chosen());
    populations_->setEnabled(set && chosen().kind == Kind::Scores && !set->scores.PhenoPop.empty());
    if (!set) return;
    for (std::size_t i = 0; i < set->scores.PhenoPop.size(); ++i) {
        const std::string& key = set->scores.PhenoPop[i].Key;
        QAction* action = menu->addAction(QStringLiteral("Population %1").arg(QString::fromStdString(key.substr(key.find('.') + 1))));
        action->setCheckable(true);
        // Set before the signal is connected, so that filling the menu does not itself call
        // showPopulation.
        action->setChecked(i >= hidden_.size() || !hidden_[i]);
        connect(action, &QAction::toggled, this, [this, i](bool on) { showPopulation(i, on); });
    }
}

// Adapts a freshly drawn score figure to the state of the tab; other kinds pass through unchanged.
// It reads marks_ and markPopulations_, which refresh must have filled for this same figure.
Figure PlotsTab::shown(Figure figure) const {
    if (chosen().kind != Kind::Scores || figure.panels.empty()) return figure;
    Panel& panel = figure.panels[0];
    panel.sameScale = equal_->isChecked();
    // Items carry no population number, so a population is recognised by the colour and marker its
    // index gives. Paths have no marker and are matched by colour alone.
    const auto hiddenGroup = [this](const Colour& c, std::optional<Marker> m) {
        for (std::size_t i = 0; i < hidden_.size(); ++i)
            if (hidden_[i] && c == groupColour(i) && (!m || *m == groupMarker(i))) return true;
        return false;
    };
    // Items are moved into a new list without the hidden ones. Anything that is neither marks nor
    // a path, such as a label, is kept.
    std::vector<Item> kept;
    for (Item& item : panel.items) {
        if (auto* marks = std::get_if<Marks>(&item)) {
            if (hiddenGroup(marks->colour, marks->shape)) continue;
            // Many specimens: see-through marks, so that crowds show their density.
            if (marks_.size() > kManySpecimens && !marks->edged) marks->opacity = std::min(marks->opacity, 0.45);
        } else if (auto* path = std::get_if<Path>(&item)) {
            if (hiddenGroup(path->colour, std::nullopt)) continue;
        }
        kept.push_back(std::move(item));
    }
    panel.items = std::move(kept);
    for (LegendEntry& entry : figure.legend)
        if (entry.marker && hiddenGroup(entry.colour, entry.marker)) {
            // The entry stays in the legend, hollow and annotated, so the reader can see that
            // something has been left out.
            entry.hollow = true;
            entry.text += " (hidden)";
        }
    // The ring and the key are added last, after all kept items, and not at all if the specimen's
    // population is hidden.
    for (std::size_t i = 0; i < marks_.size(); ++i)
        if (marks_[i].key == selected_ &&
            !(markPopulations_[i] < hidden_.size() && hidden_[markPopulations_[i]])) {
            panel.items.push_back(Marks{{marks_[i].at}, Marker::Circle, colour::Black, 13.0, 1.0, true, false});
            Label label;
            label.at = marks_[i].at;
            label.text = selected_.substr(selected_.find('.') + 1);
            label.anchor = Anchor::AboveRight;
            label.bold = true;
            label.halo = true;
            panel.items.push_back(label);
        }
    return figure;
}

const PictureChoice& PlotsTab::chosen() const {
    // A box without a current entry reports -1, which is taken as the first choice. An empty
    // choices_ makes at() throw.
    return choices_.at(static_cast<std::size_t>(std::max(0, picture_->currentIndex())));
}

// Picks the first choice with this kind and these scores; if the window offers none, the picture
// stays as it was. Direction is not compared.
void PlotsTab::choose(Kind kind, const std::string& scores) {
    for (std::size_t i = 0; i < choices_.size(); ++i)
        if (choices_[i].kind == kind && choices_[i].scores == scores) {
            // Callers refresh afterwards themselves, so the box's signal is held back to avoid
            // drawing twice.
            const QSignalBlocker quiet(picture_);
            picture_->setCurrentIndex(static_cast<int>(i));
            return;
        }
}

Options PlotsTab::options() const {
    Options o;
    o.scores = chosen().scores;
    o.xAxis = xAxis_->value();
    o.yAxis = yAxis_->value();
    o.familyMeans = families_->isChecked();
    o.outline = static_cast<Outline>(outline_->currentIndex());
    o.warp = warp_->value();
    o.direction = chosen().direction;
    o.at = at_->value();
    o.bothSigns = bothSigns_->isChecked();
    o.magnify = magnify_->value();
    return o;
}

// Brings the whole tab into line with the results and the controls. The order matters: limits
// before options are read, specimens before shown uses them, the figure before the buttons are
// enabled.
void PlotsTab::refresh() {
    // Lowering a maximum can change a box's value, and its signal leads back here. With the axis
    // at 5 and a new limit of 3, the box drops to 3, the nested call returns at once, and the
    // outer one goes on with 3.
    if (refreshing_) return;
    refreshing_ = true;
    const PictureChoice& c = chosen();
    scoreOptions_->setVisible(c.kind == Kind::Scores);
    // A zoom range belongs to the units of its picture, so it is dropped here. Between score
    // pictures it is kept.
    if (c.kind != Kind::Scores) view_->resetView();
    // The genetic axis is drawn as a grid is, along a direction of its own instead of a warp.
    gridOptions_->setVisible(c.kind == Kind::Grid || c.kind == Kind::GeneticAxis);
    warpChoice_->setVisible(c.kind == Kind::Grid);
    if (const ScoreSet* set = axesSource(results_, c)) {
        // At least 1, because a maximum below the minimum would pull the minimum down too, and the
        // axis numbers are used less 1 as indices below.
        const int axes = std::max(1, axisCount(*set));
        for (QSpinBox* box : {xAxis_, yAxis_, warp_}) box->setMaximum(axes);
    }
    Drawn drawn = draw(results_, c.kind, options());
    // The specimens of a score picture, where they are drawn, for hovering and selecting.
    marks_.clear();
    markPopulations_.clear();
    if (const ScoreSet* set = axesSource(results_, c); set && c.kind == Kind::Scores && drawn.figure) {
        // Axes are numbered from 1 and phenotypes from 0. An individual with fewer scores than the
        // higher axis is passed over.
        const auto ax = static_cast<std::size_t>(xAxis_->value()), ay = static_cast<std::size_t>(yAxis_->value());
        for (std::size_t p = 0; p < set->scores.PhenoPop.size(); ++p)
            for (const T_PhenoFam& fam : set->scores.PhenoPop[p].PhenoFam)
                for (const T_PhenoIndiv2& ind : fam.PhenoIndiv)
                    if (ind.Phenotypes.size() >= std::max(ax, ay)) {
                        marks_.push_back({ind.Key, {ind.Phenotypes[ax - 1].Value, ind.Phenotypes[ay - 1].Value}});
                        markPopulations_.push_back(p);
                    }
    }
    // Hidden specimens must not answer to the pointer. They remain in marks_, so they still count
    // towards kManySpecimens.
    std::vector<SpecimenMark> reachable;
    for (std::size_t i = 0; i < marks_.size(); ++i)
        if (!(markPopulations_[i] < hidden_.size() && hidden_[markPopulations_[i]])) reachable.push_back(marks_[i]);
    view_->setSpecimens(std::move(reachable));
    std::optional<Figure> figure;
    if (drawn.figure) figure = shown(std::move(*drawn.figure));
    // An analysis that has not run shows the choice's own instruction; otherwise the message is
    // the problem reported by the drawing.
    view_->setFigure(std::move(figure), drawn.missing ? c.whenMissing : QString::fromStdString(drawn.problem));
    save_->setEnabled(view_->figure().has_value());
    copy_->setEnabled(view_->figure().has_value());
    rebuildPopulations();
    refreshing_ = false;
}

void PlotsTab::take(MorphometryRun&& run, const std::string& buttonKey) {
    // A run without usable values changes neither the stored results nor the picture.
    if (!run.status.analysed() || run.values.PhenoPop.empty()) return;
    results_.take(std::move(run), buttonKey);
    const PictureChoice& c = chosen();
    // Pictures that already come from the relative warps stay chosen when that analysis is run
    // again: a user looking at a grid keeps the grid, while one looking at sizes is taken to the
    // scores.
    const bool ofWarps = c.kind == Kind::Grid || c.kind == Kind::Superimposition || c.scores == "RW";
    if (buttonKey == kCommandDistances)
        choose(Kind::Size, "");
    else if (buttonKey == kCommandRwa && !ofWarps)
        choose(Kind::Scores, "RW");
    else if (buttonKey == kCommandUniform)
        choose(Kind::Scores, "U");
    refresh();
}

void PlotsTab::take(const AnovaRun& run) {
    if (!run.status.completed()) return;
    results_.take(run);
    choose(Kind::Heritability, "");
    refresh();
}

void PlotsTab::take(const GMatrixRun& run) {
    if (!run.status.completed()) return;
    results_.take(run);
    // Two cases keep the picture: a genetic axis is already shown, whose direction choose could
    // change by taking the first match, or none is not empty.
    if (chosen().kind != Kind::GeneticAxis && results_.geneticAxes->none.empty()) choose(Kind::GeneticAxis, "");
    refresh();
}

void PlotsTab::take(ProcAnovaRun&& run) {
    if (!run.status.completed()) return;
    results_.take(std::move(run));
    choose(Kind::Permutations, "");
    refresh();
}

void PlotsTab::markEstimated(const std::vector<std::pair<std::string, std::size_t>>& landmarks) {
    results_.markEstimated(landmarks);
    refresh();
}

void PlotsTab::savePicture() {
    // Nothing to save without a figure. A cancelled dialog, giving no path or an empty one, also
    // ends here quietly.
    if (!view_->figure()) return;
    const auto path = ui().saveAs("Save picture", "png");
    if (!path || path->empty()) return;
    // The format follows from the file name, and an empty answer means an ending that cannot be
    // written.
    const std::string format = pictureFormat(*path);
    if (format.empty()) {
        ui().messageBox("Pictures are saved as PNG or SVG: end the file name in .png or .svg.", style::Exclamation,
                        boxTitle_);
        return;
    }
    Canvas canvas = view_->canvas();
    // Size and resolution double together, so 800 by 600 at 96 dpi becomes 1600 by 1200 at 192 and
    // the proportions of text and marks hold.
    if (format == "png") {
        canvas.width *= 2;
        canvas.height *= 2;
        canvas.dpi *= 2;
    }
    try {
        // The figure is saved without the zoom range, which only the view applies. Only
        // PictureFileError is turned into a box; other exceptions pass on to the caller.
        save(*view_->figure(), canvas, *path);
    } catch (const PictureFileError& e) {
        ui().messageBox("The picture could not be saved: " + std::string(e.what()) + ".", style::Exclamation,
                        boxTitle_);
    }
}

}  // namespace kervano::plots
