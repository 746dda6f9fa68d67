// Figures as files: a white image for PNG, Qt's SVG generator for SVG, and the QGuiApplication a
// program without one needs before it can measure and draw text.
#include <cstdio>
#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>
#include <algorithm>
#include <cctype>
#include <clocale>
#include <cmath>

#include "plot_internal.h"
#include "platform/platform.h"

namespace kervano::plots {
namespace {

bool endsWith(const std::string& path, const std::string& suffix) {
    if (path.size() <= suffix.size()) return false;
    return std::equal(suffix.rbegin(), suffix.rend(), path.rbegin(),
                      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

[[noreturn]] void cannotWrite(const std::string& path) { throw PictureFileError("cannot write " + path); }

// The picture's bytes replace path once they are all there, as a report's do.
void replaceWith(const std::string& path, const QByteArray& bytes) {
    try {
        replaceFile(path, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    } catch (const FileError& e) {
        throw PictureFileError("cannot write " + path + " (" + e.problem + ")");
    }
}

void saveSvg(const Figure& figure, const Canvas& canvas, const std::string& path) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(QSize(canvas.width, canvas.height));
    svg.setViewBox(QRect(0, 0, canvas.width, canvas.height));
    svg.setResolution(canvas.dpi);
    svg.setTitle(QString::fromUtf8(figure.title.c_str()));
    svg.setDescription(QStringLiteral("Drawn by Kervano"));
    QPainter painter;
    if (!painter.begin(&svg)) cannotWrite(path);
    paint(painter, figure, canvas);
    painter.end();
    if (bytes.isEmpty()) cannotWrite(path);
    replaceWith(path, bytes);
}

// While Qt starts, its warnings about the session (no runtime folder, no display) say nothing
// about the pictures; errors still show.
void startupMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg) std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

}  // namespace

std::string pictureFormat(const std::string& path) {
    if (endsWith(path, ".png")) return "png";
    if (endsWith(path, ".svg")) return "svg";
    return "";
}

QImage image(const Figure& figure, const Canvas& canvas) {
    QImage picture(canvas.width, canvas.height, QImage::Format_RGB32);
    const int dotsPerMetre = static_cast<int>(std::lround(canvas.dpi / 0.0254));
    picture.setDotsPerMeterX(dotsPerMetre);
    picture.setDotsPerMeterY(dotsPerMetre);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    paint(painter, figure, canvas);
    return picture;
}

void save(const Figure& figure, const Canvas& canvas, const std::string& path) {
    const std::string format = pictureFormat(path);
    if (format == "svg") return saveSvg(figure, canvas, path);
    if (format != "png") throw PictureFileError(path + ": name a picture file ending in .png or .svg");
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!image(figure, canvas).save(&buffer, "PNG")) cannotWrite(path);
    replaceWith(path, bytes);
}

struct GuiForPainting::App {
    int argc = 3;
    char name[8] = "kervano";
    char flag[10] = "-platform";
    char platform[10] = "offscreen";
    char* argv[4] = {name, flag, platform, nullptr};
    std::unique_ptr<QGuiApplication> app;
};

GuiForPainting::GuiForPainting() {
    if (QCoreApplication::instance()) return;
    app_ = std::make_unique<App>();
    // Qt sets the C library's locale from the environment; numbers in files must stay as they are.
    const std::string locale = std::setlocale(LC_ALL, nullptr);
    const QtMessageHandler previous = qInstallMessageHandler(startupMessages);
    app_->app = std::make_unique<QGuiApplication>(app_->argc, app_->argv);
    qInstallMessageHandler(previous);
    std::setlocale(LC_ALL, locale.c_str());
}

GuiForPainting::~GuiForPainting() = default;

}  // namespace kervano::plots
