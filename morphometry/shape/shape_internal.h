#pragma once
// Private helpers of the shape analyses: walking the configurations in dataset order, the
// decomposition of a residual matrix, the score dataset, progress and the folder's boxes.
#include <string>
#include <vector>

#include "global/global.h"
#include "morphometry/matrix/matrix_library.h"
#include "platform/platform.h"

namespace kervano::shape_detail {

// A box of the shape analyses: the component's default title.
inline int show(const std::string& text, int boxStyle) { return ui().messageBox(text, boxStyle, kMorphometryTitle); }

// Every configuration matrix of the array, in dataset order (pointers into the array, which must
// not be re-dimensioned while they are used).
std::vector<Matrix*> configurationsInOrder(std::vector<T_MorfoPop>& configurations);

// Number of landmarks of the first individual of the first family of the first population
// ("Subscript out of range" when there is none).
int landmarkCount(const T_MetaPopulation& dataset);

// Says "done" (-1) for a progress task when it goes out of scope, however the task ends.
class ProgressTask {
public:
    explicit ProgressTask(std::string task) : task_(std::move(task)) {}
    ~ProgressTask();
    ProgressTask(const ProgressTask&) = delete;
    ProgressTask& operator=(const ProgressTask&) = delete;
    // Shows progress and stops the analysis (User interrupt, trapped as its failures are) when the
    // user has pressed Cancel.
    void step(long done) {
        ui().progress(task_, done, 0);
        if (ui().cancelRequested()) raise(err::UserInterrupt);
    }

private:
    std::string task_;
};

// Singular value decomposition of the residual matrix A (m x p) = P diag(w) H^T through SvdCmp:
// w (p values) with |w| <= 1e-12 set to 0 and sorted decreasingly (EigSrt) together with the
// columns of P, and H (p x p) put in the same order. Returns P with its first scoreColumns
// columns replaced by those of Scores = P diag(w).
Matrix decomposeResiduals(Matrix A, std::vector<double>& w, Matrix& H, int scoreColumns);

// The score dataset of an analysis: the keys of the dataset at every level (the dataset's Key
// too), File and Tipo empty, and for the individual of row r (dataset order) the Phenotypes
// scores(r, 0..columns-1).
T_MetaPhenoPop scoreDataset(const T_MetaPopulation& dataset, const Matrix& scores, int columns);

// Overflow unless every element is finite.
void requireFinite(const Matrix& M);

}  // namespace kervano::shape_detail
