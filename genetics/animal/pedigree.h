#pragma once
// A pedigree as the animal model reads it: a CSV whose first line names the columns id, sire and
// dam (in any order, case ignored, other columns ignored), one row per animal. A parent of 0, NA
// or nothing is unknown; a parent without a row of its own is a founder; parents need not have
// values nor come before their offspring. Refused, with the line: an id twice, an animal with
// one id as sire and as dam, an animal that is its own ancestor, a row whose fields do not match
// the header, a line longer than 4 kB, more than kMostPedigreeAnimals animals, or a file larger
// than 256 MB.
//
// Specimen ids: a CSV whose first line names the columns key and id, mapping each pedigree id to
// the key of a specimen. A key is written with its dataset prefix (0.1.2.3) or without it
// (1.2.3); each key and each id at most once.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kervano {

inline constexpr long kMostPedigreeAnimals = 4000000;

struct Pedigree {
    std::string file;  // as messages name it
    // Every animal: the rows in file order, then the parents without a row of their own, in
    // order of first mention.
    std::vector<std::string> ids;
    std::vector<int> sire, dam;   // indices into ids; -1 unknown
    std::vector<long> line;       // of the animal's row; 0 for a parent without one
    int rows = 0;                 // animals with a row of their own
    std::vector<int> order;       // every animal once, after both its parents
    std::vector<int> generation;  // 0 without known parents, else 1 + the later of its parents'
    int animals() const { return static_cast<int>(ids.size()); }
};

// The pedigree in path (a file, a pipe, a FIFO, or standard input for "-", read once), or
// nothing with why:
// "ped.csv, line 7: animal 12 is listed twice (first on line 3)".
std::optional<Pedigree> readPedigree(const std::string& path, std::string& why);
// The same from text, messages naming file.
std::optional<Pedigree> pedigreeFromText(std::string_view text, const std::string& file, std::string& why);

struct SpecimenIds {
    std::string file;
    struct Entry {
        std::string key;  // canonical: "P.F.I", or "D.P.F.I" when written with its dataset
        std::string id;
        long line = 0;
    };
    std::vector<Entry> entries;
};

std::optional<SpecimenIds> readSpecimenIds(const std::string& path, std::string& why);
std::optional<SpecimenIds> specimenIdsFromText(std::string_view text, const std::string& file, std::string& why);

// A specimen key in its canonical form (parts in plain decimal, 16-bit), with or without its
// dataset part: "0.1.2.3" or "1.2.3"; nothing for text that is no key.
std::optional<std::string> canonicalKey(std::string_view text);

}  // namespace kervano
