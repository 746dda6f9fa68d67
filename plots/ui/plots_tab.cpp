#include "plots_tab.h"

#include <QCheckBox>
#include <QComboBox>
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
    if (c.kind == Kind::Grid || (c.kind == Kind::Scores && c.scores == "RW"))
        return r.relativeWarps ? &r.relativeWarps->warps : nullptr;
    if (c.kind == Kind::Scores && c.scores == "U") return r.uniform ? &*r.uniform : nullptr;
    return nullptr;
}

// A caption and its control side by side, as one row of options shows them.
void addCaptioned(QHBoxLayout* row, const QString& caption, QWidget* control) {
    auto* label = new QLabel(caption);
    label->setBuddy(control);
    row->addWidget(label);
    row->addWidget(control);
    row->addSpacing(8);
}

// Two short rows of options, so that the tab fits beside the tree of a narrow window.
std::pair<QHBoxLayout*, QHBoxLayout*> optionRows(QWidget* holder) {
    auto* rows = new QVBoxLayout(holder);
    rows->setContentsMargins(0, 0, 0, 0);
    auto* first = new QHBoxLayout;
    auto* second = new QHBoxLayout;
    rows->addLayout(first);
    rows->addLayout(second);
    return {first, second};
}

}  // namespace

FigureView::FigureView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("figureView"));
    setMinimumSize(320, 240);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void FigureView::setFigure(std::optional<Figure> figure, const QString& message) {
    figure_ = std::move(figure);
    message_ = message;
    update();
}

Canvas FigureView::canvas() const { return {width(), height(), kScreenDpi}; }

void FigureView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (figure_) {
        paint(painter, *figure_, canvas());
        return;
    }
    painter.fillRect(rect(), Qt::white);
    painter.setPen(QColor(90, 90, 90));
    painter.drawText(rect().adjusted(24, 24, -24, -24), Qt::AlignCenter | Qt::TextWordWrap, message_);
}

PlotsTab::PlotsTab(std::vector<PictureChoice> choices, std::string boxTitle, QWidget* parent)
    : QWidget(parent), choices_(std::move(choices)), boxTitle_(std::move(boxTitle)) {
    setObjectName(QStringLiteral("plotsTab"));
    picture_ = new QComboBox;
    picture_->setObjectName(QStringLiteral("cboPicture"));
    for (const PictureChoice& c : choices_) picture_->addItem(c.caption);
    save_ = new QPushButton(tr("Save Picture..."));
    save_->setObjectName(QStringLiteral("cmdSavePicture"));
    save_->setToolTip(tr("Save the picture as PNG, or as SVG when the file name ends in .svg"));
    auto* top = new QHBoxLayout;
    addCaptioned(top, tr("&Picture:"), picture_);
    top->addStretch(1);
    top->addWidget(save_);

    scoreOptions_ = new QWidget;
    const auto [scores, scores2] = optionRows(scoreOptions_);
    xAxis_ = new QSpinBox;
    xAxis_->setObjectName(QStringLiteral("spnXAxis"));
    yAxis_ = new QSpinBox;
    yAxis_->setObjectName(QStringLiteral("spnYAxis"));
    for (QSpinBox* axis : {xAxis_, yAxis_}) axis->setRange(1, 2);
    yAxis_->setValue(2);
    families_ = new QCheckBox(tr("&Family means"));
    families_->setObjectName(QStringLiteral("chkFamilies"));
    outline_ = new QComboBox;
    outline_->setObjectName(QStringLiteral("cboOutline"));
    outline_->addItems({tr("None"), tr("Convex hull"), tr("95 % ellipse")});
    addCaptioned(scores, tr("&X axis:"), xAxis_);
    addCaptioned(scores, tr("&Y axis:"), yAxis_);
    scores->addWidget(families_);
    scores->addStretch(1);
    addCaptioned(scores2, tr("&Outline:"), outline_);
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
    layout->addWidget(view_, 1);

    connect(picture_, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
    connect(outline_, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
    for (QSpinBox* box : {xAxis_, yAxis_, warp_}) connect(box, &QSpinBox::valueChanged, this, [this] { refresh(); });
    for (QDoubleSpinBox* box : {at_, magnify_})
        connect(box, &QDoubleSpinBox::valueChanged, this, [this] { refresh(); });
    for (QCheckBox* box : {families_, bothSigns_}) connect(box, &QCheckBox::toggled, this, [this] { refresh(); });
    connect(save_, &QPushButton::clicked, this, &PlotsTab::savePicture);
    refresh();
}

const PictureChoice& PlotsTab::chosen() const {
    return choices_.at(static_cast<std::size_t>(std::max(0, picture_->currentIndex())));
}

void PlotsTab::choose(Kind kind, const std::string& scores) {
    for (std::size_t i = 0; i < choices_.size(); ++i)
        if (choices_[i].kind == kind && choices_[i].scores == scores) {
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

void PlotsTab::refresh() {
    if (refreshing_) return;
    refreshing_ = true;
    const PictureChoice& c = chosen();
    scoreOptions_->setVisible(c.kind == Kind::Scores);
    // The genetic axis is drawn as a grid is, along a direction of its own instead of a warp.
    gridOptions_->setVisible(c.kind == Kind::Grid || c.kind == Kind::GeneticAxis);
    warpChoice_->setVisible(c.kind == Kind::Grid);
    if (const ScoreSet* set = axesSource(results_, c)) {
        const int axes = std::max(1, axisCount(*set));
        for (QSpinBox* box : {xAxis_, yAxis_, warp_}) box->setMaximum(axes);
    }
    Drawn drawn = draw(results_, c.kind, options());
    view_->setFigure(std::move(drawn.figure), drawn.missing ? c.whenMissing : QString::fromStdString(drawn.problem));
    save_->setEnabled(view_->figure().has_value());
    refreshing_ = false;
}

void PlotsTab::take(MorphometryRun&& run, const std::string& buttonKey) {
    if (!run.status.analysed() || run.values.PhenoPop.empty()) return;
    results_.take(std::move(run), buttonKey);
    const PictureChoice& c = chosen();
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
    if (chosen().kind != Kind::GeneticAxis && results_.geneticAxes->none.empty()) choose(Kind::GeneticAxis, "");
    refresh();
}

void PlotsTab::savePicture() {
    if (!view_->figure()) return;
    const auto path = ui().saveAs("Save picture", "png");
    if (!path || path->empty()) return;
    const std::string format = pictureFormat(*path);
    if (format.empty()) {
        ui().messageBox("Pictures are saved as PNG or SVG: end the file name in .png or .svg.", style::Exclamation,
                        boxTitle_);
        return;
    }
    Canvas canvas = view_->canvas();
    if (format == "png") {
        canvas.width *= 2;
        canvas.height *= 2;
        canvas.dpi *= 2;
    }
    try {
        save(*view_->figure(), canvas, *path);
    } catch (const PictureFileError& e) {
        ui().messageBox("The picture could not be saved: " + std::string(e.what()) + ".", style::Exclamation,
                        boxTitle_);
    }
}

}  // namespace kervano::plots
