/*
 * Answers --version and --help straight from argv, then starts Qt, settles the number and message
 * locale, sorts Qt's leftover arguments into files and runs the main window. The order matters:
 * the early answers work without a display, and the locale is set once QApplication exists because
 * its constructor resets the C library's. A wrong option ends the program with status 2 before a
 * window is made; otherwise the status is the event loop's.
 */
#include "gui_app.h"

#include <QApplication>
#include <QIcon>
#include <QLocale>
#include <QStringList>
#include <QTimer>
#include <clocale>
#include <cstdio>
#include <string>
#include <string_view>

#include "main_window.h"
#include "plugin_catalogue.h"
#include "qt_ui.h"

namespace kervano::gui {
namespace {

const char* const kUsage =
    "Usage: kervano-gui [OPTION]... [FILE]...\n"
    "The Kervano desktop: loads the landmark and phenotype files named and offers the analyses\n"
    "found in the installation's plug-in folder.\n"
    "\n"
    "Options:\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "  --         take every argument after it as a file\n"
    "\n"
    "Qt's own options, such as -platform NAME, are accepted as well.\n";

}  // namespace

// German settings give ','. A separator outside ASCII, such as the Arabic U+066B, gives '.', and
// so does a blank, as the range starts above 0x20.
char reportDecimalSeparator(const QLocale& locale) {
    const QString point = locale.decimalPoint();
    if (point.size() == 1 && point.at(0).unicode() > 0x20 && point.at(0).unicode() < 0x7f)
        return static_cast<char>(point.at(0).unicode());
    return '.';
}

void applyRegionalSettings() {
    std::setlocale(LC_NUMERIC, "C");
    // "No such file or directory", not the system's translation, inside an English message.
    std::setlocale(LC_MESSAGES, "C");
    setDecimalSeparator(reportDecimalSeparator(QLocale()));
}

int runGui(int argc, char** argv) {
    // Answered before any display is needed.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // What follows "--" is a file name, so "-- --version" opens a file of that name and prints
        // nothing.
        if (arg == "--") break;
        if (arg == "--version") {
            std::printf("kervano-gui %s\n", kervanoVersion());
            return 0;
        }
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            const std::string guide = userGuideFile();
            std::printf("\nUser's guide: %s (Help > User's Guide); manual page: man kervano-gui\n",
                        guide.empty() ? "docs/guide.md in the Kervano sources" : guide.c_str());
            return 0;
        }
    }

    // The analysis containers are native windows; their neighbours need not be.
    QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
    QApplication app(argc, argv);
    applyRegionalSettings();
    QCoreApplication::setOrganizationName(QStringLiteral("Kervano"));
    QCoreApplication::setApplicationName(QStringLiteral("kervano-gui"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(kervanoVersion()));
    QGuiApplication::setDesktopFileName(QStringLiteral("kervano-gui"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("kervano"), QIcon(QStringLiteral(":/kervano/kervano.svg"))));

    // Qt has taken its own options out of the arguments by now.
    QStringList files;
    bool onlyFiles = false;
    const QStringList arguments = QCoreApplication::arguments();
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& arg = arguments.at(i);
        if (!onlyFiles && arg == QLatin1String("--")) {
            // This first "--" is dropped; a second one is taken as a file. A lone "-" is a file
            // too, as the option test asks for more than one character.
            onlyFiles = true;
        } else if (!onlyFiles && arg.size() > 1 && arg.startsWith(QLatin1Char('-'))) {
            std::fprintf(stderr, "kervano-gui: unknown option %s\nTry 'kervano-gui --help'.\n",
                         arg.toLocal8Bit().constData());
            return 2;
        } else {
            files << arg;
        }
    }

    // These locals are destroyed in reverse: the window goes first, while the catalogue and the
    // services it holds references to still exist.
    QtUi qtUi;
    const ScopedServices services(&qtUi, nullptr);
    PluginCatalogue plugins;
    // Scanned before the window is built, since its constructor makes the menu from the plug-ins
    // found.
    plugins.scan();
    MainWindow window(qtUi, plugins);
    qtUi.setDialogParent(&window);
    window.show();
    // Loaded once the window is up, so that a file's message boxes have a window to sit over.
    if (!files.isEmpty()) QTimer::singleShot(0, &window, [&window, files] { window.openFiles(files); });
    return QApplication::exec();
}

}  // namespace kervano::gui
