// OUT.missing.csv, the table of what became of the missing landmarks of the points file OUT:
// found beside OUT when it is opened, and believed only when it describes what OUT holds.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "grouping.h"
#include "missing_landmarks.h"
#include "output_files.h"

namespace kervano::exchange {
namespace {

namespace fs = std::filesystem;

// The same coordinate, allowing for a program that saved either file with fewer digits.
bool sameCoordinate(double a, double b) { return std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(a)); }

// Knows no quoting: each comma separates. There is at least one field, and a trailing comma adds
// an empty one, so "a,b," has three and fails the column count in readRecord.
std::vector<std::string_view> commaFields(std::string_view text) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (std::size_t comma; (comma = text.find(',', start)) != std::string_view::npos; start = comma + 1)
        fields.push_back(trim(text.substr(start, comma - start)));
    fields.push_back(trim(text.substr(start)));
    return fields;
}

}  // namespace

std::string missingPath(const std::string& pointsPath) { return besides(pointsPath, ".missing.csv"); }

// The error_code forms report a failure in ec instead of throwing, so a table that cannot be
// removed ends in a note and not in a failed import. A table left behind would be taken by
// readRecord for that of the new points file.
std::optional<std::string> removeEarlierMissingTable(const std::string& output) {
    const std::string path = missingPath(output);
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return std::nullopt;
    if (fs::remove(path, ec)) return std::nullopt;
    return escapedText(path) + ": the table of missing landmarks of an earlier import could not be removed (" +
           ec.message() + "); remove it, it does not describe " + escapedText(output);
}

namespace {

// An individual of the points file as the table is checked against it: its key in the data
// library ("0.P.F.I") and its landmarks.
struct Held {
    const std::string* key = nullptr;
    std::size_t landmarks = 0;
    // Exactly one of plane and space is set, and coordinate chooses by plane. These pointers and
    // key lead into the dataset, which must outlive the Held.
    const T_Individual2* plane = nullptr;
    const LandmarkIndividual* space = nullptr;
    // landmark counts from 0 and is not checked here; readRecord compares it with landmarks first.
    double coordinate(std::size_t landmark, int c) const {
        if (plane) return c == 0 ? plane->Points[landmark].x : plane->Points[landmark].y;
        return (*space).Points(static_cast<int>(landmark), c);
    }
};
// The individuals by their key "P.F.I".
using Individuals = std::map<std::string, Held>;

std::string withoutDataset(const std::string& key) { return key.substr(key.find('.') + 1); }

Individuals individualsOf(const T_MetaPopulation& dataset) {
    Individuals out;
    for (const T_Population& p : dataset.Population)
        for (const T_Family& f : p.Family)
            for (const T_Individual2& i : f.Individual) out.emplace(withoutDataset(i.Key), Held{&i.Key, i.Points.size(), &i, nullptr});
    return out;
}

Individuals individualsOf(const LandmarkDataset& dataset) {
    Individuals out;
    for (const LandmarkPopulation& p : dataset.Population)
        for (const LandmarkFamily& f : p.Family)
            for (const LandmarkIndividual& i : f.Individual)
                out.emplace(withoutDataset(i.Key), Held{&i.Key, static_cast<std::size_t>(i.Points.rows()), nullptr, &i});
    return out;
}

// "(1, 2)" or "(1, 2, 3)".
std::string pointText(const std::vector<double>& p) {
    std::string text = "(";
    for (std::size_t c = 0; c < p.size(); ++c) text += (c ? ", " : "") + shortestText(p[c]);
    return text + ")";
}

// Reads the table beside the points file and checks each row against the individuals. No table
// gives nothing; a table that is malformed or disagrees with the points file throws, so a returned
// record has passed every check.
std::optional<MissingRecord> readRecord(const std::string& pointsPath, const Individuals& individuals, int dimension) {
    // "-" names no file, so no table can lie beside it.
    if (pointsPath == "-") return std::nullopt;
    const std::string path = missingPath(pointsPath);
    std::error_code ec;
    if (!fs::exists(path, ec)) return std::nullopt;
    const std::string name = escapedText(path), points = escapedText(pointsPath);
    std::ifstream in(path, std::ios::binary);
    // Something of that name exists, so a folder or an unreadable file is refused, not treated as
    // if there were no table.
    if (!fs::is_regular_file(path, ec) || !in)
        throw ExchangeError(name + ": cannot be read; check that it is a file you may read");
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) throw ExchangeError(name + ": cannot be read; check the file");

    const std::string otherFile = "; the table describes another points file than " + points +
                                  ": import again, or remove the table";
    // The header of the other dimension is kept as well, to tell a table for the wrong kind of
    // points file from a file that is no such table at all.
    const std::string header = missingHeader(dimension), otherHeader = missingHeader(dimension == 3 ? 2 : 3);
    const std::size_t columns = 3 + static_cast<std::size_t>(dimension);
    const char* const rowForm = dimension == 3 ? "'key,landmark,method,x,y,z' (x, y and z NA for a specimen left out)"
                                               : "'key,landmark,method,x,y' (x and y NA for a specimen left out)";
    MissingRecord record;
    record.path = path;
    // For each method, the number of rows and the distinct individuals they belong to.
    std::map<missing::Method, std::pair<std::size_t, std::set<std::string>>> tally;
    // The method is not part of the entry, so a second row for the same landmark is refused even
    // when it names another method.
    std::set<std::pair<std::string, long>> seen;
    bool headerRead = false;
    for (const Line& line : splitLines(bytes)) {
        if (isBlankText(line.text)) continue;
        const auto where = [&] { return at(path, line.number); };
        if (!headerRead) {
            if (trim(line.text) == otherHeader)
                throw ExchangeError(where() + "the table lists " + (dimension == 3 ? "2-D" : "3-D") + " landmarks, but " +
                                    points + " holds " + (dimension == 3 ? "3-D" : "2-D") + " ones" + otherFile);
            if (trim(line.text) != header)
                throw ExchangeError(where() + "the first line is not '" + header +
                                    "'; this is no table of missing landmarks: rename or remove it");
            headerRead = true;
            continue;
        }
        const auto fields = commaFields(line.text);
        // Guards each access to fields below. A row with the wrong number of columns leaves key
        // and method empty and is refused with the other malformed rows.
        const bool shaped = fields.size() == columns;
        const auto key = shaped ? keyOfId(fields[0]) : std::nullopt;
        const Count landmark = shaped ? parseCount(fields[1]) : Count{};
        const auto method = shaped ? missing::parseMethod(fields[2]) : std::nullopt;
        const bool left = method == missing::Method::Drop;
        std::vector<double> estimate;
        bool coordinates = shaped;
        for (std::size_t c = 3; shaped && c < columns; ++c) {
            const Number v = parseNumber(fields[c]);
            // A row of a specimen left out must say exactly NA in every coordinate column, and any
            // other row must have a number in each.
            coordinates = coordinates && (left ? fields[c] == "NA" : v.status == Number::Ok);
            estimate.push_back(v.value);
        }
        // Past this check key has a value and the landmark number is at least 1, which the lines
        // below rely on when they dereference the one and subtract 1 from the other.
        if (!key || !landmark.ok || landmark.tooLarge || landmark.value < 1 || !method || !coordinates)
            throw ExchangeError(where() + inQuotes(line.text) + " is not a row " + rowForm + "; correct it or remove the table");
        const missing::Method chosen = method.value_or(missing::Method::Drop);
        // The key is written anew from its numbers, for the lookup among the individuals and for
        // finding repeated rows.
        const std::string keyName = keyText(*key);
        if (!seen.insert({keyName, landmark.value}).second)
            throw ExchangeError(where() + "landmark " + std::to_string(landmark.value) + " of " + keyName +
                                " again; keep one row for it");
        const auto found = individuals.find(keyName);
        // The two kinds of row are checked in opposite ways: a specimen left out must not be in
        // the points file, an estimated one must be.
        if (left) {
            if (found != individuals.end())
                throw ExchangeError(where() + keyName + " was left out for its missing landmarks, but " + points +
                                    " holds it" + otherFile);
        } else {
            if (found == individuals.end())
                throw ExchangeError(where() + "individual " + keyName + " is not in " + points + otherFile);
            const Held& held = found->second;
            // Must come before the coordinates are read: with 12 landmarks, row number 12 is the
            // last allowed and becomes index 11 below.
            if (static_cast<std::size_t>(landmark.value) > held.landmarks)
                throw ExchangeError(where() + "individual " + keyName + " has " + std::to_string(held.landmarks) +
                                    " landmarks in " + points + ", not " + std::to_string(landmark.value) + otherFile);
            const std::size_t l = static_cast<std::size_t>(landmark.value - 1);
            std::vector<double> there;
            bool same = true;
            for (int c = 0; c < dimension; ++c) {
                there.push_back(held.coordinate(l, c));
                // The tolerance grows with the coordinate in the points file: at 250 it is 2.5e-7,
                // so 250.0000002 still agrees; below 1 it stays at 1e-9.
                same = same && sameCoordinate(there.back(), estimate[static_cast<std::size_t>(c)]);
            }
            if (!same)
                throw ExchangeError(where() + "landmark " + std::to_string(landmark.value) + " of " + keyName + " is " +
                                    pointText(estimate) + " here but " + pointText(there) + " in " + points + otherFile);
            // Records the dataset's own key, with its leading part, and the landmark from 0, not
            // the forms written in the table.
            record.estimated.emplace_back(*held.key, l);
        }
        // The first row of a method creates its entry with a count of 0.
        auto& [landmarks, specimens] = tally[chosen];
        ++landmarks;
        specimens.insert(keyName);
    }
    if (!headerRead) throw ExchangeError(name + ": is empty; this is no table of missing landmarks: remove it");
    // Goes through the methods in the map's order, whatever the order of the rows. Three rows of
    // two individuals add 3 landmarks and 2 specimens; a table with only its header adds nothing.
    for (const auto& [method, counts] : tally) record.summary.add(method, counts.first, counts.second.size());
    return record;
}

}  // namespace

std::optional<MissingRecord> readMissingRecord(const std::string& pointsPath, const T_MetaPopulation& dataset) {
    return readRecord(pointsPath, individualsOf(dataset), 2);
}

std::optional<MissingRecord> readMissingRecord(const std::string& pointsPath, const LandmarkDataset& dataset) {
    // Any dimension other than 2 is read as 3.
    return readRecord(pointsPath, individualsOf(dataset), dataset.Dimension == 2 ? 2 : 3);
}

}  // namespace kervano::exchange
