/*
 * Prints the session's landmark and phenotype data as an indented tree, without changing them. Two
 * functions append to one string, landmarks first, and the run writes it out in a single piece.
 * Landmarks in the plane and in space share a template, since their containers are named alike;
 * phenotypes have other member names and so their own loops. Missing data are printed as "none"
 * and are not a failure.
 */
#include <ostream>
#include <string>

#include "cli.h"
#include "steps.h"

namespace kervano::cli {
namespace {

// Two spaces per level: a family at level 3 starts after six.
void indent(std::string& text, int level) { text.append(static_cast<std::size_t>(level) * 2, ' '); }

// Only exactly 1 takes the singular, so an empty individual reads "0 points".
std::string plural(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The overloads hide the one difference between the dimensions that the template meets: a list of
// points here, a matrix with a row per landmark below.
std::size_t pointsOf(const T_Individual2& ind) { return ind.Points.size(); }
std::size_t pointsOf(const LandmarkIndividual& ind) { return static_cast<std::size_t>(ind.Points.rows()); }

// The dimension text goes directly behind the key, so it must bring its own leading space, as "
// (3-D)" does; plane datasets pass an empty one.
template <class Dataset>
void appendLandmarkDatasets(std::string& text, const std::vector<Dataset>& datasets, const char* dimension) {
    for (std::size_t d = 0; d < datasets.size(); ++d) {
        const auto& ds = datasets[d];
        indent(text, 1);
        text += "Dataset " + ds.Key + dimension + "\n";
        for (const auto& pop : ds.Population) {
            indent(text, 2);
            text += "Population " + pop.Key + "\n";
            for (const auto& fam : pop.Family) {
                indent(text, 3);
                text += "Family " + fam.Key + "\n";
                for (const auto& ind : fam.Individual) {
                    indent(text, 4);
                    text += "Individual " + ind.Key + ": " + plural(pointsOf(ind), "point", "points") + "\n";
                }
            }
        }
    }
}

void appendLandmarks(std::string& text, const T_MetaData& store) {
    // Tested before the plain "none" case, which would otherwise also catch a store that has
    // landmarks in space only. When plane datasets exist, they alone are listed.
    if (store.MetaPopulation.empty() && !store.SpaceLandmarks.empty()) {
        text += "Landmark data (3-D)\n";
        appendLandmarkDatasets(text, store.SpaceLandmarks, " (3-D)");
        return;
    }
    if (store.MetaPopulation.empty()) {
        text += "Landmark data: none\n";
        return;
    }
    text += "Landmark data\n";
    appendLandmarkDatasets(text, store.MetaPopulation, "");
}

void appendPhenotypes(std::string& text, const T_MetaData& store) {
    if (store.MetaPhenoPop.empty()) {
        text += "Phenotype data: none\n";
        return;
    }
    text += "Phenotype data\n";
    for (const auto& ds : store.MetaPhenoPop) {
        indent(text, 1);
        text += "Dataset " + ds.Key;
        // Marks datasets whose values are shape scores; others carry no mark.
        if (ds.Tipo == kScoreDatasetType) text += " (shape scores)";
        text += "\n";
        for (const auto& pop : ds.PhenoPop) {
            indent(text, 2);
            text += "Population " + pop.Key + "\n";
            for (const auto& fam : pop.PhenoFam) {
                indent(text, 3);
                text += "Family " + fam.Key + "\n";
                for (const auto& ind : fam.PhenoIndiv) {
                    indent(text, 4);
                    text += "Individual " + ind.Key + ": " + plural(ind.Phenotypes.size(), "value", "values") + "\n";
                }
            }
        }
    }
}

int runTree(Session& s, const StepOptions&) {
    std::string text;
    appendLandmarks(text, s.data.store());
    appendPhenotypes(text, s.data.store());
    s.out << text;
    return kExitOk;
}

}  // namespace

// The step takes no options of its own and sets no checkArgs, which checkStep reads as nothing
// further to check.
StepDefinition treeStep() {
    return {
        .name = "tree",
        .synopsis = "tree                    print the landmark and phenotype trees",
        .help = "Usage: kervano ... tree\n"
                "Prints the landmark and the phenotype tree: dataset, populations, families and individuals\n"
                "with their keys and their number of points or values. Landmarks in space are marked (3-D).\n",
        .run = runTree,
    };
}

}  // namespace kervano::cli
