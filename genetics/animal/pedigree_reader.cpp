// The pedigree CSV: rows to animals, parents resolved once every row is read, then the order in
// which every animal follows its parents (Kahn's), which also finds an animal that is its own
// ancestor.
#include <algorithm>
#include <new>
#include <unordered_map>

#include "csv_rows.h"
#include "pedigree.h"
#include "platform/platform.h"

namespace kervano {

using namespace am;

namespace {

// The comparison is exact: "na" or "00" would be an ordinary id.
bool unknownParent(const std::string& id) { return id.empty() || id == "0" || id == "NA"; }

std::string at(const std::string& file, long line) { return escapedText(file) + ", line " + decimalText(line) + ": "; }

// Every animal after its parents; false with why naming the first row (in file order) of an
// animal on a cycle of parents.
bool orderAnimals(Pedigree& p, std::string& why) {
    // Kahn's algorithm over flat arrays: pending counts the known parents of an animal not yet
    // placed, and the children of i lie in children[childStart[i]] up to children[childStart[i +
    // 1]].
    const int q = p.animals();
    std::vector<int> pending(static_cast<std::size_t>(q), 0), childStart(static_cast<std::size_t>(q) + 1, 0);
    for (int i = 0; i < q; ++i)
        for (int parent : {p.sire[i], p.dam[i]})
            if (parent >= 0) {
                ++pending[i];
                // Counted one slot further on, so that the running sum turns counts into starts:
                // counts 2, 0, 1 give 0, 2, 2, 3.
                ++childStart[static_cast<std::size_t>(parent) + 1];
            }
    for (int i = 0; i < q; ++i) childStart[i + 1] += childStart[i];
    std::vector<int> children(static_cast<std::size_t>(childStart[q])), fill(childStart.begin(), childStart.end() - 1);
    for (int i = 0; i < q; ++i)
        for (int parent : {p.sire[i], p.dam[i]})
            if (parent >= 0) children[fill[parent]++] = i;
    p.order.clear();
    p.order.reserve(static_cast<std::size_t>(q));
    p.generation.assign(static_cast<std::size_t>(q), 0);
    for (int i = 0; i < q; ++i)
        if (pending[i] == 0) p.order.push_back(i);
    // The order serves as its own queue: animals appended in the loop are reached later by the
    // same index. The size must be read afresh each time round.
    for (std::size_t k = 0; k < p.order.size(); ++k) {
        const int i = p.order[k];
        for (int c = childStart[i]; c < childStart[i + 1]; ++c) {
            const int child = children[c];
            // Final once the last parent has been handled, which is also when the child is
            // appended. With parents of generations 0 and 2 it ends at 3.
            p.generation[child] = std::max(p.generation[child], p.generation[i] + 1);
            if (--pending[child] == 0) p.order.push_back(child);
        }
    }
    if (static_cast<int>(p.order.size()) == q) return true;
    // Every animal left waits on a parent that is left too: walking up from one reaches a cycle.
    int v = 0;
    while (pending[v] == 0) ++v;
    std::vector<int> seen(static_cast<std::size_t>(q), -1), path;
    // An animal with pending above 0 has at least one parent in the same state, so the dam can be
    // taken unchecked when the sire does not qualify. The walk stays among finitely many animals
    // and must meet one again.
    while (seen[v] < 0) {
        seen[v] = static_cast<int>(path.size());
        path.push_back(v);
        v = (p.sire[v] >= 0 && pending[p.sire[v]] > 0) ? p.sire[v] : p.dam[v];
    }
    // Drops the lead-in to the cycle: a path 4, 7, 9 that returns to 7 has seen[7] = 1 and leaves
    // 7, 9.
    std::vector<int> cycle(path.begin() + seen[v], path.end());
    // Everyone on a cycle has a known parent and therefore a row, so the 0 that marks an animal
    // without a line cannot win here. Rotating, unlike sorting, keeps each animal followed by its
    // parent.
    const auto first = std::min_element(cycle.begin(), cycle.end(), [&](int a, int b) { return p.line[a] < p.line[b]; });
    std::rotate(cycle.begin(), first, cycle.end());
    const int who = cycle.front();
    why = at(p.file, p.line[who]) + "animal " + shown(p.ids[who]) + " is its own ancestor";
    if (cycle.size() == 1) {
        why += " (its own parent)";
    } else {
        why += " (its parent " + shown(p.ids[cycle[1]]);
        // Names six animals at most, the first included; a longer cycle ends in dots, a shorter
        // one closes by naming the first again.
        for (std::size_t k = 2; k < cycle.size() && k < 6; ++k) why += ", whose parent is " + shown(p.ids[cycle[k]]);
        why += cycle.size() > 6 ? ", ...)" : ", whose parent is " + shown(p.ids[who]) + ")";
    }
    return false;
}

}  // namespace

// Works in two passes over the rows. The first gives row r the index r - 1 and catches duplicates;
// only then can a parent missing from the index be known to have no row, whatever the order of the
// file.
std::optional<Pedigree> pedigreeFromText(std::string_view text, const std::string& file, std::string& why) {
    try {
        std::vector<CsvRow> rows;
        // One more than the limit on animals, to leave room for the header.
        if (!csvRows(text, rows, why, kMostPedigreeAnimals + 1)) {
            why = escapedText(file) + ", " + why;
            return std::nullopt;
        }
        if (rows.empty()) {
            why = escapedText(file) + " is empty: its first line must name the columns id, sire and dam";
            return std::nullopt;
        }
        std::vector<std::size_t> col;
        if (!headerColumns(rows[0], {"id", "sire", "dam"}, col, file, why)) return std::nullopt;
        Pedigree p;
        p.file = file;
        const std::size_t n = rows.size() - 1;
        p.ids.reserve(n);
        p.line.reserve(n);
        std::unordered_map<std::string, int> index;
        index.reserve(n + n / 2);
        for (std::size_t r = 1; r < rows.size(); ++r) {
            const CsvRow& row = rows[r];
            if (!fieldCount(row, rows[0], file, why)) return std::nullopt;
            const std::string& id = row.fields[col[0]];
            if (unknownParent(id)) {
                why = at(file, row.line) + "the row has no id (0, NA and an empty field stand for an unknown parent)";
                return std::nullopt;
            }
            // emplace leaves an existing entry alone, so on a duplicate it->second is still the
            // animal listed first, whose line the message quotes.
            const auto [it, added] = index.emplace(id, static_cast<int>(p.ids.size()));
            if (!added) {
                why = at(file, row.line) + "animal " + shown(id) + " is listed twice (first on line " +
                      decimalText(p.line[it->second]) + ")";
                return std::nullopt;
            }
            const std::string& s = row.fields[col[1]];
            // Two unknown parents are no conflict, even when written alike.
            if (!unknownParent(s) && s == row.fields[col[2]]) {
                why = at(file, row.line) + "animal " + shown(id) + " has " + shown(s) + " as sire and as dam";
                return std::nullopt;
            }
            p.ids.push_back(id);
            p.line.push_back(row.line);
        }
        p.rows = static_cast<int>(p.ids.size());
        p.sire.assign(n, -1);
        p.dam.assign(n, -1);
        for (std::size_t r = 1; r < rows.size(); ++r)
            for (int which = 0; which < 2; ++which) {
                const std::string& parent = rows[r].fields[col[1 + which]];
                if (unknownParent(parent)) continue;
                // The index offered is the one the parent will get if it is new; the push_backs
                // below must extend ids, line, sire and dam together to make it true.
                auto [it, added] = index.emplace(parent, static_cast<int>(p.ids.size()));
                if (added) {
                    // Checked before the append: with 4000000 animals present, the next new parent
                    // is refused.
                    if (static_cast<long>(p.ids.size()) >= kMostPedigreeAnimals) {
                        why = at(file, rows[r].line) + "more than " + decimalText(kMostPedigreeAnimals) + " animals";
                        return std::nullopt;
                    }
                    p.ids.push_back(parent);
                    p.line.push_back(0);
                    p.sire.push_back(-1);
                    p.dam.push_back(-1);
                }
                (which == 0 ? p.sire : p.dam)[r - 1] = it->second;
            }
        // Needs sire and dam complete, including the -1 entries of parents without rows, which are
        // among its starting points.
        if (!orderAnimals(p, why)) return std::nullopt;
        return p;
    } catch (const std::bad_alloc&) {
        why = escapedText(file) + ": " + errorDescription(err::OutOfMemory);
    }
    return std::nullopt;
}

std::optional<Pedigree> readPedigree(const std::string& path, std::string& why) {
    return parsedFile(path, "the animal model", why, pedigreeFromText);
}

}  // namespace kervano
