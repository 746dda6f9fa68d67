/*
 * Tells the kind of a data file by comparing its first line, normalised, with the known markers.
 * The path version opens a reader and hands it to the stream version, and a failure to open or
 * read becomes Unknown in either.
 */
#include "file_kind.h"

#include <array>
#include <new>

#include "platform/platform.h"

namespace kervano {

std::string normaliseMarker(std::string_view line) {
    std::string out;
    out.reserve(line.size());
    for (const char c : line) {
        if (c == ' ') continue;
        // Only a to z are changed, whatever the locale: "[Kervano - Points]" becomes
        // "[KERVANO-POINTS]".
        out.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    }
    return out;
}

i16 markerKind(std::string_view line) {
    static constexpr std::array<std::string_view, 5> kMarkers{
        "[KERVANO-POINTS]", "[KERVANO-PHENOTYPES]", "[KERVANO-DISTANCES]", "[KERVANO-CENTROIDSIZE]",
        "[KERVANO-DISTANCESANDCENTROIDSIZE]"};
    const std::string marker = normaliseMarker(line);
    // The kind is the position plus one, so the order of kMarkers must follow the numbers in
    // filekind: "[KERVANO-DISTANCES]" at index 2 gives 3.
    for (std::size_t k = 0; k < kMarkers.size(); ++k)
        if (marker == kMarkers[k]) return static_cast<i16>(k + 1);
    if (marker == "[KERVANO-POINTS-3D]") return filekind::SpacePoints;
    return filekind::Unknown;
}

i16 GetDataFileType(const std::string& strFilename) {
    try {
        TextReader in(strFilename);
        return GetDataStreamType(in);
    } catch (const RuntimeError&) {
        return filekind::Unknown;
    } catch (const std::bad_alloc&) {
        return filekind::Unknown;
    }
}

i16 GetDataStreamType(TextReader& in) {
    try {
        return markerKind(in.nextLine());
    } catch (const RuntimeError&) {
        return filekind::Unknown;
    } catch (const std::bad_alloc&) {
        return filekind::Unknown;
    }
}

}  // namespace kervano
