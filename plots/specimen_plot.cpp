// One specimen of the data view: its landmarks numbered, over the consensus once a fit has
// aligned it.
#include <stdexcept>

#include "plot_internal.h"

namespace kervano::plots {

// Draws the points as measured when aligned is null, and otherwise the matrix found at the same
// position in aligned. A key that matches no individual throws.
Figure specimenFigure(const T_MetaPopulation& dataset, const std::string& key, const std::vector<T_MorfoPop>* aligned,
                      const Matrix& consensus) {
    std::vector<Point> shape;
    bool found = false;
    // Testing found in all three loops stops the search at the first match, so a repeated key
    // shows its first holder.
    for (std::size_t p = 0; p < dataset.Population.size() && !found; ++p)
        for (std::size_t f = 0; f < dataset.Population[p].Family.size() && !found; ++f)
            for (std::size_t i = 0; i < dataset.Population[p].Family[f].Individual.size() && !found; ++i) {
                if (dataset.Population[p].Family[f].Individual[i].Key != key) continue;
                found = true;
                if (aligned) {
                    // The position in dataset is reused here, so aligned must have the same
                    // populations, families and individuals in the same order; at() throws if an
                    // index falls outside it.
                    const Matrix& m = aligned->at(p).MFam.at(f).MIndiv.at(i).Matrixpoints;
                    for (int r = 0; r < m.rows(); ++r) shape.push_back({m(r, 0), m(r, 1)});
                } else {
                    for (const T_Point2& pt : dataset.Population[p].Family[f].Individual[i].Points)
                        shape.push_back({pt.x, pt.y});
                }
            }
    // Shows the key after its first dot: "A.12" becomes "12". Without a dot, find returns npos,
    // adding 1 wraps to 0, and the whole key is shown.
    if (!found) throw std::invalid_argument("no specimen " + key.substr(key.find('.') + 1) + " in the landmark data");

    Panel panel;
    panel.sameScale = true;
    detail::Range xr, yr;
    xr.add(shape, true);
    yr.add(shape, false);
    // The consensus is drawn only for an aligned specimen with the same number of landmarks, since
    // the lines below pair the two by index.
    const bool over = aligned && static_cast<std::size_t>(consensus.rows()) == shape.size();
    if (over) {
        std::vector<Point> mean;
        for (int r = 0; r < consensus.rows(); ++r) mean.push_back({consensus(r, 0), consensus(r, 1)});
        xr.add(mean, true);
        yr.add(mean, false);
        // These lines go in before both sets of marks, so that the marks cover their ends.
        for (std::size_t r = 0; r < mean.size(); ++r)
            panel.items.push_back(Path{{mean[r], shape[r]}, colour::Grey, 0.8, 1.0, false, std::nullopt, 1.0, false});
        panel.items.push_back(Marks{mean, Marker::Circle, colour::Grey, 6.0, 1.0, true, false});
    }
    panel.items.push_back(Marks{shape, Marker::Circle, colour::Blue, 6.0, 1.0, false, true});
    detail::numberLandmarks(panel, shape, 10.0);
    xr.pad(0.08);
    yr.pad(0.08);
    const char* units = over ? "Procrustes units" : "as measured";
    panel.x = detail::axisOf(xr, std::string("x (") + units + ")");
    panel.y = detail::axisOf(yr, std::string("y (") + units + ")");

    Figure figure;
    figure.title = "Specimen " + key.substr(key.find('.') + 1) + ", " + std::to_string(shape.size()) + " landmarks";
    figure.panels.push_back(std::move(panel));
    // A specimen drawn alone needs no legend.
    if (over) {
        figure.legend.push_back(detail::legendMark("this specimen", colour::Blue, Marker::Circle));
        figure.legend.push_back(detail::legendMark("consensus", colour::Grey, Marker::Circle, true));
    }
    return figure;
}

}  // namespace kervano::plots
