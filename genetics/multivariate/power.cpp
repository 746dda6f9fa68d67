/*
 * Runs a simulation study of statistical power and writes it as lines of text, which the same code
 * can read back. A run turns each replicate number into a simulated dataset, analyses its axes one
 * at a time, and writes settings, rows and, when unsplit, a summary. Merging goes the other way:
 * it parses the chunks' text into results, checks that they form one whole study, puts the rows in
 * order and computes the summary with the function the unsplit run uses. Writer and reader
 * therefore share one format, and a change to a header, a key or the field order must be made on
 * both sides. The settings are expected to have passed the check before a run starts.
 */
#include "power.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>

#include "bootstrap.h"
#include "data/simulator.h"
#include "gmatrix_text.h"
#include "likelihood_tests.h"
#include "platform/platform.h"
#include "qst_fst.h"

namespace kervano::mv {
namespace {

// The title and the two headers are also the marks by which the readers find their place, compared
// as whole lines; changing one makes outputs written earlier unreadable.
constexpr const char* kTitle = "# Kervano power study";
constexpr const char* kRowHeader = "replicate,families,axis,h2,h2_lower,h2_upper,h2_p,qst,qst_lower,qst_upper,qst_fst_p";
constexpr const char* kSummaryHeader =
    "families,rows,h2_mean,h2_bias,h2_coverage,h2_power,qst_mean,qst_bias,qst_coverage,qst_fst_power";
// A p-value counts as a detection only when strictly below this level.
constexpr double kLevel = 0.05;

// One replicate's results for one axis; nothing where an estimate could not be made.
struct Result {
    long replicate = 0;  // 1-based, over the designs
    int families = 0, axis = 0;
    // A lower and an upper bound are set together or not at all; the summary tests only the lower
    // one before it reads both.
    std::optional<double> h2, h2Lower, h2Upper, h2P, qst, qstLower, qstUpper, qstFstP;
};

// "NA" stands for a missing value and is turned back into one by number().
std::string text(const std::optional<double>& x) { return x ? exactText(*x) : "NA"; }

// Writes eleven fields, in the order in which resultsOf() reads them back.
std::string rowText(const Result& r) {
    return std::to_string(r.replicate) + "," + std::to_string(r.families) + "," + std::to_string(r.axis) + "," + text(r.h2) +
           "," + text(r.h2Lower) + "," + text(r.h2Upper) + "," + text(r.h2P) + "," + text(r.qst) + "," + text(r.qstLower) + "," +
           text(r.qstUpper) + "," + text(r.qstFstP);
}

// The part of the output that identifies a study: merging compares these lines as text, and
// settingsOf() looks the values up by the keys used here. The number of threads is left out
// because it does not affect the results.
std::vector<std::string> settingsLines(const PowerSettings& s) {
    std::string families;
    // Separated by spaces, since a comma ends the key and splits fields elsewhere.
    for (int f : s.families) families += (families.empty() ? "" : " ") + std::to_string(f);
    return {kTitle,
            std::string("design,") + (s.design == AnovaDesign::Half ? "half" : "full"),
            "populations," + std::to_string(s.populations),
            "families," + families,
            "individuals," + std::to_string(s.individuals),
            "h2," + exactText(s.h2),
            "shape_axes," + std::to_string(s.shapeAxes),
            "qst," + exactText(s.qst),
            "fst," + exactText(s.fst),
            "replicates," + std::to_string(s.replicates),
            "seed," + std::to_string(s.seed),
            "resamples," + std::to_string(s.resamples),
            "simulations," + std::to_string(s.simulations)};
}

T_MetaPhenoPop modesOf(const sim::Simulation& simulation) {
    T_MetaPhenoPop d;
    d.Key = "0";
    for (const sim::Specimen& sp : simulation.specimens) {
        // A new population starts at the first individual of its first family; the first specimen
        // must be one, or back() below would have nothing to refer to.
        if (sp.family == 1 && sp.individual == 1) d.PhenoPop.push_back({"0." + std::to_string(sp.population), {}});
        T_PhenoPop& pop = d.PhenoPop.back();
        if (sp.individual == 1) pop.PhenoFam.push_back({pop.Key + "." + std::to_string(sp.family), {}});
        T_PhenoFam& fam = pop.PhenoFam.back();
        T_PhenoIndiv2 ind{fam.Key + "." + std::to_string(sp.individual), {}};
        for (double m : sp.modes) ind.Phenotypes.push_back({m});
        fam.PhenoIndiv.push_back(std::move(ind));
    }
    return d;
}

// Replicate g: its dataset simulated, every axis analysed.
std::vector<Result> replicate(const PowerSettings& s, long g) {
    // All randomness of the replicate derives from this seed, so its rows do not depend on the
    // chunk or thread that computes them.
    const std::uint64_t seed = replicateSeed(s.seed, static_cast<std::uint64_t>(g));
    // g counts from 0 through all designs in turn: with 100 replicates a design, g = 250 belongs
    // to design 2, the third number of families.
    const int design = static_cast<int>(g / s.replicates);
    const double factor = additiveFactor(s.design);
    const int q = s.shapeAxes;
    sim::SimulationSettings settings;
    settings.populations = s.populations;
    settings.families = s.families[static_cast<std::size_t>(design)];
    settings.individuals = s.individuals;
    // Enough landmarks to carry q modes: for k landmarks 2k - 4, the dimension of planar shape, is
    // at least q. For example q = 5 gives k = 5 and 6 dimensions, while q = 1 is raised to the
    // minimum of 4.
    settings.landmarks = std::max(4, (q + 5) / 2);
    settings.halfSib = s.design == AnovaDesign::Half;
    settings.seed = seed;
    settings.randomPopulations = true;
    settings.shapeGenetics.modes = q;
    const std::size_t qq = static_cast<std::size_t>(q);
    // The three q x q matrices start at zero and get only a diagonal, so the axes are uncorrelated
    // and share the same true h2 and QST.
    settings.shapeGenetics.G.assign(qq * qq, 0.0);
    settings.shapeGenetics.E.assign(qq * qq, 0.0);
    settings.shapeGenetics.D.assign(qq * qq, 0.0);
    for (std::size_t a = 0; a < qq; ++a) {
        // G and E add up to 1e-4 on each axis, so the share of G is h2 itself; the common scale
        // cancels from both ratios.
        settings.shapeGenetics.G[a * qq + a] = s.h2 * 1e-4;
        settings.shapeGenetics.E[a * qq + a] = (1.0 - s.h2) * 1e-4;
        // Solves QST = D / (D + 2G) for D. With h2 = 0.4 and QST = 0.3, G is 0.4e-4 and D about
        // 0.343e-4, and 0.343 / (0.343 + 0.8) gives 0.3 back. QST must stay below 1 for the
        // division.
        settings.shapeGenetics.D[a * qq + a] = 2.0 * s.qst / (1.0 - s.qst) * s.h2 * 1e-4;
    }
    std::vector<int> columns;
    for (int c = 1; c <= q; ++c) columns.push_back(c);
    ScoreProblem problem;
    const NestedScores scores = nestedScores(modesOf(sim::simulate(settings)), columns, problem);
    std::vector<Result> out;
    for (int c = 0; c < q; ++c) {
        Result r;
        r.replicate = g + 1;
        r.families = settings.families;
        r.axis = c + 1;
        // A dataset that cannot be scored still gives one row per axis, with NA throughout: the
        // merge expects a fixed number of rows, and the power counts such a row as no detection.
        if (problem.any()) {
            out.push_back(r);
            continue;
        }
        // Each axis is analysed on its own, which is why the matrices below are read at (0, 0).
        const NestedScores one = subset(scores, {c});
        const Moments m = moments(one);
        const PooledMoments& pooled = m.pooled;
        const double total = pooled.family(0, 0) + pooled.within(0, 0);
        // The point estimate comes from the moments and is not clamped, so a negative family
        // component gives a negative h2. This keeps the mean and bias in the summary free of
        // truncation.
        if (total > 0.0) r.h2 = factor * pooled.family(0, 0) / total;
        // The same ratio as in the simulation, with factor times the family component in the place
        // of G.
        const double qTotal = pooled.among(0, 0) + 2.0 * factor * pooled.family(0, 0);
        if (qTotal != 0.0) r.qst = pooled.among(0, 0) / qTotal;
        const RemlFit fit = fitReml(one, true);
        // Without convergence there is no likelihood to compare, and the p-value stays NA.
        if (fit.converged) {
            const LikelihoodTest t = familyTest(one, fit, true);
            if (t.defined) r.h2P = t.p;
        }
        RemlComponents fitted = fit.estimate;
        // The bootstrap needs components to simulate from even when the fit failed. It then gets
        // the moment estimates, with the family and among matrices, which can come out negative,
        // passed through nearestPositive().
        if (!fit.converged) {
            fitted = {pooled.within, nearestPositive(symmetricEigen(pooled.family)), nearestPositive(symmetricEigen(pooled.among))};
        }
        // Seed indices 1 + c here and 1001 + c for the QST-FST test keep the two apart on every
        // axis: with at most 100 axes they cover 1 to 100 and 1001 to 1100.
        const BootstrapResults b = parametricBootstrap(one, fitted, factor, 0, s.resamples, replicateSeed(seed, 1 + static_cast<std::uint64_t>(c)), 1, false);
        if (!b.h2.empty() && b.h2[0].defined) r.h2Lower = b.h2[0].lower, r.h2Upper = b.h2[0].upper;
        if (!b.scoreQst.empty() && b.scoreQst[0].defined) r.qstLower = b.scoreQst[0].lower, r.qstUpper = b.scoreQst[0].upper;
        const QstFstTest t = qstFstTest(m, 0, factor, fstGiven(s.fst), s.simulations,
                                        replicateSeed(seed, 1001 + static_cast<std::uint64_t>(c)), 1, false);
        if (t.defined) r.qstFstP = t.p;
        out.push_back(r);
    }
    return out;
}

// Reads one field strictly: the whole field must be a number, so "0.5x" and an empty field throw,
// and the callers turn that into a message. from_chars ignores the locale, so a decimal point is
// read the same everywhere.
std::optional<double> number(const std::string& field) {
    if (field == "NA") return std::nullopt;
    double x = 0.0;
    const auto res = std::from_chars(field.data(), field.data() + field.size(), x);
    if (res.ec != std::errc() || res.ptr != field.data() + field.size()) throw std::invalid_argument(field);
    return x;
}

// Empty fields are kept, so "a,,b" gives three and an empty line gives one; the callers rely on
// this when they check the number of fields.
std::vector<std::string> split(const std::string& line) {
    std::vector<std::string> fields(1);
    for (char c : line) {
        if (c == ',') fields.emplace_back();
        else fields.back() += c;
    }
    return fields;
}

// The rows of an output: replicate, families and the results, in order; nothing on a fault.
std::optional<std::vector<Result>> resultsOf(const std::vector<std::string>& lines, std::size_t from, std::size_t to,
                                             std::string& problem, const std::string& name) {
    std::vector<Result> out;
    for (std::size_t i = from; i < to; ++i) {
        const std::vector<std::string> f = split(lines[i]);
        try {
            if (f.size() != 11) throw std::invalid_argument("fields");
            Result r;
            r.replicate = std::stol(f[0]);
            r.families = std::stoi(f[1]);
            r.axis = std::stoi(f[2]);
            // Must list the members in the order of rowText(); field k + 3 goes to entry k, after
            // the three whole numbers.
            std::optional<double>* values[] = {&r.h2, &r.h2Lower, &r.h2Upper, &r.h2P, &r.qst, &r.qstLower, &r.qstUpper, &r.qstFstP};
            for (std::size_t k = 0; k < 8; ++k) *values[k] = number(f[k + 3]);
            out.push_back(r);
        } catch (const std::exception&) {
            // i counts from 0 over the whole output, so i + 1 is the line as an editor shows it.
            problem = name + ":" + std::to_string(i + 1) + ": not a row of a power study";
            return std::nullopt;
        }
    }
    return out;
}

// Builds the table from the rows alone, one line per design. Sums of floating-point numbers depend
// on their order, so the results must come in the same order, by replicate and then axis, for a
// merge to match the unsplit run to the last digit.
std::vector<std::string> summaryLines(const PowerSettings& s, const std::vector<Result>& results) {
    std::vector<std::string> lines{"summary", kSummaryHeader};
    for (int families : s.families) {
        PowerRow row;
        row.families = families;
        int h2n = 0, h2c = 0, h2in = 0, qn = 0, qc = 0, qin = 0, h2p = 0, qp = 0;
        double h2sum = 0, qsum = 0;
        for (const Result& r : results) {
            if (r.families != families) continue;
            // Counts rows, not datasets: 100 replicates with 2 axes give 200.
            ++row.replicates;
            if (r.h2) h2sum += *r.h2, ++h2n;
            if (r.qst) qsum += *r.qst, ++qn;
            // Coverage is taken over the rows that have an interval, with both bounds counted as
            // inside.
            if (r.h2Lower) ++h2c, h2in += *r.h2Lower <= s.h2 && s.h2 <= *r.h2Upper;
            if (r.qstLower) ++qc, qin += *r.qstLower <= s.qst && s.qst <= *r.qstUpper;
            // Power is taken over all rows of the design, and a missing p-value adds 0. With 60
            // detections, 10 NA and 100 rows the power is 0.6, not 60 / 90.
            h2p += r.h2P && *r.h2P < kLevel;
            qp += r.qstFstP && *r.qstFstP < kLevel;
        }
        // A share, or a mean and its bias, as text; NA without anything to count.
        const auto share = [](int a, int b) { return b > 0 ? exactText(static_cast<double>(a) / b) : std::string("NA"); };
        const auto mean = [](double sum, int n, double truth, bool bias) {
            return n > 0 ? exactText(sum / n - (bias ? truth : 0.0)) : std::string("NA");
        };
        lines.push_back(std::to_string(families) + "," + std::to_string(row.replicates) + "," + mean(h2sum, h2n, s.h2, false) + "," +
                        mean(h2sum, h2n, s.h2, true) + "," + share(h2in, h2c) + "," + share(h2p, row.replicates) + "," +
                        mean(qsum, qn, s.qst, false) + "," + mean(qsum, qn, s.qst, true) + "," + share(qin, qc) + "," +
                        share(qp, row.replicates));
    }
    return lines;
}

// The settings of an output back from its lines, for the summary of a merge.
std::optional<PowerSettings> settingsOf(const std::vector<std::string>& lines, std::string& problem) {
    PowerSettings s;
    std::map<std::string, std::string> values;
    for (const std::string& line : lines) {
        // Splits at the first comma only; lines without one, such as the title, are passed over.
        const std::size_t comma = line.find(',');
        if (comma != std::string::npos) values[line.substr(0, comma)] = line.substr(comma + 1);
    }
    try {
        s.design = values.at("design") == "half" ? AnovaDesign::Half : AnovaDesign::Full;
        s.populations = std::stoi(values.at("populations"));
        // The default numbers of families must go before those of the study are appended.
        s.families.clear();
        std::string f = values.at("families");
        // Takes the numbers between spaces: "10 20 30" is read from positions 0, 3 and 6. An empty
        // value still enters the loop once, so that stoi throws and the settings count as
        // incomplete.
        for (std::size_t start = 0; start <= f.size();) {
            const std::size_t space = f.find(' ', start);
            s.families.push_back(std::stoi(f.substr(start, space == std::string::npos ? std::string::npos : space - start)));
            if (space == std::string::npos) break;
            start = space + 1;
        }
        s.individuals = std::stoi(values.at("individuals"));
        s.h2 = *number(values.at("h2"));
        s.shapeAxes = std::stoi(values.at("shape_axes"));
        s.qst = *number(values.at("qst"));
        s.fst = *number(values.at("fst"));
        s.replicates = std::stoi(values.at("replicates"));
        s.seed = std::stoull(values.at("seed"));
        s.resamples = std::stoi(values.at("resamples"));
        s.simulations = std::stoi(values.at("simulations"));
    } catch (const std::exception&) {
        problem = "the settings of the study are incomplete";
        return std::nullopt;
    }
    return s;
}

}  // namespace

// Returns the message for the first rule broken, so the order decides which one a user sees. The
// ranges also carry what the run takes for granted, such as a chunk count above 0 to divide by.
std::string checkPowerSettings(const PowerSettings& s, const PowerChunk& chunk) {
    if (s.populations < 2 || s.populations > 32767) return "--populations must be 2 to 32767 (QST needs two)";
    if (s.families.empty()) return "--families needs at least one number of families";
    for (int f : s.families)
        if (f < 2 || f > 32767) return "--families must be 2 to 32767";
    if (s.individuals < 2 || s.individuals > 32767) return "--individuals must be 2 to 32767";
    for (int f : s.families)
        if (static_cast<long long>(f) * s.individuals > 32767) return "--families times --individuals must not exceed 32767";
    for (int f : s.families)
        if (static_cast<long long>(f) * s.individuals * s.populations > 1000000) return "at most 1000000 specimens a dataset";
    // Written as a negated range so that NaN, for which every comparison is false, is refused too.
    // Both ends are excluded, so neither G nor E is ever zero in the simulation.
    if (!(s.h2 > 0.0 && s.h2 < 1.0)) return "--h2 must lie between 0 and 1";
    // Zero is allowed and means no divergence among populations (D = 0); 1 would divide by zero
    // when D is derived.
    if (!(s.qst >= 0.0 && s.qst < 1.0)) return "--qst must lie from 0 to below 1";
    if (!(s.fst >= 0.0 && s.fst < 1.0)) return "--fst must lie from 0 to below 1";
    if (s.shapeAxes < 1 || s.shapeAxes > 100) return "--shape-axes must be 1 to 100";
    if (s.replicates < 1 || s.replicates > 1000000) return "--replicates must be 1 to 1000000";
    if (s.resamples < 1 || s.resamples > 100000) return "--resamples must be 1 to 100000";
    if (s.simulations < 1 || s.simulations > 100000) return "--simulations must be 1 to 100000";
    if (chunk.count < 1 || chunk.index < 1 || chunk.index > chunk.count) return "--chunk must be i/n with 1 <= i <= n";
    return {};
}

std::optional<std::vector<std::string>> powerStudy(const PowerSettings& s, const PowerChunk& chunk, unsigned threads,
                                                   const std::function<bool(std::size_t, std::size_t)>& tick) {
    const long total = static_cast<long>(s.families.size()) * s.replicates;
    // Each chunk ends where the next begins, so the chunks cover every replicate once. With 300
    // replicates and 7 chunks, the first runs 0 to 41 and the second 42 to 84. With more chunks
    // than replicates some are empty, yet the merge still wants their outputs.
    const long first = total * (chunk.index - 1) / chunk.count, last = total * chunk.index / chunk.count;
    // Sized before the run so that each replicate writes only its own slot; the threads need no
    // lock, and the rows come out in replicate order whatever order they finish in.
    std::vector<std::vector<Result>> results(static_cast<std::size_t>(last - first));
    ReplicateOptions options;
    options.threads = threads;
    // The total reported is that of this chunk, not of the whole study.
    if (tick) options.tick = [&](std::size_t done) { return tick(done, results.size()); };
    const bool complete =
        forEachReplicate(results.size(), [&](std::size_t i) { results[i] = replicate(s, first + static_cast<long>(i)); }, options);
    if (!complete) return std::nullopt;
    std::vector<std::string> lines = settingsLines(s);
    // Stands before the row header, where the merge looks for it and takes it out again; an
    // unsplit run has no such line.
    if (chunk.count > 1) lines.push_back("chunk," + std::to_string(chunk.index) + "," + std::to_string(chunk.count));
    lines.push_back(kRowHeader);
    std::vector<Result> all;
    for (const std::vector<Result>& rs : results)
        for (const Result& r : rs) {
            lines.push_back(rowText(r));
            all.push_back(r);
        }
    // A chunk holds only part of the rows, so its summary is left to the merge.
    if (chunk.count == 1)
        for (const std::string& line : summaryLines(s, all)) lines.push_back(line);
    return lines;
}

std::optional<std::vector<std::string>> mergePowerChunks(const std::vector<std::pair<std::string, std::vector<std::string>>>& chunks,
                                                         std::string& problem) {
    problem.clear();
    if (chunks.empty()) {
        problem = "no chunks to merge";
        return std::nullopt;
    }
    std::vector<std::string> settings;
    int count = 0;
    std::vector<bool> seen;
    std::vector<Result> all;
    for (const auto& [name, lines] : chunks) {
        const auto header = std::find(lines.begin(), lines.end(), kRowHeader);
        // The test for no lines comes first because front() needs at least one.
        if (lines.empty() || lines.front() != kTitle || header == lines.end()) {
            problem = name + ": not the output of a power study";
            return std::nullopt;
        }
        std::vector<std::string> mine;
        int index = 0, n = 0;
        // Parts the lines above the row header into the chunk's own numbers and the settings
        // shared by the study.
        for (auto it = lines.begin(); it != header; ++it) {
            if (it->rfind("chunk,", 0) == 0) {
                const std::vector<std::string> f = split(*it);
                try {
                    index = std::stoi(f.at(1));
                    n = std::stoi(f.at(2));
                } catch (const std::exception&) {
                    // An unreadable chunk line is treated like an absent one and refused just
                    // below.
                    index = n = 0;
                }
            } else {
                mine.push_back(*it);
            }
        }
        if (n < 2 || index < 1 || index > n) {
            problem = name + ": not a chunk of a power study (it has no line \"chunk,i,n\"; a whole study needs no merge)";
            return std::nullopt;
        }
        // The first chunk sets what the others must match. Its settings hold at least the title,
        // so this branch is taken only once.
        if (settings.empty()) {
            settings = mine;
            count = n;
            seen.assign(static_cast<std::size_t>(n), false);
        } else if (mine != settings || n != count) {
            problem = name + ": a chunk of another study (its settings or its number of chunks differ)";
            return std::nullopt;
        }
        if (seen[static_cast<std::size_t>(index - 1)]) {
            problem = name + ": chunk " + std::to_string(index) + " of " + std::to_string(n) + " again";
            return std::nullopt;
        }
        seen[static_cast<std::size_t>(index - 1)] = true;
        // Everything after the header must be a row. An unsplit output, which ends in a summary,
        // has already been refused for lack of a chunk line.
        const std::size_t from = static_cast<std::size_t>(header - lines.begin()) + 1;
        const auto rows = resultsOf(lines, from, lines.size(), problem, name);
        if (!rows) return std::nullopt;
        all.insert(all.end(), rows->begin(), rows->end());
    }
    // Run after all chunks are read, since they may be given in any order.
    for (std::size_t i = 0; i < seen.size(); ++i)
        if (!seen[i]) {
            problem = "chunk " + std::to_string(i + 1) + " of " + std::to_string(count) + " is missing";
            return std::nullopt;
        }
    const auto s = settingsOf(settings, problem);
    if (!s) return std::nullopt;
    // Restores the order of the unsplit run, on which both the text of the rows and the sums of
    // the summary depend. Replicate numbers run on through the designs, so replicate and axis
    // identify a row.
    std::stable_sort(all.begin(), all.end(), [](const Result& a, const Result& b) {
        return a.replicate != b.replicate ? a.replicate < b.replicate : a.axis < b.axis;
    });
    const long total = static_cast<long>(s->families.size()) * s->replicates;
    const std::size_t expected = static_cast<std::size_t>(total) * static_cast<std::size_t>(s->shapeAxes);
    // Catches a chunk cut short: 3 designs of 100 replicates with 2 axes must give 600 rows.
    if (all.size() != expected) {
        problem = "the chunks hold " + std::to_string(all.size()) + " rows where the study has " + std::to_string(expected);
        return std::nullopt;
    }
    // These settings have no chunk line, so the result starts just as an unsplit output does.
    std::vector<std::string> out = settings;
    out.push_back(kRowHeader);
    for (const Result& r : all) out.push_back(rowText(r));
    for (const std::string& line : summaryLines(*s, all)) out.push_back(line);
    return out;
}

// Reads the table back from the lines of a whole or merged output. The table must be the last
// thing there, since every line after its header, even an empty one, is taken as a row. problem is
// written only on failure.
std::optional<std::vector<PowerRow>> powerSummary(const std::vector<std::string>& lines, std::string& problem) {
    const auto at = std::find(lines.begin(), lines.end(), kSummaryHeader);
    if (at == lines.end()) {
        problem = "no summary: the output of a chunk, or not a power study";
        return std::nullopt;
    }
    std::vector<PowerRow> rows;
    for (auto it = at + 1; it != lines.end(); ++it) {
        const std::vector<std::string> f = split(*it);
        try {
            if (f.size() != 10) throw std::invalid_argument("fields");
            PowerRow r;
            r.families = std::stoi(f[0]);
            r.replicates = std::stoi(f[1]);
            double* values[] = {&r.h2Mean, &r.h2Bias, &r.h2Coverage, &r.h2Power, &r.qstMean, &r.qstBias, &r.qstCoverage, &r.qstFstPower};
            // An NA becomes 0 here, as the row has no way to mark a missing value; only the text
            // tells the two apart.
            for (std::size_t k = 0; k < 8; ++k) *values[k] = number(f[k + 2]).value_or(0.0);
            rows.push_back(r);
        } catch (const std::exception&) {
            problem = "line " + std::to_string(it - lines.begin() + 1) + ": not a row of the summary";
            return std::nullopt;
        }
    }
    return rows;
}

}  // namespace kervano::mv
