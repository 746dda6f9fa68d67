#pragma once
// What the points and phenotypes readers share: splitting, the individual numbers and the
// error message box.
#include <new>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/platform.h"

namespace kervano {

// The numbers P, F and I of an individual line.
struct IndividualNumbers {
    i16 p = 0;
    i16 f = 0;
    i16 i = 0;
};

// Splits text at every sep into parts (views into text); "" gives one empty part. With
// maxParts, the last part keeps the rest of the text unsplit, so a corrupt line of millions of
// separators costs no memory for parts nobody looks at.
void splitAt(std::string_view text, char sep, std::vector<std::string_view>& parts,
             std::size_t maxParts = static_cast<std::size_t>(-1));

// The first three parts of an individual line and the unsplit rest: all that is ever used.
inline constexpr std::size_t kIndividualParts = 4;

// Empty or made of spaces only.
bool isBlank(std::string_view text);

// P, F and I from the first three parts of a split individual line, each trimmed of spaces and
// converted to a 16-bit integer: "Type mismatch" for a part that is not a number, "Overflow"
// outside -32768..32767.
IndividualNumbers individualNumbers(const std::vector<std::string_view>& parts);

// The individual lines of one read and where each stood: a key that comes again in the same file
// would merge two specimens into one, and a line of more than three parts would have given
// several specimens the key of its first three.
class IndividualKeys {
public:
    // The reason to stop at the individual line read as numbers from parts (kIndividualParts
    // at most) on lineNumber (as an editor numbers it), or nothing when it opens a specimen of its own.
    std::optional<std::string> check(const IndividualNumbers& numbers, const std::vector<std::string_view>& parts,
                                     std::string_view line, long long lineNumber);

private:
    std::unordered_map<std::uint64_t, long long> lines_;  // packed P, F, I -> line
};

// An individual line in its plainest form: three parts of one to five digits joined by ".",
// each at most 32767, nothing else. Both readers' tests accept such a line and
// individualNumbers gives the numbers read here.
bool plainIndividualLine(std::string_view line, IndividualNumbers& numbers);

// A line as quoted in a message: its control characters escaped (escapedText), and lines longer
// than any real data line cut short, so a corrupt file can neither drive the terminal nor flood
// the message box.
std::string quotedLine(std::string_view line);

// The reader's error text, one line-feed-ended line each: where reading stopped (lineNumber as an
// editor shows the line), the current
// individual line when there is one, and the description of the failure.
std::string readerErrorText(long long lineNumber, const std::string& strFilename, const std::string& individualLine,
                            const std::string& description);

// Shows readerErrorText in the library's error box.
void showReaderError(long long lineNumber, const std::string& strFilename, const std::string& individualLine,
                     const std::string& description);

// The line a reader is on as an editor numbers it: the marker is line 1, and every line feed ends
// a line. state carries lineNumber (lines read after the marker) and lineFeeds (the lone line
// feeds inside the lines before the current one).
template <class State>
long long editorLine(const State& state) {
    return state.lineNumber + 1 + state.lineFeeds;
}

// Runs one read (read() gives the reason it stopped, or nothing at the end of the file), turning
// a stop or a trapped run-time failure into the reader's message box. state must carry the
// lineNumber (lines read after the marker), lineFeeds (the lone line feeds inside the lines before
// the current one) and individualLine the message names. True when the file was read to its end.
template <class State, class Read>
bool readWithMessage(const std::string& strFilename, State& state, Read&& read) {
    std::optional<std::string> stop;
    try {
        stop = read();
    } catch (const RuntimeError& e) {
        stop = e.description;
    } catch (const std::bad_alloc&) {
        stop = errorDescription(err::OutOfMemory);
    }
    if (!stop) return true;
    showReaderError(editorLine(state), strFilename, state.individualLine, *stop);
    return false;
}

}  // namespace kervano
