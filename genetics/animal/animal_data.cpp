// Records, animals and fixed effects: the specimens found in the pedigree by key or by id, the
// specimens it lacks added as animals of unknown parents, the design of the fixed effects kept
// of full rank.
#include "animal_data.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "csv_rows.h"
#include "platform/platform.h"

namespace kervano::am {

namespace {

// Points into the dataset given to animalData, so a Record is of use only while that dataset
// lives; population is an index into its PhenoPop.
struct Record {
    int population = 0;
    const T_PhenoIndiv2* individual = nullptr;
};

// "1.2.3" of the key "0.1.2.3" when its dataset part is datasetKey (or it has none).
std::optional<std::string> shortKey(const std::string& text, const std::string& datasetKey) {
    const std::optional<std::string> key = canonicalKey(text);
    if (!key) return std::nullopt;
    const std::size_t dots = static_cast<std::size_t>(std::count(key->begin(), key->end(), '.'));
    if (dots == 2) return key;
    const std::size_t first = key->find('.');
    if (key->substr(0, first) != datasetKey) return std::nullopt;
    return key->substr(first + 1);
}

// The dataset's key as the first part of a canonical key: "0" of "0" (or of "00").
std::string datasetPart(const std::string& key) {
    const std::optional<std::string> k = canonicalKey(key + ".1.1.1");
    return k ? k->substr(0, k->find('.')) : key;
}

// The first individual found, in whatever population or family, sets the number of values. 0
// stands both for a dataset without individuals and for a first individual without values.
int valuesOfFirst(const T_MetaPhenoPop& dataset) {
    for (const T_PhenoPop& pop : dataset.PhenoPop)
        for (const T_PhenoFam& fam : pop.PhenoFam)
            if (!fam.PhenoIndiv.empty()) return static_cast<int>(fam.PhenoIndiv.front().Phenotypes.size());
    return 0;
}

// Columns of X in order, each kept when it is not a combination of those kept before it (by
// Gram-Schmidt, twice, on the columns scaled to unit length).
std::vector<int> independentColumns(const Eigen::MatrixXd& X) {
    std::vector<int> kept;
    Eigen::MatrixXd basis(X.rows(), 0);
    for (Eigen::Index c = 0; c < X.cols(); ++c) {
        const double norm = X.col(c).norm();
        // A column of zeros, such as a constant covariate after centring, has no direction and is
        // left out; the negated test leaves out a NaN length too.
        if (!(norm > 0.0)) continue;
        Eigen::VectorXd v = X.col(c) / norm;
        // The basis is orthonormal, so this takes away the part of v that the kept columns
        // explain. The second pass removes what rounding leaves after the first when v is nearly a
        // combination of them.
        for (int pass = 0; pass < 2; ++pass) v -= basis * (basis.transpose() * v);
        const double left = v.norm();
        // v started at unit length, so the threshold is relative and does not depend on the units
        // of the column. A copy of an earlier column leaves only rounding, about 1e-16, and is
        // dropped.
        if (left < 1e-8) continue;
        basis.conservativeResize(Eigen::NoChange, basis.cols() + 1);
        basis.col(basis.cols() - 1) = v / left;
        kept.push_back(static_cast<int>(c));
    }
    return kept;
}

}  // namespace

bool animalData(const T_MetaPhenoPop& dataset, const Pedigree& pedigree, const AnimalOptions& options,
                AnimalResults& results, AnimalData& data, Eigen::MatrixXd& Y, std::string& why) {
    results.dataset = dataset.File.empty() ? dataset.Key : dataset.File;
    results.shapeScores = dataset.Tipo == kScoreDatasetType;
    results.pedigreeFile = pedigree.file;
    if (options.ids) results.idsFile = options.ids->file;
    const int positions = results.values = valuesOfFirst(dataset);
    if (positions == 0) {
        why = "The dataset has no values to analyse";
        return false;
    }
    // Values are numbered from 1 in the options. Each covariate is looked for among those before
    // position k only, so that it does not find itself.
    for (std::size_t k = 0; k < options.covariates.size(); ++k) {
        const int c = options.covariates[k];
        if (c < 1 || c > positions) {
            why = "Covariate " + decimalText(c) + " is not a value of the dataset (1 to " + decimalText(positions) + ")";
            return false;
        }
        if (std::find(options.covariates.begin(), options.covariates.begin() + static_cast<std::ptrdiff_t>(k), c) !=
            options.covariates.begin() + static_cast<std::ptrdiff_t>(k)) {
            why = "Covariate " + decimalText(c) + " is asked for twice";
            return false;
        }
    }
    // No columns asked for means every value that is not a covariate: with 4 values and covariate
    // 2, the scores are 1, 3 and 4.
    std::vector<int> asked = options.columns;
    if (asked.empty())
        for (int c = 1; c <= positions; ++c)
            if (std::find(options.covariates.begin(), options.covariates.end(), c) == options.covariates.end()) asked.push_back(c);
    for (std::size_t k = 0; k < asked.size(); ++k) {
        const int c = asked[k];
        if (std::find(asked.begin(), asked.begin() + static_cast<std::ptrdiff_t>(k), c) != asked.begin() + static_cast<std::ptrdiff_t>(k)) {
            why = "Value " + decimalText(c) + " is asked for twice";
            return false;
        }
        if (c < 1 || c > positions) {
            why = "Value " + decimalText(c) + " is not a value of the dataset (1 to " + decimalText(positions) + ")";
            return false;
        }
        if (std::find(options.covariates.begin(), options.covariates.end(), c) != options.covariates.end()) {
            why = "Value " + decimalText(c) + " is asked for as a score and as a covariate";
            return false;
        }
    }
    if (asked.empty()) {
        why = "The dataset has no values to analyse besides the covariates";
        return false;
    }

    // The records, in dataset order, each with every value it needs.
    std::vector<Record> records;
    // The highest value number in use is what each individual must reach, not the full count: with
    // scores 1 and 3 and covariate 2, an individual with 3 values passes even if the first one has
    // 5.
    int needed = 0;
    for (int c : asked) needed = std::max(needed, c);
    for (int c : options.covariates) needed = std::max(needed, c);
    for (std::size_t p = 0; p < dataset.PhenoPop.size(); ++p)
        for (const T_PhenoFam& fam : dataset.PhenoPop[p].PhenoFam)
            for (const T_PhenoIndiv2& ind : fam.PhenoIndiv) {
                if (static_cast<int>(ind.Phenotypes.size()) < needed) {
                    why = "Individual " + ind.Key + " has " + decimalText(static_cast<long long>(ind.Phenotypes.size())) +
                          " values: value " + decimalText(needed) + " cannot be analysed";
                    return false;
                }
                records.push_back({static_cast<int>(p), &ind});
            }
    const int n = static_cast<int>(records.size());
    // Column numbers start at 1, hence the subtraction. There is no range check here: the tests
    // above on the columns and on the length of each individual's values keep the index within
    // bounds.
    const auto value = [&](int record, int column) {
        return records[static_cast<std::size_t>(record)].individual->Phenotypes[static_cast<std::size_t>(column - 1)].Value;
    };
    // A score equal in all records has no variance to divide and goes to results.constant instead
    // of the fit. Record 0 exists, because a positive number of values was read from some
    // individual. The lists are appended to, so results must come in empty.
    for (int c : asked) {
        bool varies = false;
        for (int i = 1; i < n && !varies; ++i) varies = value(i, c) != value(0, c);
        (varies ? results.columns : results.constant).push_back(c);
    }
    if (results.columns.empty()) {
        why = "None of the values analysed varies";
        return false;
    }
    results.covariates = options.covariates;
    results.records = n;

    // Records to animals.
    const std::string datasetKey = datasetPart(dataset.Key);
    std::unordered_map<std::string, int> recordOfKey;
    // When two records share a short key, emplace keeps the first. A record whose key has no short
    // form is not entered and will be given an animal of its own below.
    for (int i = 0; i < n; ++i)
        if (const auto key = shortKey(records[static_cast<std::size_t>(i)].individual->Key, datasetKey)) recordOfKey.emplace(*key, i);
    const int rows = pedigree.animals();
    // animalOf holds -1 for a record not yet joined to an animal; namedOn holds the line of the
    // ids file that named the record, 0 for none yet.
    std::vector<int> animalOf(static_cast<std::size_t>(n), -1);
    std::vector<long> namedOn(static_cast<std::size_t>(n), 0);
    if (options.ids) {
        std::unordered_map<std::string, int> recordOfId;
        for (const SpecimenIds::Entry& e : options.ids->entries) {
            const auto key = shortKey(e.key, datasetKey);
            // An entry whose key cannot be read, or whose specimen is not in this dataset, is only
            // counted, so one ids file can cover more specimens than the dataset has.
            const auto found = key ? recordOfKey.find(*key) : recordOfKey.end();
            if (found == recordOfKey.end()) {
                ++results.idsUnmatched;
                continue;
            }
            const int i = found->second;
            if (namedOn[i] != 0) {
                why = escapedText(options.ids->file) + ", line " + decimalText(e.line) + ": the specimen " +
                      records[static_cast<std::size_t>(i)].individual->Key + " is named again (first on line " +
                      decimalText(namedOn[i]) + ")";
                return false;
            }
            namedOn[i] = e.line;
            recordOfId.emplace(e.id, i);
        }
        // With an ids file, pedigree ids are compared as plain text with the ids it lists; they
        // need not look like keys.
        for (int a = 0; a < rows; ++a)
            if (const auto found = recordOfId.find(pedigree.ids[a]); found != recordOfId.end()) animalOf[found->second] = a;
    } else {
        for (int a = 0; a < rows; ++a) {
            const auto key = shortKey(pedigree.ids[a], datasetKey);
            if (!key) continue;
            const auto found = recordOfKey.find(*key);
            if (found == recordOfKey.end()) continue;
            const int i = found->second;
            if (animalOf[i] >= 0) {
                const int before = animalOf[i];
                const auto where = [&](int animal) {
                    return pedigree.line[animal] > 0 ? "line " + decimalText(pedigree.line[animal]) : std::string("a parent");
                };
                why = escapedText(pedigree.file) + ", " + where(a) + ": " + shown(pedigree.ids[a]) + " is the specimen " +
                      records[static_cast<std::size_t>(i)].individual->Key + " again (" + where(before) + " names it " +
                      shown(pedigree.ids[before]) + ")";
                return false;
            }
            animalOf[i] = a;
        }
    }
    // The genealogy starts as a copy of the pedigree, so animals keep their pedigree indices and
    // those added below come after them.
    data.genealogy.sire = pedigree.sire;
    data.genealogy.dam = pedigree.dam;
    data.genealogy.order = pedigree.order;
    int joined = 0;
    for (int i = 0; i < n; ++i) {
        if (animalOf[i] >= 0) {
            ++joined;
            continue;
        }
        // The new index is the count before the parents are appended: with 10 animals in the
        // pedigree, the first specimen it lacks becomes animal 10 and the next 11. Having neither
        // parents nor offspring, it can stand last in the order.
        animalOf[i] = data.genealogy.animals();
        data.genealogy.order.push_back(animalOf[i]);
        data.genealogy.sire.push_back(-1);
        data.genealogy.dam.push_back(-1);
        ++results.outsidePedigree;
    }
    // With every record on an added animal, all would be unrelated and the relationship matrix of
    // the records the identity, so genetic and residual variance could not be told apart.
    if (joined == 0) {
        why = "No individual of the dataset is in the pedigree " + escapedText(pedigree.file) +
              (options.ids ? ": no id of " + escapedText(options.ids->file) + " that names one of its specimens is a pedigree id"
                           : ": its ids must be the specimens' keys, such as 1.2.3, or be named by a key,id file");
        return false;
    }
    data.recordAnimal = animalOf;
    // Computed once the missing specimens are in, so that it covers them; the inverse and the
    // inbreeding figures below are both taken from it.
    data.relationship = relationship(data.genealogy);
    data.ainv = inverseRelationship(data.genealogy, data.relationship);

    PedigreeSummary& s = results.pedigree;
    const int q = data.genealogy.animals();
    s.animals = q;
    int longest = 0;
    for (int a = 0; a < q; ++a) {
        // 0, 1 or 2 known parents. The added specimens count as founders here and enter the mean
        // inbreeding with F = 0.
        const int known = (data.genealogy.sire[a] >= 0) + (data.genealogy.dam[a] >= 0);
        s.founders += known == 0;
        s.oneParent += known == 1;
        const double F = data.relationship.inbreeding[a];
        if (F > 1e-12) ++s.inbred;
        s.meanF += F;
        s.maxF = std::max(s.maxF, F);
        // pedigree.generation covers only the animals of the pedigree, hence the test against rows
        // before reading it.
        if (a < rows) longest = std::max(longest, pedigree.generation[a]);
    }
    s.meanF /= q;
    // Generations are numbered from 0, so a highest number of 2 makes 3 generations.
    s.generations = longest + 1;

    // Fixed effects: the mean, the populations after the first that have records, the
    // covariates centred and scaled (which changes the criterion by a known amount only).
    std::vector<int> populationColumn(dataset.PhenoPop.size(), -1);
    // Names run parallel to the columns of X: mean, populations, covariates of the dataset,
    // covariates of the table. Their count sets the width of X, so a new effect needs its name and
    // its column in the same place.
    std::vector<std::string> names{"mean"};
    int populations = 0;
    for (const Record& r : records) {
        // Populations are numbered as their first record is met, and from 1 on the number is also
        // the column of X, column 0 being the mean. If the second of three populations is empty,
        // the numbers are 0, -1 and 1, and the third has its indicator in column 1.
        int& column = populationColumn[static_cast<std::size_t>(r.population)];
        if (column >= 0) continue;
        column = populations++;
        // The first population is the reference level; the others get an indicator each.
        if (column > 0) names.push_back("population " + dataset.PhenoPop[static_cast<std::size_t>(r.population)].Key);
    }
    results.populations = populations;
    for (int c : options.covariates) names.push_back("covariate " + animalValueLabel(results, c));
    const mv::CovariateColumns& table = options.tableCovariates;
    const std::size_t tableColumns = table.names.size();
    // The table is stored individual by individual, in record order. An empty table passes, since
    // both sides are then 0.
    if (table.values.size() != static_cast<std::size_t>(n) * tableColumns) {
        why = "The covariates of the table are not given for every individual of the dataset";
        return false;
    }
    for (const std::string& name : table.names) names.push_back("covariate " + name);
    const int populationColumns = populations - 1;
    Eigen::MatrixXd X = Eigen::MatrixXd::Zero(n, static_cast<Eigen::Index>(names.size()));
    std::vector<double> logScale(names.size(), 0.0);
    for (int i = 0; i < n; ++i) {
        X(i, 0) = 1.0;
        const int pc = populationColumn[static_cast<std::size_t>(records[static_cast<std::size_t>(i)].population)];
        if (pc > 0) X(i, pc) = 1.0;
    }
    // Covariate k (the dataset's values, then the table's) as column col, centred and scaled.
    const auto covariateColumn = [&](Eigen::Index col, std::size_t k) {
        // With 2 covariates from the dataset and 3 in the table, k = 3 is the table's second
        // column, read at i * 3 + 3 - 2.
        const auto x = [&](int i) {
            return k < options.covariates.size() ? value(i, options.covariates[k])
                                                 : table.values[static_cast<std::size_t>(i) * tableColumns + k - options.covariates.size()];
        };
        double mean = 0.0;
        for (int i = 0; i < n; ++i) mean += x(i);
        mean /= n;
        double ss = 0.0;
        for (int i = 0; i < n; ++i) ss += (x(i) - mean) * (x(i) - mean);
        const double sd = std::sqrt(ss / n);
        // A constant covariate becomes a column of zeros, which independentColumns drops, so it
        // ends among the aliased effects.
        for (int i = 0; i < n; ++i) X(i, col) = sd > 0.0 ? (x(i) - mean) / sd : 0.0;
        // Dividing a column by sd lowers log|X'X| by 2 log(sd). The REML criterion adds twice the
        // sum of these logs, which puts the likelihood back in the covariates' own units; centring
        // changes nothing there, as the mean is in X.
        logScale[static_cast<std::size_t>(col)] = sd > 0.0 ? std::log(sd) : 0.0;
    };
    for (std::size_t k = 0; k < options.covariates.size() + tableColumns; ++k)
        covariateColumn(1 + populationColumns + static_cast<Eigen::Index>(k), k);
    // Earlier columns win: a covariate that only repeats the population differences is dropped,
    // and the populations stay. Full rank is needed because the fit factorises X'X.
    const std::vector<int> kept = independentColumns(X);
    data.X.resize(n, static_cast<Eigen::Index>(kept.size()));
    std::vector<bool> isKept(names.size(), false);
    for (std::size_t k = 0; k < kept.size(); ++k) {
        data.X.col(static_cast<Eigen::Index>(k)) = X.col(kept[k]);
        // Only kept columns count, since a dropped one is not in the X'X whose scale is corrected.
        // The sum is added to what data already holds, so data must come in fresh.
        data.covariateLogScale += logScale[static_cast<std::size_t>(kept[k])];
        isKept[static_cast<std::size_t>(kept[k])] = true;
        results.fixedEffects.push_back(names[static_cast<std::size_t>(kept[k])]);
    }
    for (std::size_t k = 0; k < names.size(); ++k)
        if (!isKept[k]) results.aliased.push_back(names[k]);
    // The fit works with n minus the number of kept effects as degrees of freedom, and nullFit
    // divides by it, so it must be at least 1.
    if (n <= static_cast<int>(kept.size())) {
        why = "The dataset has " + decimalText(n) + " individuals for " + decimalText(static_cast<long long>(kept.size())) +
              " fixed effects: nothing is left to estimate the variances from";
        return false;
    }
    // Rows follow the records, as in data.X and data.recordAnimal; columns follow results.columns,
    // without the constant scores.
    Y.resize(n, static_cast<Eigen::Index>(results.columns.size()));
    for (int i = 0; i < n; ++i)
        for (std::size_t c = 0; c < results.columns.size(); ++c) Y(i, static_cast<Eigen::Index>(c)) = value(i, results.columns[c]);
    return true;
}

}  // namespace kervano::am
