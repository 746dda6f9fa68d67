#pragma once
// Directions in relative-warp scores turned back into landmark displacements of the consensus,
// and where the loadings and the consensus come from: the matrix files the relative warps
// append to, in the folder of the run.
#include <optional>
#include <string>
#include <vector>

#include "global/global.h"

namespace kervano::mv {

// The files the relative warps append their loadings and their reference configuration to.
inline constexpr const char* kWarpLoadingsFile = "R.dat";
inline constexpr const char* kWarpReferenceFile = "RefConf.dat";

struct WarpGeometry {
    Matrix loadings;     // R, dk x dK: scores = residuals R, the residuals all x, all y (then all z)
    Matrix consensus;    // k x d: d = 2, or 3 for landmarks in space
    std::string source;  // which run they come from, as the files name it
};

// The last block of each file in folder ("" the current folder). Nothing, with why, when a file
// is missing or unreadable, or the two blocks do not name the same run.
std::optional<WarpGeometry> readWarpGeometry(const std::string& folder, std::string& why);

// The landmark displacements (k x d, as the consensus) of a direction in the analysed score columns (1-based):
// the smallest residual whose scores are the direction, R (R^T R)^-1 a with a the direction in
// those columns and 0 in the others. Empty when R^T R is singular.
Matrix displacementOf(const WarpGeometry& warps, const std::vector<int>& columns, const std::vector<double>& direction);

// The table of displacements shift (k x d) of the consensus, numbers in the user's format: its
// header, then each landmark's place and shift: x, y, dx, dy, with z and dz in space.
std::vector<std::string> displacementTable(const WarpGeometry& warps, const Matrix& shift);

// The report lines of the displacements of both directions of G: the section's heading, where
// the geometry comes from, then for the leading genetic axis at +1 genetic standard deviation
// (geneticScale) and the most heritable direction (of heritability h2) at +1 phenotypic standard
// deviation (heritableScale) a title and each landmark's place in the consensus and its shift,
// numbers in the user's format.
std::vector<std::string> displacementLines(const WarpGeometry& warps, const Matrix& geneticAxis, double geneticScale,
                                           const Matrix& heritableDirection, double h2, double heritableScale);

}  // namespace kervano::mv
