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

std::optional<std::string> removeEarlierMissingTable(const std::string& output) {
    const std::string path = missingPath(output);
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return std::nullopt;
    if (fs::remove(path, ec)) return std::nullopt;
    return escapedText(path) + ": the table of missing landmarks of an earlier import could not be removed (" +
           ec.message() + "); remove it, it does not describe " + escapedText(output);
}

std::optional<MissingRecord> readMissingRecord(const std::string& pointsPath, const T_MetaPopulation& dataset) {
    if (pointsPath == "-") return std::nullopt;
    const std::string path = missingPath(pointsPath);
    std::error_code ec;
    if (!fs::exists(path, ec)) return std::nullopt;
    const std::string name = escapedText(path), points = escapedText(pointsPath);
    std::ifstream in(path, std::ios::binary);
    if (!fs::is_regular_file(path, ec) || !in)
        throw ExchangeError(name + ": cannot be read; check that it is a file you may read");
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) throw ExchangeError(name + ": cannot be read; check the file");

    // The individuals of the dataset by their key "P.F.I".
    std::map<std::string, const T_Individual2*> individuals;
    for (const T_Population& p : dataset.Population)
        for (const T_Family& f : p.Family)
            for (const T_Individual2& i : f.Individual) individuals.emplace(i.Key.substr(i.Key.find('.') + 1), &i);

    const std::string otherFile = "; the table describes another points file than " + points +
                                  ": import again, or remove the table";
    MissingRecord record;
    record.path = path;
    std::map<missing::Method, std::pair<std::size_t, std::set<std::string>>> tally;
    std::set<std::pair<std::string, long>> seen;
    bool header = false;
    for (const Line& line : splitLines(bytes)) {
        if (isBlankText(line.text)) continue;
        const auto where = [&] { return at(path, line.number); };
        if (!header) {
            if (trim(line.text) != kMissingHeader)
                throw ExchangeError(where() + "the first line is not '" + kMissingHeader +
                                    "'; this is no table of missing landmarks: rename or remove it");
            header = true;
            continue;
        }
        const auto fields = commaFields(line.text);
        const auto key = fields.size() == 5 ? keyOfId(fields[0]) : std::nullopt;
        const Count landmark = fields.size() == 5 ? parseCount(fields[1]) : Count{};
        const auto method = fields.size() == 5 ? missing::parseMethod(fields[2]) : std::nullopt;
        const bool left = method == missing::Method::Drop;
        const Number x = fields.size() == 5 ? parseNumber(fields[3]) : Number{};
        const Number y = fields.size() == 5 ? parseNumber(fields[4]) : Number{};
        const bool coordinates = left ? fields[3] == "NA" && fields[4] == "NA" : x.status == Number::Ok && y.status == Number::Ok;
        if (!key || !landmark.ok || landmark.tooLarge || landmark.value < 1 || !method || !coordinates)
            throw ExchangeError(where() + inQuotes(line.text) +
                                " is not a row 'key,landmark,method,x,y' (x and y NA for a specimen left out); correct "
                                "it or remove the table");
        const std::string keyName = keyText(*key);
        if (!seen.insert({keyName, landmark.value}).second)
            throw ExchangeError(where() + "landmark " + std::to_string(landmark.value) + " of " + keyName +
                                " again; keep one row for it");
        const auto found = individuals.find(keyName);
        if (left) {
            if (found != individuals.end())
                throw ExchangeError(where() + keyName + " was left out for its missing landmarks, but " + points +
                                    " holds it" + otherFile);
        } else {
            if (found == individuals.end())
                throw ExchangeError(where() + "individual " + keyName + " is not in " + points + otherFile);
            const auto& pts = found->second->Points;
            if (static_cast<std::size_t>(landmark.value) > pts.size())
                throw ExchangeError(where() + "individual " + keyName + " has " + std::to_string(pts.size()) +
                                    " landmarks in " + points + ", not " + std::to_string(landmark.value) + otherFile);
            const T_Point2& p = pts[static_cast<std::size_t>(landmark.value - 1)];
            if (!sameCoordinate(p.x, x.value) || !sameCoordinate(p.y, y.value))
                throw ExchangeError(where() + "landmark " + std::to_string(landmark.value) + " of " + keyName + " is (" +
                                    shortestText(x.value) + ", " + shortestText(y.value) + ") here but (" +
                                    shortestText(p.x) + ", " + shortestText(p.y) + ") in " + points + otherFile);
            record.estimated.emplace_back(found->second->Key, static_cast<std::size_t>(landmark.value - 1));
        }
        auto& [landmarks, specimens] = tally[*method];
        ++landmarks;
        specimens.insert(keyName);
    }
    if (!header) throw ExchangeError(name + ": is empty; this is no table of missing landmarks: remove it");
    for (const auto& [method, counts] : tally) record.summary.add(method, counts.first, counts.second.size());
    return record;
}

}  // namespace kervano::exchange
