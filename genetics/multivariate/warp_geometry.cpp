/*
 * Reads the last matrix block of the loadings and of the reference configuration, checks that both
 * name the same run and fit each other, and turns directions in the score columns back into
 * landmark shifts. readWarpGeometry establishes the shape displacementOf relies on: d rows of
 * loadings for each landmark, stacked one coordinate after another. The shifts then go to
 * displacementLines, which prints them beside the consensus by way of displacementTable. A failed
 * read returns nothing and leaves its reason in why.
 */
#include "warp_geometry.h"

#include "linear_algebra.h"
#include "platform/platform.h"

namespace kervano::mv {
namespace {

struct Block {
    std::string title;
    Matrix matrix;
};

// A matrix as the matrix library prints it: rows separated by line feeds, a TAB before each
// value, numbers in the user's format.
bool parseMatrix(const std::string& text, Matrix& m) {
    std::vector<std::vector<double>> rows;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.empty()) continue;
        std::vector<double> row;
        std::size_t at = 0;
        while (at < line.size()) {
            // Here at stands on the TAB that opens a field: in "\t1\t2" it goes 0, 2, 4, giving
            // "1" and "2". A line that starts with anything but a TAB is refused.
            if (line[at] != '\t') return false;
            std::size_t next = line.find('\t', at + 1);
            if (next == std::string::npos) next = line.size();
            const std::string field = line.substr(at + 1, next - at - 1);
            if (!isNumeric(field)) return false;
            row.push_back(localeValue(field));
            at = next;
        }
        // Rows of unequal length are refused, which lets the copy below index every row by the
        // width of the first.
        if (!rows.empty() && row.size() != rows.front().size()) return false;
        rows.push_back(std::move(row));
    }
    if (rows.empty() || rows.front().empty()) return false;
    // m is resized only after every row has passed, so a false return leaves it as it was.
    m.redim(static_cast<int>(rows.size()), static_cast<int>(rows.front().size()));
    for (int i = 0; i < m.rows(); ++i)
        for (int j = 0; j < m.cols(); ++j) m(i, j) = rows[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
    return true;
}

// A block of R.dat is one line of 2k rows of 2k - 6 numbers: 54 MB at 1000 landmarks, so the
// bound of a matrix line allows some 4000.
constexpr std::size_t kMaxMatrixLineBytes = std::size_t{1} << 30;

// The last block of the file: its title line ("FILE: ...") and the line after it, read as the
// file goes, so that only that block is held however many runs the file gathered.
std::optional<Block> lastBlock(const std::string& path, const std::string& name, std::string& why) {
    std::optional<std::string> title, body;
    try {
        TextReader in(path, kMaxMatrixLineBytes);
        while (!in.atEnd()) {
            const std::string_view line = in.nextLine();
            // A new title drops the body held so far, so the matrix of an earlier run is never
            // paired with a later title. A final title with no line after it therefore fails below
            // instead of falling back to the block before.
            if (line.rfind("FILE: ", 0) == 0) {
                title = std::string(line);
                body.reset();
            } else if (title && !body) {
                // Only the first line after a title is kept; further lines are passed over until
                // the next title.
                body = std::string(line);
            }
        }
    } catch (const RuntimeError& e) {
        why = name + " cannot be read (" + e.description + ")";
        return std::nullopt;
    } catch (const std::bad_alloc&) {
        why = name + " cannot be read (" + errorDescription(err::OutOfMemory) + ")";
        return std::nullopt;
    }
    if (!title) {
        why = name + " holds no matrix block";
        return std::nullopt;
    }
    Block b;
    b.title = *title;
    if (!body || !parseMatrix(*body, b.matrix)) {
        why = "the last block of " + name + " holds no matrix";
        return std::nullopt;
    }
    return b;
}

// "FILE: path<marker>ALFA = a" -> "path" and "a"; false when the title is not of that form.
bool splitTitle(const std::string& title, const std::string& marker, std::string& run, std::string& alpha) {
    // The last occurrence is taken, so a path that itself contains the marker stays whole. For
    // "FILE: a.dat", the loadings marker and "1", at is 11, run is the 5 characters from 6 on,
    // "a.dat", and alpha is "1". An at below 6 would make the length at - 6 wrap around.
    const std::size_t at = title.rfind(marker);
    if (at == std::string::npos || at < 6) return false;
    run = title.substr(6, at - 6);
    alpha = title.substr(at + marker.size());
    return true;
}

}  // namespace

std::optional<WarpGeometry> readWarpGeometry(const std::string& folder, std::string& why) {
    const auto inFolder = [&](const char* name) { return folder.empty() ? std::string(name) : folder + "/" + name; };
    const auto loadings = lastBlock(inFolder(kWarpLoadingsFile), kWarpLoadingsFile, why);
    if (!loadings) return std::nullopt;
    const auto reference = lastBlock(inFolder(kWarpReferenceFile), kWarpReferenceFile, why);
    if (!reference) return std::nullopt;
    std::string runR, alphaR, runC, alphaC;
    // Run and alpha are compared as text, so the same number written in two ways counts as two
    // runs.
    if (!splitTitle(loadings->title, "  Relative Warp Loadings ALFA = ", runR, alphaR) ||
        !splitTitle(reference->title, "    Reference Configuration ALFA = ", runC, alphaC) || runR != runC ||
        alphaR != alphaC) {
        why = std::string("the last blocks of ") + kWarpLoadingsFile + " and " + kWarpReferenceFile +
              " do not name the same relative warp run";
        return std::nullopt;
    }
    // The reference's columns give the dimension: x, y (and z) of each landmark.
    const int d = reference->matrix.cols();
    // Each landmark needs one loadings row per coordinate: 10 landmarks in the plane need 20 rows,
    // in space 30.
    if ((d != 2 && d != 3) || loadings->matrix.rows() != d * reference->matrix.rows()) {
        why = std::string("the loadings in ") + kWarpLoadingsFile + " do not fit the reference configuration in " +
              kWarpReferenceFile;
        return std::nullopt;
    }
    WarpGeometry g;
    g.loadings = loadings->matrix;
    g.consensus = reference->matrix;
    g.source = "the relative warps of " + runR + " (ALPHA " + alphaR + "), the last blocks of " + kWarpLoadingsFile +
               " and " + kWarpReferenceFile;
    return g;
}

Matrix displacementOf(const WarpGeometry& warps, const std::vector<int>& columns, const std::vector<double>& direction) {
    const Matrix& R = warps.loadings;
    const int k = warps.consensus.rows();
    Matrix inverse;
    double logDet = 0.0;
    // R^T R is inverted rather than R, which need not be square; the product is then applied from
    // the right, a first, so only vectors are formed after the inverse.
    if (!invertPositive(transposedProduct(R, R), inverse, logDet)) return {};
    std::vector<double> a(static_cast<std::size_t>(R.cols()), 0.0);
    // Columns count from 1, so column 1 fills a[0]. Each must lie between 1 and the number of
    // columns of R, and direction needs an entry for each; a column given twice keeps its later
    // value.
    for (std::size_t c = 0; c < columns.size(); ++c) a[static_cast<std::size_t>(columns[c] - 1)] = direction[c];
    const std::vector<double> w = apply(inverse, a.data());
    const std::vector<double> v = apply(R, w.data());
    const int dim = warps.consensus.cols();
    Matrix d(k, dim);
    // v holds all x, then all y, then all z, so coordinate c of landmark l is at c * k + l: with
    // 10 landmarks, the y of the third (l = 2, c = 1) is v[12].
    for (int l = 0; l < k; ++l)
        for (int c = 0; c < dim; ++c) d(l, c) = v[static_cast<std::size_t>(c * k + l)];
    return d;
}

std::vector<std::string> displacementTable(const WarpGeometry& warps, const Matrix& shift) {
    const auto sci = [](double x) { return formatNumber(finite(x), "Scientific"); };
    const bool space = warps.consensus.cols() == 3;
    std::vector<std::string> out{space ? "landmark\tx\ty\tz\tdx\tdy\tdz" : "landmark\tx\ty\tdx\tdy"};
    // The rows follow shift, not the consensus, so a shift without rows yields the header alone.
    for (int l = 0; l < shift.rows(); ++l) {
        std::string line = decimalText(l + 1);
        for (int c = 0; c < warps.consensus.cols(); ++c) line += "\t" + sci(warps.consensus(l, c));
        for (int c = 0; c < shift.cols(); ++c) line += "\t" + sci(shift(l, c));
        out.push_back(std::move(line));
    }
    return out;
}

std::vector<std::string> displacementLines(const WarpGeometry& warps, const Matrix& geneticAxis, double geneticScale,
                                           const Matrix& heritableDirection, double h2, double heritableScale) {
    const auto sci = [](double x) { return formatNumber(finite(x), "Scientific"); };
    std::vector<std::string> out{"[Landmark displacements of the consensus]", "From " + warps.source};
    // Appends to out by reference, so the order of the two calls below is the order of the
    // sections in the report.
    const auto table = [&](const std::string& title, const Matrix& shift) {
        out.push_back(title);
        const std::vector<std::string> rows = displacementTable(warps, shift);
        out.insert(out.end(), rows.begin(), rows.end());
    };
    // h2 to four decimals; one that rounds to 0 from below reads 0.0000.
    const std::string heritability = formatNumber(finite(h2 > -0.00005 && h2 < 0.0 ? 0.0 : h2), "##0.0000");
    table("The leading genetic axis (eigenvector 1 of G) at +1 genetic standard deviation (" + sci(geneticScale) + ")",
          geneticAxis);
    table("The most heritable direction (eigenvector 1 of P^-1 G, h2 = " + heritability +
              ") at +1 phenotypic standard deviation (" + sci(heritableScale) + ")",
          heritableDirection);
    return out;
}

}  // namespace kervano::mv
