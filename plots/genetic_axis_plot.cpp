// The leading genetic axis, or the most heritable direction, of a G matrix analysis of relative
// warp scores, drawn as the deformation grid draws a relative warp. The displacements come at
// +1 standard deviation along the direction, as the report gives them: genetic (the square root
// of the eigenvalue of G) along the genetic axis, phenotypic along the most heritable direction,
// whose genetic variance alone would hide how far the shapes of individuals spread along it.
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "plot_internal.h"

namespace kervano::plots {
namespace {

// Three significant digits: standard deviations of scores range over orders of magnitude.
std::string significant(double x) {
    const int decimals = x > 0.0 ? std::clamp(2 - static_cast<int>(std::floor(std::log10(x))), 0, 12) : 4;
    return detail::number(x, decimals);
}

// The response to selection: consensus + at x magnify x dz.
Figure responseFigure(const GeneticAxes& axes, const Options& options) {
    if (!axes.response) throw std::invalid_argument(detail::noResponse(axes.design));
    const GeneticDirection& d = *axes.response;
    Figure figure;
    detail::addDeformations(figure, axes.consensus, d.shift, detail::generationsOf(options));
    figure.title = detail::responseTitle(options);
    const std::string design = axes.design == "full" ? "full-sib" : "half-sib";
    figure.note = "The thin-plate spline from the consensus to the shape after the given number of generations of the "
                  "same selection gradient β, Δz = Gβ with the bent G of all populations (" + design +
                  " design; |Δz| = " + significant(d.sd) +
                  " in relative warp scores a generation). Arrows go from each consensus landmark to its place in that shape.";
    return figure;
}

}  // namespace

Figure geneticAxisFigure(const GeneticAxes& axes, const Options& options) {
    if (!axes.none.empty()) throw std::invalid_argument(axes.none);
    if (options.direction == Direction::Response) return responseFigure(axes, options);
    const std::vector<double> points = detail::pointsOfAxis(options);
    const bool genetic = options.direction == Direction::Genetic;
    const GeneticDirection& d = genetic ? axes.genetic : axes.heritable;
    const std::string unit = genetic ? "genetic SD" : "phenotypic SD";
    std::vector<detail::Deformation> deformations;
    for (double at : points) deformations.push_back({detail::pointOfAxis(at, unit), at * options.magnify});
    Figure figure;
    detail::addDeformations(figure, axes.consensus, d.shift, deformations, axes.curves);

    figure.title = detail::geneticAxisTitle(d, genetic, options);
    const std::string analysis = detail::analysisName(axes.design);
    figure.note = std::string("The thin-plate spline from the consensus to the shape at each point of ") +
                  (genetic ? "eigenvector 1 of G" : "eigenvector 1 of P\u207b\u00b9G") + " (" + analysis +
                  "), in " + (genetic ? "genetic" : "phenotypic") +
                  " standard deviations along it (SD\u00a0=\u00a0" +
                  (genetic ? "\u221aeigenvalue\u00a0=\u00a0" : "") + significant(d.sd) +
                  " in relative warp scores). Arrows go from each consensus landmark to its place in that shape.";
    return figure;
}

namespace detail {

std::string geneticAxisTitle(const GeneticDirection& d, bool genetic, const Options& options) {
    const std::string h2 = "h\u00b2 " + number(d.h2, 2);
    const std::string share = percent(d.share) + " of genetic variation";
    std::string title = genetic ? "Leading genetic axis (" + share + ", " + h2 + ")"
                                : "Most heritable direction (" + h2 + ", " + share + ")";
    if (options.magnify != 1.0) title += ", magnified \u00d7 " + wholeOr(options.magnify, 1);
    return title;
}

std::string responseTitle(const Options& options) {
    std::string title = "Response to selection, \u0394z\u00a0=\u00a0G\u03b2";
    if (options.magnify != 1.0) title += ", magnified \u00d7 " + wholeOr(options.magnify, 1);
    return title;
}

std::string analysisName(const std::string& design) {
    return design == kAnimalDesign ? "animal model" : design == "full" ? "full-sib design" : "half-sib design";
}

std::string noResponse(const std::string& design) {
    return design == kAnimalDesign
               ? "the response to selection comes from a G matrix analysis given a selection gradient (gmatrix "
                 "--selection-gradient), and the last analysis is the animal model"
               : "the last G matrix analysis was given no selection gradient (gmatrix --selection-gradient)";
}

std::vector<Deformation> generationsOf(const Options& options) {
    std::vector<Deformation> out;
    for (double at : pointsOfAxis(options))
        out.push_back({pointOfAxis(at, std::fabs(at) == 1.0 ? "generation" : "generations"), at * options.magnify});
    return out;
}

}  // namespace detail

}  // namespace kervano::plots
