/*
 * Exercises the services reached through ui() and sys(): the default answer to a message box, the
 * scoped swapping of both services, and the recording, console and real implementations.
 * ScopedServices changes what ui() and sys() return for the length of a block, so the swapping
 * cases keep the installed objects alive outside it. The console and real system are called
 * directly. Console output goes to a temporary stream that is compared whole at the end.
 */
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>

#include "platform/console_ui.h"
#include "platform/recording_ui.h"
#include "platform/services.h"
#include "tests/support/scratch_dir.h"

namespace kervano {
namespace {

// Adding 256 moves the default to the second button: 1 gives Ok but 1 + 256 gives Cancel, and 3
// gives Yes but 3 + 256 gives No.
TEST(Services, DefaultAnswer) {
    struct Case { int style; int answer; };
    const Case cases[] = {
        {292, answer::No},  {style::Question + style::YesNo, answer::Yes}, {64, answer::Ok}, {48, answer::Ok},
        {16, answer::Ok},   {0, answer::Ok}, {1, answer::Ok}, {1 + 256, answer::Cancel}, {3, answer::Yes},
        {3 + 256, answer::No},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        EXPECT_EQ(defaultAnswer(c.style), c.answer);
    }
}

TEST(Services, ScopedServicesRestore) {
    // Holds only if no earlier test left a service installed; the same two checks at the end show
    // that this one cleans up too.
    ASSERT_NE(dynamic_cast<ConsoleUi*>(&ui()), nullptr);
    ASSERT_NE(dynamic_cast<RealSystem*>(&sys()), nullptr);
    RecordingUi outerUi, innerUi;
    FixedSystem fixed("/fixed/tmp/", "/fixed/cwd", {9, 8, 7});
    {
        ScopedServices outer(&outerUi, &fixed);
        EXPECT_EQ(&ui(), &outerUi);
        EXPECT_EQ(&sys(), &fixed);
        {
            ScopedServices inner(&innerUi, nullptr);  // nullptr keeps what is installed
            EXPECT_EQ(&ui(), &innerUi);
            EXPECT_EQ(&sys(), &fixed);
        }
        // The inner guard puts back what it found, the outer objects, and not the defaults, so
        // guards can be nested.
        EXPECT_EQ(&ui(), &outerUi);
        EXPECT_EQ(sys().tempFolder(), "/fixed/tmp/");
        EXPECT_EQ(sys().currentFolder(), "/fixed/cwd");
        const TimeOfDay t = sys().now();
        // Packs the three fields into one number so that one check covers them: 9 * 10000 + 8 *
        // 100 + 7 = 90807.
        EXPECT_EQ(t.hour * 10000 + t.minute * 100 + t.second, 90807);
    }
    EXPECT_NE(dynamic_cast<ConsoleUi*>(&ui()), nullptr);
    EXPECT_NE(dynamic_cast<RealSystem*>(&sys()), nullptr);
}

TEST(Services, RecordingUiScriptAndRecord) {
    RecordingUi rec;
    ScopedServices guard(&rec, nullptr);
    rec.answers = {answer::Yes};
    EXPECT_EQ(ui().messageBox("Include affine?", 292, "KervanoMorphometry"), answer::Yes);
    EXPECT_EQ(ui().messageBox("second", 292, "KERVANO"), answer::No);  // script used up: the default
    EXPECT_EQ(ui().messageBox("third", 64, "KERVANO"), answer::Ok);
    // Scripted and default answers alike are recorded, in call order, as text, style and title.
    EXPECT_EQ(rec.boxes, (std::vector<RecordedBox>{{"Include affine?", 292, "KervanoMorphometry"},
                                                   {"second", 292, "KERVANO"},
                                                   {"third", 64, "KERVANO"}}));
    ui().setMousePointer(pointer::Hourglass);
    ui().setMousePointer(pointer::Default);
    EXPECT_EQ(rec.pointerChanges, (std::vector<int>{11, 0}));
    // Paths are used up like the answers, but with none left saveAs returns nullopt; the title is
    // recorded either way.
    rec.savePaths = {std::string("/x/report.dat")};
    EXPECT_EQ(ui().saveAs("Save distances file", "dat"), std::optional<std::string>("/x/report.dat"));
    EXPECT_EQ(ui().saveAs("Save distances file", "dat"), std::nullopt);
    EXPECT_EQ(rec.dialogTitles, (std::vector<std::string>{"Save distances file", "Save distances file"}));
}

std::string contents(std::FILE* f) {
    // C requires a flush or a repositioning between writing to a stream and reading from it.
    std::fflush(f);
    std::rewind(f);
    std::string out;
    char buf[256];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    return out;
}

TEST(Services, ConsoleUiPrintsTitleAndText) {
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    {
        // The console is gone before the stream is read, yet the stream must stay open: the test
        // still reads it and closes it.
        ConsoleUi console(f);
        EXPECT_EQ(console.messageBox("Incorrect file or format not supported by KERVANO.", 64, "KERVANO"), answer::Ok);
        // This text brings its own final line end, and the expected output shows that no second
        // one is added.
        EXPECT_EQ(console.messageBox("An error has ocurred reading line 3 of a.txt: \n  - Overflow\n", 64, "KERVANO"),
                  answer::Ok);
        EXPECT_EQ(console.messageBox("Question?", 292, "KervanoMorphometry"), answer::No);
        // Replaces the default answer for questions only; the answer given is printed in brackets,
        // which an Ok box does not get.
        console.setQuestionAnswer(answer::Yes);
        EXPECT_EQ(console.messageBox("Question?", 292, "KervanoMorphometry"), answer::Yes);
        EXPECT_EQ(console.messageBox("Info", 64, "KERVANO"), answer::Ok);  // not a question
        console.progress("GLS fit", 5, 10);  // not a terminal: nothing drawn
        console.setSavePath("/out/r.dat");
        EXPECT_EQ(console.saveAs("Save distances file", "dat"), std::optional<std::string>("/out/r.dat"));
        EXPECT_EQ(console.inputText(InputDialog{"frmInputALFA", "Enter ALPHA parameter:", "0", {}}), std::nullopt);
        console.setMousePointer(pointer::Hourglass);
        EXPECT_EQ(console.mousePointer(), pointer::Hourglass);
    }
    EXPECT_EQ(contents(f),
              "KERVANO: Incorrect file or format not supported by KERVANO.\n"
              "KERVANO: An error has ocurred reading line 3 of a.txt: \n  - Overflow\n"
              "KervanoMorphometry: Question? [No]\n"
              "KervanoMorphometry: Question? [Yes]\n"
              "KERVANO: Info\n");
    std::fclose(f);
}

TEST(Services, RealSystem) {
    RealSystem real;
    test_support::ScratchDir dir;
    const char* previous = std::getenv("TMPDIR");
    // Copied because the setenv below may invalidate the pointer getenv returned.
    const std::string saved = previous ? previous : "";
    std::string folder = dir.folder();
    folder.pop_back();  // without its separator
    ::setenv("TMPDIR", folder.c_str(), 1);
    const std::string temp = real.tempFolder();
    // Restored before the first check, so that a failure cannot leave TMPDIR changed for later
    // tests; a variable that was unset is removed, not set to empty.
    if (previous) ::setenv("TMPDIR", saved.c_str(), 1);
    else ::unsetenv("TMPDIR");
    // The separator removed above must have been put back by tempFolder.
    EXPECT_EQ(temp, dir.folder());

    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(real.currentFolder(), cwd);
    const TimeOfDay t = real.now();
    EXPECT_GE(t.hour, 0);
    EXPECT_LE(t.hour, 23);
    EXPECT_GE(t.minute, 0);
    EXPECT_LE(t.minute, 59);
    EXPECT_GE(t.second, 0);
    // 60 allows for a leap second.
    EXPECT_LE(t.second, 60);
}

}  // namespace
}  // namespace kervano
