#include <cstdio>
#include <new>
#include <string>

#include "array_bounds.h"
#include "distances.h"
#include "temp_file.h"
#include "platform/platform.h"

namespace kervano {
namespace {

constexpr const char* kPhenotypesMarker = "[KERVANO - PHENOTYPES]";
// The kind code LoadDataFile reports for a phenotypes file read to its end.
constexpr i16 kPhenotypesFile = 2;

// The individual line: the key without its dataset number ("0.1.2.3" gives "1.2.3").
std::string individualLine(const std::string& label) {
    const std::size_t dot = label.find('.');
    return dot == std::string::npos ? label : label.substr(dot + 1);
}

// A value line: "##0.0000" with "." as the decimal point whatever the user's separator.
std::string valueLine(double x) {
    std::string text = formatNumber(x, "##0.0000");
    for (char& c : text)
        if (c == ',') c = '.';
    return text;
}

void writeDistances(TextWriter& out, const Matrix& distances) {
    // Each record's own number of landmarks.
    const int k = distances.ub1() + 1;
    for (int i = 0; i < k - 1; ++i)
        for (int j = i + 1; j < k; ++j) out.writeLine(valueLine(distances(i, j)));
}

// Removes a temporary file that is no longer needed; one already gone is no matter.
void discard(const std::string& path) {
    if (!path.empty()) std::remove(path.c_str());
}

}  // namespace

bool LoadCalculatedPhenotypes(IKERVANO_DATA& data, const std::vector<T_DistancesAndCentroidSize>& Results,
                              const std::string& Kind) {
    std::string path;
    try {
        i16 filetype = 0;
        {
            distances_detail::TempFile file = distances_detail::createTempPhenotypeFile(strTempPath(), sys().now());
            path = file.path;
            TextWriter& out = *file.writer;
            out.writeLine(kPhenotypesMarker);
            const int ub = distances_detail::boundOf(Results);
            for (int n = 0; n <= ub; ++n) {
                const T_DistancesAndCentroidSize& record = Results[static_cast<std::size_t>(n)];
                out.writeLine(individualLine(record.Label));
                if (Kind == kKindDistances) {
                    writeDistances(out, record.Distances);
                } else if (Kind == kKindCentroidSize || Kind == kKindDistancesCentroidSize) {
                    out.writeLine(valueLine(record.CentroidSize));
                } else {
                    out.close();
                    deleteFile(path);
                    return false;
                }
            }
            out.close();
        }
        // LoadDataFile answers false whatever happens; the kind it reports says whether the
        // values arrived.
        data.LoadDataFile(path, filetype, false);
        deleteFile(path);
        return filetype == kPhenotypesFile;
    } catch (const RuntimeError&) {
    } catch (const std::bad_alloc&) {
    }
    // The half-written file holds a copy of the user's data and nothing will load it: remove it.
    discard(path);
    return false;
}

}  // namespace kervano
