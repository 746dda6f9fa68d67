// CSV and TSV tables. The separator is a tab when the first line holds one, else ";" when it
// holds no ",", else ","; a field in double quotes may hold the separator and "" for a quote. The
// first line is a header when its last field is no number.
//
// Wide form, one row per specimen: the first column is the id (unless its header names a
// coordinate), coordinate columns are those named x1, y1, ... (any case; "X_1", "1x", "LM1_X"
// too) in the order of their numbers, and the other columns are fields for the grouping rules;
// columns z1, z2, ... make the landmarks 3-D, each with its x, y and z. Without such names every
// column after the id that no rule names is a coordinate, in x y pairs. Long form, one row per
// landmark: a header with columns x, y (and z for 3-D landmarks) and landmark (or lm), and the
// specimen in the column "specimen" (or "id"), else the first other one.
#include <algorithm>
#include <array>
#include <initializer_list>
#include <map>
#include <optional>

#include "imported_landmarks.h"
#include "table_fields.h"

namespace kervano::exchange {
namespace {

// One line of the table cut into fields. read() makes sure that all rows have the same number of
// fields, so a column index valid for one is valid for every row.
struct Row {
    std::vector<std::string> fields;
    long line = 0;
};

// Tells data from a header. A number too large for a double still counts as a number here, so that
// its row is not taken for a header.
bool isMissingOrNumber(const std::string& text) {
    return parseNumber(text).status != Number::NotANumber || isMissingText(text);
}

// x12, Y_3, 3x, lm4_y, landmark5.x: the axis and the landmark number.
struct CoordinateName {
    char axis = 0;
    long number = 0;
};

// Keeps only letters and digits in lower case, drops a leading "landmark" or "lm", and then wants
// one axis letter at either end with nothing but digits besides. "LM1_X" becomes "lm1x", then
// "1x": axis x, number 1. A bare "x" is no match, which leaves it to the long form.
std::optional<CoordinateName> coordinateName(const std::string& header) {
    std::string n;
    for (const char c : lowerAscii(header))
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) n += c;
    // "landmark" is tried before "lm", and at most one prefix is removed. A name that is only the
    // prefix is left whole.
    for (const char* prefix : {"landmark", "lm"})
        if (n.rfind(prefix, 0) == 0 && n.size() > std::string_view(prefix).size()) {
            n.erase(0, std::string_view(prefix).size());
            break;
        }
    if (n.size() < 2) return std::nullopt;
    const bool axisFirst = n.front() == 'x' || n.front() == 'y' || n.front() == 'z';
    const char axis = axisFirst ? n.front() : n.back();
    if (axis != 'x' && axis != 'y' && axis != 'z') return std::nullopt;
    const std::string digits = axisFirst ? n.substr(1) : n.substr(0, n.size() - 1);
    // parseCount refuses anything but digits, so "x1y" with its rest "1y" is an ordinary column.
    // "x01" and "x1" give the same number and clash later in wide().
    const Count c = parseCount(digits);
    if (!c.ok || c.value < 0 || c.tooLarge || digits.front() == '-') return std::nullopt;
    return CoordinateName{axis, c.value};
}

// Names are tried in the order given, each over all columns, so an earlier name wins wherever its
// column stands. Among equal headers the leftmost column is taken.
std::optional<std::size_t> columnNamed(const std::vector<std::string>& header, std::initializer_list<const char*> names) {
    for (const char* name : names)
        for (std::size_t c = 0; c < header.size(); ++c)
            if (equalsIgnoringCase(header[c], name)) return c;
    return std::nullopt;
}

class TableReader {
public:
    TableReader(const Source& source, const ImportOptions& options, std::vector<Specimen>& out)
        : source_(source), options_(options), out_(out) {}

    void read() {
        char separator = 0;
        for (const Line& line : source_.lines) {
            if (isBlankText(line.text)) continue;
            // Zero means not chosen yet; the first line with text settles it.
            if (!separator) separator = separatorOf(line.text);
            rows_.push_back({fieldsOf(source_, line, separator), line.number});
            const Row& row = rows_.back();
            // Every row is measured against the first, header or not. The later code indexes
            // fields without checking and depends on this.
            if (row.fields.size() != rows_.front().fields.size())
                refuse(source_, row.line, std::to_string(row.fields.size()) + " fields where line " +
                                              std::to_string(rows_.front().line) + " has " +
                                              std::to_string(rows_.front().fields.size()) +
                                              "; check for a missing or an extra separator");
        }
        if (rows_.empty()) refuse(source_, 0, "the table is empty");
        if (!isMissingOrNumber(rows_.front().fields.back())) {
            // The header's fields are moved out before the row is erased, so rows_ holds only data
            // from here on. Without a header, header_ stays empty and headerLine_ stays 0.
            header_ = std::move(rows_.front().fields);
            headerLine_ = rows_.front().line;
            rows_.erase(rows_.begin());
        }
        if (rows_.empty()) refuse(source_, headerLine_, "the table has a header and no rows");
        // Only a header with columns named exactly x and y, in either case, makes the long form. A
        // table without a header is always wide.
        if (header_.empty() || !columnNamed(header_, {"x"}) || !columnNamed(header_, {"y"}))
            wide();
        else
            longForm();
    }

private:
    std::string where() const { return headerLine_ ? " (header on line " + std::to_string(headerLine_) + ")" : ""; }

    bool namedByRule(const std::string& name) const {
        for (const std::string* rule : {&options_.population, &options_.family, &options_.individual})
            if (equalsIgnoringCase(*rule, name)) return true;
        return false;
    }

    void wide() {
        const std::size_t columns = rows_.front().fields.size();
        std::vector<std::optional<CoordinateName>> names(columns);
        bool named = false;
        for (std::size_t c = 0; c < header_.size(); ++c) {
            names[c] = coordinateName(header_[c]);
            named = named || names[c];
        }
        // A z column makes every landmark 3-D.
        const bool space = std::any_of(names.begin(), names.end(), [](const auto& n) { return n && n->axis == 'z'; });
        const std::size_t dimension = space ? 3 : 2;
        const bool hasId = !names[0];
        // The coordinate columns, x and y of each landmark in turn, and the field columns.
        std::vector<std::size_t> coordinates, fields;
        if (named) {
            std::map<long, std::array<std::optional<std::size_t>, 3>> byNumber;
            for (std::size_t c = 0; c < columns; ++c) {
                if (!names[c]) {
                    if (c > 0) fields.push_back(c);
                    continue;
                }
                auto& slot = byNumber[names[c]->number][static_cast<std::size_t>(names[c]->axis - 'x')];
                if (slot)
                    refuse(source_, headerLine_, "two columns for " + std::string(1, names[c]->axis) + " of landmark " +
                                                     std::to_string(names[c]->number) + ": " + inQuotes(header_[*slot]) +
                                                     " and " + inQuotes(header_[c]) + "; rename one");
                slot = c;
            }
            for (const auto& [number, slots] : byNumber) {
                for (std::size_t a = 0; a < dimension; ++a)
                    if (!slots[a]) {
                        const std::size_t other = slots[0] ? 0 : slots[1] ? 1 : 2;
                        refuse(source_, headerLine_, "landmark " + std::to_string(number) + " has a column for " +
                                                         std::string(1, static_cast<char>('x' + other)) + " but none for " +
                                                         std::string(1, static_cast<char>('x' + a)) +
                                                         "; add it or remove the other");
                    }
                for (std::size_t a = 0; a < dimension; ++a) coordinates.push_back(*slots[a]);
            }
        } else {
            for (std::size_t c = 1; c < columns; ++c)
                (!header_.empty() && namedByRule(header_[c]) ? fields : coordinates).push_back(c);
            if (coordinates.size() % 2 != 0)
                refuse(source_, headerLine_ ? headerLine_ : rows_.front().line,
                       std::to_string(coordinates.size()) + " coordinate columns after the id" + where() +
                           ", no x y pairs: name the columns x1, y1, x2, ... (or x1, y1, z1, x2, ... for 3-D landmarks)");
        }
        if (coordinates.empty())
            refuse(source_, headerLine_ ? headerLine_ : rows_.front().line, "no coordinate columns; name them x1, y1, x2, ...");

        for (const Row& row : rows_) {
            Specimen& s = startSpecimen(out_, source_, row.line);
            if (hasId) s.id = row.fields[0];
            for (const std::size_t c : fields) s.fields.push_back({header_[c], row.fields[c]});
            s.dimension = static_cast<int>(dimension);
            for (std::size_t k = 0; k < coordinates.size(); k += dimension) {
                std::vector<std::string_view> point;
                for (std::size_t a = 0; a < dimension; ++a) point.push_back(row.fields[coordinates[k + a]]);
                addLandmark(s, source_, row.line, point, options_);
            }
        }
    }

    void longForm() {
        const std::size_t x = *columnNamed(header_, {"x"}), y = *columnNamed(header_, {"y"});
        const std::optional<std::size_t> z = columnNamed(header_, {"z"});  // 3-D landmarks
        const auto landmark = columnNamed(header_, {"landmark", "lm"});
        if (!landmark)
            refuse(source_, headerLine_, "a table with columns x and y has one row per landmark and needs a column "
                                         "'landmark' that numbers them; add it");
        std::optional<std::size_t> specimen = columnNamed(header_, {"specimen", "id"});
        for (std::size_t c = 0; !specimen && c < header_.size(); ++c)
            if (c != x && c != y && c != z && c != *landmark) specimen = c;
        if (!specimen) refuse(source_, headerLine_, "no column names the specimen; add a column 'specimen'");

        // Rows by specimen, in order of first appearance; landmarks in the order of their numbers
        // when they are all numbers, else of their first appearance.
        std::vector<std::vector<const Row*>> bySpecimen;
        std::map<std::string, std::size_t> index;
        std::map<std::string, long> labelOrder;
        bool numbered = true;
        for (const Row& row : rows_) {
            const auto [it, added] = index.try_emplace(row.fields[*specimen], bySpecimen.size());
            if (added) bySpecimen.emplace_back();
            bySpecimen[it->second].push_back(&row);
            const std::string& label = row.fields[*landmark];
            labelOrder.try_emplace(label, static_cast<long>(labelOrder.size()));
            const Count n = parseCount(label);
            numbered = numbered && n.ok && !n.tooLarge;
        }
        const auto order = [&](const Row* r) {
            const std::string& label = r->fields[*landmark];
            return numbered ? parseCount(label).value : labelOrder.at(label);
        };

        std::vector<std::size_t> fieldColumns;
        for (std::size_t c = 0; c < header_.size(); ++c)
            if (c != x && c != y && c != z && c != *landmark && c != *specimen) fieldColumns.push_back(c);

        const std::vector<const Row*>* first = nullptr;
        for (auto& rows : bySpecimen) {
            Specimen& s = startSpecimen(out_, source_, rows.front()->line);
            s.id = rows.front()->fields[*specimen];
            for (const std::size_t c : fieldColumns) s.fields.push_back({header_[c], rows.front()->fields[c]});
            std::stable_sort(rows.begin(), rows.end(), [&](const Row* a, const Row* b) { return order(a) < order(b); });
            for (std::size_t k = 0; k < rows.size(); ++k) {
                const Row& r = *rows[k];
                if (k > 0 && order(rows[k - 1]) == order(&r))
                    refuse(source_, r.line, "landmark " + inQuotes(r.fields[*landmark]) + " of specimen " + specimenName(s) +
                                                " again (first on line " + std::to_string(rows[k - 1]->line) + "); keep one");
                for (std::size_t j = 0; j < fieldColumns.size(); ++j)
                    if (r.fields[fieldColumns[j]] != s.fields[j].value)
                        refuse(source_, r.line, "specimen " + specimenName(s) + " has " + inQuotes(s.fields[j].name) +
                                                    " " + inQuotes(s.fields[j].value) + " on line " +
                                                    std::to_string(s.line) + " but not here; give each specimen one value");
                s.dimension = z ? 3 : 2;
                std::vector<std::string_view> point{r.fields[x], r.fields[y]};
                if (z) point.push_back(r.fields[*z]);
                addLandmark(s, source_, r.line, point, options_);
            }
            // Same number of landmarks, other landmarks: the import's count check would miss it.
            if (first && first->size() == rows.size())
                for (std::size_t k = 0; k < rows.size(); ++k)
                    if (order((*first)[k]) != order(rows[k]))
                        refuse(source_, rows[k]->line, "specimen " + specimenName(s) + " has landmark " +
                                                           inQuotes(rows[k]->fields[*landmark]) + " where the specimen of line " +
                                                           std::to_string((*first)[0]->line) + " has " +
                                                           inQuotes((*first)[k]->fields[*landmark]) +
                                                           "; give every specimen the same landmarks");
            if (!first) first = &rows;
        }
    }

    const Source& source_;
    const ImportOptions& options_;
    std::vector<Specimen>& out_;
    // longForm() keeps pointers to these rows, so the list must not change after read() has set
    // the header apart.
    std::vector<Row> rows_;
    std::vector<std::string> header_;
    long headerLine_ = 0;
};

}  // namespace

void readTable(const Source& source, const ImportOptions& options, std::vector<Specimen>& out) {
    TableReader(source, options, out).read();
}

}  // namespace kervano::exchange
