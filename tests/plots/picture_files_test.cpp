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

// Qt would take the C library's locale from the environment; painting leaves it as it was.
TEST(PictureFiles, PaintingKeepsTheProgramsLocale) { EXPECT_STREQ(std::setlocale(LC_ALL, nullptr), "C"); }

}  // namespace
}  // namespace kervano::plots::test
