// Pictures as files: PNG and SVG at the size and resolution asked for, the same layout at any
// resolution, and the failures named.
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <clocale>
#include <cstring>

#include "tests/plots/plot_fixtures.h"
#include "tests/support/scratch_dir.h"

namespace kervano::plots::test {
namespace {

// What save says of a picture: "" when it is written, else why not.
std::string saved(const Figure& figure, const Canvas& canvas, const std::string& path) {
    try {
        save(figure, canvas, path);
        return "";
    } catch (const PictureFileError& e) {
        return e.what();
    }
}

Figure someFigure() {
    return scoresFigure(
        {"RW", "Procrustes units", {0.6, 0.4}, datasetOf({{1, 1, {1, 2}}, {1, 2, {-1, 0}}, {2, 1, {0.5, -2}}})},
        Options{});
}

TEST(PictureFiles, PngAndSvgAtTheSizeAndResolutionAsked) {
    test_support::ScratchDir dir;
    const Canvas canvases[] = {{640, 480, 96}, {300, 200, 150}, {1500, 1000, 300}};
    for (const Canvas& c : canvases) {
        SCOPED_TRACE(c.width);
        const std::string png = dir.file("p" + std::to_string(c.width) + ".png");
        ASSERT_EQ(saved(someFigure(), c, png), "");
        const QImage read(QString::fromStdString(png));
        EXPECT_EQ(read.width(), c.width);
        EXPECT_EQ(read.height(), c.height);
        EXPECT_NEAR(read.dotsPerMeterX() * 0.0254, c.dpi, 0.05);

        const std::string svg = dir.file("p" + std::to_string(c.width) + ".SVG");
        ASSERT_EQ(saved(someFigure(), c, svg), "");
        const std::string text = test_support::readBytes(svg);
        EXPECT_EQ(text.rfind("<?xml", 0), 0u);
        EXPECT_NE(text.find("viewBox=\"0 0 " + std::to_string(c.width) + " " + std::to_string(c.height) + "\""),
                  std::string::npos);
        const QRegularExpression width("<svg width=\"([0-9.]+)mm\" height=\"([0-9.]+)mm\"");
        const auto m = width.match(QString::fromStdString(text));
        ASSERT_TRUE(m.hasMatch());
        EXPECT_NEAR(m.captured(1).toDouble(), c.width * 25.4 / c.dpi, 0.01);
        EXPECT_NEAR(m.captured(2).toDouble(), c.height * 25.4 / c.dpi, 0.01);
        EXPECT_NE(text.find("Relative warp scores"), std::string::npos) << "the title, as text";
    }
}

TEST(PictureFiles, FormatsByEndingAndFailuresNamed) {
    EXPECT_EQ(pictureFormat("a.png"), "png");
    EXPECT_EQ(pictureFormat("B.PNG"), "png");
    EXPECT_EQ(pictureFormat("c.Svg"), "svg");
    EXPECT_EQ(pictureFormat("d.gif"), "");
    EXPECT_EQ(pictureFormat(".png"), "");
    EXPECT_EQ(saved(someFigure(), {}, "x.gif"), "x.gif: name a picture file ending in .png or .svg");
    for (const char* path : {"/nonexistent-folder/x.png", "/nonexistent-folder/x.svg"})
        EXPECT_EQ(saved(someFigure(), {}, path),
                  std::string("cannot write ") + path + " (could not be created: No such file or directory)");
}

// Lengths are in points: twice the pixels at twice the resolution give the same layout.
TEST(PictureFiles, TheLayoutKeepsItsProportionsAtAnyResolution) {
    const auto small = layout(someFigure(), {800, 600, 96});
    const auto large = layout(someFigure(), {1600, 1200, 192});
    ASSERT_EQ(small.size(), 1u);
    EXPECT_NEAR(large[0].left / small[0].left, 2.0, 0.05);
    EXPECT_NEAR(large[0].top / small[0].top, 2.0, 0.05);
    EXPECT_NEAR(large[0].width / small[0].width, 2.0, 0.02);
    EXPECT_NEAR(large[0].height / small[0].height, 2.0, 0.02);
}

// A title wider than the canvas takes more lines, which the panels make room for; one that fits
// keeps one line.
TEST(PictureFiles, ATitleTooWideForTheCanvasWrapsAboveThePanels) {
    const Canvas narrow{400, 600, 96};
    Figure figure = someFigure();
    const double oneLine = layout(figure, narrow)[0].top;
    figure.title = "Scores";
    EXPECT_NEAR(layout(figure, narrow)[0].top, oneLine, 0.5);
    figure.title = "Relative warp scores of every specimen of the three populations, family means joined";
    const double wrapped = layout(figure, narrow)[0].top;
    EXPECT_GT(wrapped, oneLine + 17) << "at least a second line of 13-point text (17 pixels at 96 dpi)";
    EXPECT_NEAR(layout(figure, {1600, 600, 96})[0].top, oneLine, 0.5) << "one line where it fits";
}

// One panel with the titles and named x ticks given, nothing else.
Figure framed(const std::string& xTitle, const std::string& yTitle, std::vector<Tick> xTicks = {}) {
    Figure f;
    Panel p;
    p.x = {xTitle, 0.0, 4.0, std::move(xTicks)};
    p.y = {yTitle, 0.0, 1.0, {}};
    f.panels.push_back(p);
    return f;
}

const std::string kLongTitle = "RW1: 97.5 % of variation (Procrustes units weighted by ALPHA 1)";

// An axis title wider than its room is read whole: the x title on more lines, which the frame
// makes room for; a y title that would not fit beside a low frame level above it, so that the
// frame starts further up the canvas's left and lower down. Where they fit, one line beside.
TEST(PictureFiles, AnAxisTitleTooLongForItsRoomIsReadWhole) {
    const double line = 10.0 * 96 / 72;  // 10-point axis titles at 96 dpi
    const Canvas narrow{300, 500, 96}, low{800, 170, 96}, wide{1600, 900, 96};
    const auto bottom = [](const Frame& f) { return f.top + f.height; };
    EXPECT_LT(bottom(layout(framed(kLongTitle, "y"), narrow)[0]), bottom(layout(framed("x", "y"), narrow)[0]) - line + 0.5);
    EXPECT_NEAR(bottom(layout(framed(kLongTitle, "y"), wide)[0]), bottom(layout(framed("x", "y"), wide)[0]), 0.5);

    const Frame beside = layout(framed("x", "y"), low)[0], above = layout(framed("x", kLongTitle), low)[0];
    EXPECT_LT(above.left, beside.left) << "no room kept for a turned title";
    EXPECT_GT(above.top, beside.top + line - 0.5) << "the title's line above the frame";
    const Frame turned = layout(framed("x", kLongTitle), wide)[0];
    EXPECT_NEAR(turned.top, layout(framed("x", "y"), wide)[0].top, 0.5) << "beside a frame it fits";
}

// Named ticks cannot be left out: too wide for their room, each takes two lines, and the frame
// rises by one.
TEST(PictureFiles, NamedTicksTooWideForTheirRoomTakeTwoLines) {
    const auto named = [](const std::vector<std::string>& names) {
        std::vector<Tick> ticks;
        for (std::size_t i = 0; i < names.size(); ++i) ticks.push_back({static_cast<double>(i + 1), names[i]});
        return framed("x", "y", ticks);
    };
    const Figure shortNames = named({"1", "2", "3"}), longNames = named({"Population 1", "Population 2", "Population 3"});
    const double tickLine = 9.0 * 96 / 72;
    const Canvas narrow{220, 400, 96}, wide{960, 400, 96};
    EXPECT_NEAR(layout(longNames, narrow)[0].height, layout(shortNames, narrow)[0].height - tickLine, 2.0);
    EXPECT_NEAR(layout(longNames, wide)[0].height, layout(shortNames, wide)[0].height, 0.5);
}

// Qt would take the C library's locale from the environment; painting leaves it as it was.
TEST(PictureFiles, PaintingKeepsTheProgramsLocale) { EXPECT_STREQ(std::setlocale(LC_ALL, nullptr), "C"); }

}  // namespace
}  // namespace kervano::plots::test
