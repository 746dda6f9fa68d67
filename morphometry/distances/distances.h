#pragma once
// Size variables of landmark configurations: the inter-landmark distance matrix, the centroid and
// the centroid size of every individual, the tab-separated distances report, and the export of
// the results to the data object as calculated phenotypes (through a temporary phenotypes file).
//
// Conventions:
// - Results follow the dataset order: population by population, family by family, individual by
//   individual, lower bound 0.
// - Counters are 16-bit: more than 32767 individuals or landmarks is "Overflow".
// - A missing (empty) Population, Family, Individual or Points array is "Subscript out of range".
// - No infinity or NaN is ever stored: floating-point faults are RuntimeErrors.
// - Landmark pairs are (i, j), i = 0..k-2, j = i+1..k-1, row by row through the upper triangle.
// - Numbers are written "##0.0000": with the user's decimal separator in the report, with "." in
//   the temporary phenotypes file. Lines end with CR LF.
// - Only CalculateDistancesAndCentroidSize and dblDistancesMatrix let run-time errors escape; the
//   other routines trap them and report false.
#include <array>
#include <string>
#include <vector>

#include "global/global.h"

namespace kervano {

// One individual's size variables.
struct T_DistancesAndCentroidSize {
    std::string Label;        // the individual's Key, unchanged
    Matrix Distances;         // k x k, symmetric, zero diagonal
    T_Point2 Centroid;        // mean x, mean y
    double CentroidSize = 0;  // sqrt of the summed squared distances from the centroid
    bool operator==(const T_DistancesAndCentroidSize&) const = default;
};

// One individual's size variables in space (k x 3 configurations): the same record with the
// centroid's z.
struct T_SpaceDistancesAndCentroidSize {
    std::string Label;
    Matrix Distances;
    std::array<double, 3> Centroid{};  // mean x, y, z
    double CentroidSize = 0;
    bool operator==(const T_SpaceDistancesAndCentroidSize&) const = default;
};

// The distance-only and size-only forms of the same result; part of the public surface, filled by
// no routine here.
struct T_IndividualDistances {
    std::string Label;
    std::vector<double> Distances;
    bool operator==(const T_IndividualDistances&) const = default;
};

struct T_CentroidSize {
    std::string Label;
    double CentroidSize = 0;
    bool operator==(const T_CentroidSize&) const = default;
};

// One record per individual of the selection. Run-time errors (missing arrays, Overflow) reach
// the caller; no partial result is returned.
std::vector<T_DistancesAndCentroidSize> CalculateDistancesAndCentroidSize(const T_MetaPopulation& selection);

// The k x k Euclidean distances between the individual's landmarks. Errors reach the caller.
Matrix dblDistancesMatrix(const T_Individual2& individual);

// sqrt((P.x - Q.x)^2 + (P.y - Q.y)^2). Errors reach the caller.
double dblDistance(const T_Point2& P, const T_Point2& Q);

// C = the mean of the landmarks; false on a run-time error, C then unchanged.
bool blnCentroid(const T_Individual2& individual, T_Point2& C);

// S = the centroid size about C; false on a run-time error, S then holding the squared distances
// summed before the failing landmark.
bool blnCentroidSize(const T_Individual2& individual, const T_Point2& C, double& S);

// Writes the distances report to FileName (replaced). k is taken from the first record: a later
// record with fewer landmarks fails the report (false), one with more is written with its first
// k. Labels longer than 15 characters are written without padding. The report goes to a new
// file that replaces FileName only when complete: a failure leaves FileName as it was. failure,
// when given, receives why: "out.txt could not be created: Permission denied", "out.txt could
// not be written: Subscript out of range".
bool WriteDistancesReport(const std::string& FileName, const std::vector<T_DistancesAndCentroidSize>& Results,
                          std::string* failure = nullptr);

// The distances report of configurations in space: the same report, each centroid "(x,y,z)".
bool WriteDistancesReport(const std::string& FileName, const std::vector<T_SpaceDistancesAndCentroidSize>& Results,
                          std::string* failure = nullptr);

// CalculateDistancesAndCentroidSize and WriteDistancesReport in one pass that holds one distance
// matrix at a time: each individual's line is written as soon as it is computed. The same report
// bytes and the same run-time errors (which escape, FileName then left as it was); sizes are the
// records without their distance matrices, enough to export the centroid sizes.
struct StreamedDistances {
    std::vector<T_DistancesAndCentroidSize> sizes;
    bool reportWritten = false;
    std::string failure;  // why the report was not written
};
StreamedDistances CalculateAndWriteDistances(const std::string& FileName, const T_MetaPopulation& selection);

// Kinds of values LoadCalculatedPhenotypes exports.
inline constexpr const char* kKindDistances = "DISTANCES";
inline constexpr const char* kKindCentroidSize = "CENTROIDSIZE";
inline constexpr const char* kKindDistancesCentroidSize = "DISTANCESCENTROIDSIZE";

// Hands the results to data as calculated phenotypes: writes them to a new temporary phenotypes
// file (strTempPath() + "kervano" + hhmmss + a random part + ".tmp", created exclusively and
// readable by its owner only), loads it with data.LoadDataFile and deletes it. Kind "DISTANCES"
// exports every distance of each record, "CENTROIDSIZE" and "DISTANCESCENTROIDSIZE" the centroid
// size only. True when the file loaded as phenotypes; false for any other Kind, after a run-time
// error, or when the load failed. No temporary file is left behind.
bool LoadCalculatedPhenotypes(IKERVANO_DATA& data, const std::vector<T_DistancesAndCentroidSize>& Results,
                              const std::string& Kind);

// The folder for temporary files with its trailing separator, or "" (the current folder) when it
// is longer than the platform's 100-character buffer holds.
std::string strTempPath();

}  // namespace kervano
