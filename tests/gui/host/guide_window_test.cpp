// Help > User's Guide: the guide shipped with the program, read in a window of its own: every
// page renders as Markdown, every link between pages and every picture is there, and a link
// followed shows its page.
#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextTable>
#include <QUrl>
#include <gtest/gtest.h>

#include "apps/gui/gui.h"
#include "host_test_support.h"
#include "platform/recording_ui.h"

namespace kervano::gui {
namespace {

using test_support::ScratchDir;

// Tests the user's guide from two sides. The HostGuide tests go through the Help action of a
// MainWindow and check which window or message box results, while the GuidePages tests open the
// Markdown pages directly in a GuideWindow. Both read the QTextDocument behind the browser, where
// headings, tables, links and pictures appear as block and character formats once the Markdown is
// parsed. Pages come from the folder KERVANO_DOCS_DIR names, so no installed guide is needed.
QString docs() { return QStringLiteral(KERVANO_DOCS_DIR); }
QString guidePage() { return docs() + QStringLiteral("/guide.md"); }

// The start page comes first, then the pages of the guide folder by name. entryList gives bare
// file names, so each is joined to the folder again; a missing folder adds nothing and raises no
// error.
QStringList allPages() {
    QStringList pages{guidePage()};
    const QDir folder(docs() + QStringLiteral("/guide"));
    for (const QString& name : folder.entryList({QStringLiteral("*.md")}, QDir::Files, QDir::Name))
        pages << folder.filePath(name);
    return pages;
}

// For a picture href holds the image name; for a link it is the address and width stays 0.
struct Target {
    QString href;
    bool image = false;
    qreal width = 0;  // of a picture, as shown
};

// The links and pictures of the page the browser shows.
std::vector<Target> targetsOf(const QTextDocument& document) {
    std::vector<Target> targets;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            // The picture test comes first, so a picture inside a link counts as a picture and its
            // link address is not recorded. Anchors without an address are passed over. A link
            // whose text changes format midway spans several fragments and is listed once for
            // each.
            if (format.isImageFormat())
                targets.push_back({format.toImageFormat().name(), true, format.toImageFormat().width()});
            else if (format.isAnchor() && !format.anchorHref().isEmpty()) targets.push_back({format.anchorHref(), false});
        }
    return targets;
}

// Ordinary paragraphs have heading level 0, so the same words in body text do not count, and the
// heading must match in full.
bool hasHeading(const QTextDocument& document, const QString& text) {
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        if (block.blockFormat().headingLevel() > 0 && block.text() == text) return true;
    return false;
}

// A table is not a block itself, but its cells contain blocks, and a cursor set in one of those
// reports the table around it.
bool hasTable(const QTextDocument& document) {
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QTextCursor cursor(block);
        if (cursor.currentTable()) return true;
    }
    return false;
}

class HostGuide : public ::testing::Test {
protected:
    // Settings are emptied before and after each test, so nothing a window stores reaches the next
    // one.
    HostGuide() : services_(&boxes_, nullptr) { host_test::clearHostSettings(); }
    ~HostGuide() override { host_test::clearHostSettings(); }

    // The order of these members matters: services_ takes the address of boxes_, and catalogue_
    // reads the path of pluginDir_ while it is being built, so both must come earlier.
    ScratchDir pluginDir_;
    RecordingUi boxes_;
    ScopedServices services_;
    QtUi qtUi_;
    PluginCatalogue catalogue_{QString::fromStdString(pluginDir_.path())};
};

TEST_F(HostGuide, HelpMenuOpensTheGuideOfTheInstallation) {
    MainWindow window(qtUi_, catalogue_);
    QAction* action = window.guideAction();
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text(), QStringLiteral("&User's Guide"));
    EXPECT_EQ(action->shortcut(), QKeySequence(QKeySequence::HelpContents));
    // Found where the installation keeps it, relative to the program.
    EXPECT_EQ(window.guideFile(), QString::fromStdString(userGuideFile()));
    EXPECT_TRUE(window.guideFile().endsWith(QStringLiteral("/share/kervano/doc/guide.md"))) << window.guideFile().toStdString();

    // The installed path is checked only as text above; from here the action is pointed at a page
    // that the tests can read.
    window.setGuideFile(guidePage());
    action->trigger();
    GuideWindow* guide = window.guideWindow();
    ASSERT_NE(guide, nullptr);
    EXPECT_TRUE(guide->isVisible());
    EXPECT_EQ(guide->browser()->source(), QUrl::fromLocalFile(QFileInfo(guidePage()).absoluteFilePath()));
    EXPECT_TRUE(hasHeading(*guide->browser()->document(), QStringLiteral("Kervano user's guide")));
    EXPECT_TRUE(boxes_.boxes.empty());

    // Asked again, the same window comes up, back on the contents.
    guide->browser()->setSource(QUrl::fromLocalFile(docs() + QStringLiteral("/guide/limits.md")));
    action->trigger();
    // The same pointer shows that the window was reused, and the heading below that it left the
    // limits page.
    EXPECT_EQ(window.guideWindow(), guide);
    EXPECT_TRUE(hasHeading(*guide->browser()->document(), QStringLiteral("Kervano user's guide")));
}

TEST_F(HostGuide, SaysWhereItLookedWhenTheGuideIsMissing) {
    MainWindow window(qtUi_, catalogue_);
    // A new scratch folder holds no guide.md, so the lookup has to fail. No window may be left
    // behind, and the single box must name the path tried.
    ScratchDir empty;
    const QString missing = QString::fromStdString(empty.file("guide.md"));
    window.setGuideFile(missing);
    window.guideAction()->trigger();
    EXPECT_EQ(window.guideWindow(), nullptr);
    EXPECT_EQ(boxes_.boxes, (std::vector<RecordedBox>{
                                {"The user's guide was not found: " + missing.toStdString(), style::Exclamation,
                                 "User's Guide"}}));
}

TEST(GuidePages, RenderAsMarkdownWithEveryLinkAndPictureThere) {
    const QStringList pages = allPages();
    // Without this count a missing guide folder would leave just the start page in the loop, and
    // the test would pass having checked almost nothing.
    ASSERT_GE(pages.size(), 9) << "the guide and its pages";
    for (const QString& page : pages) {
        SCOPED_TRACE(page.toStdString());
        GuideWindow window;
        window.openGuide(page);
        const QTextDocument& document = *window.browser()->document();
        // A heading and a line of contents back to the start: the page was read as Markdown.
        bool heading = false;
        // Shown as plain text, a line such as "# Title" would be a block of level 0, so a level 1
        // heading proves the parsing.
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
            heading = heading || block.blockFormat().headingLevel() == 1;
        EXPECT_TRUE(heading) << "no title heading: not read as Markdown";

        const std::vector<Target> targets = targetsOf(document);
        std::vector<Target> pictures;
        if (page != guidePage()) {
            EXPECT_FALSE(targets.empty());
        }
        for (const Target& target : targets) {
            SCOPED_TRACE(target.href.toStdString());
            // Links are relative to the page that holds them: ../guide.md on a page in the guide
            // folder leads to guide.md one level up. A section mark after # is not part of the
            // local file path, so the file is checked but not the section.
            const QUrl url = window.browser()->source().resolved(QUrl(target.href));
            // Addresses outside the local files are checked by scheme alone, which keeps the test
            // off the network.
            if (!url.isLocalFile()) {
                EXPECT_TRUE(url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
                continue;
            }
            EXPECT_TRUE(QFileInfo(url.toLocalFile()).isFile()) << "no such file: " << url.toLocalFile().toStdString();
            if (target.image) {
                // Loading goes through the browser, so an existing but empty picture file still
                // fails.
                const QVariant picture = window.browser()->loadResource(QTextDocument::ImageResource, url);
                EXPECT_TRUE(picture.isValid() && !picture.toByteArray().isEmpty()) << "the picture does not load";
                pictures.push_back(target);
            }
        }
        // Pictures fit the window.
        for (const Target& picture : pictures) {
            SCOPED_TRACE(picture.href.toStdString());
            // A width of 0 would mean that the image format carries no width at all, and the upper
            // limit alone would let that pass.
            EXPECT_GT(picture.width, 0);
            EXPECT_LE(picture.width, GuideWindow::kPictureWidth);
        }
    }
}

TEST(GuidePages, ALinkFollowedShowsItsPageAndContentsGoesBack) {
    GuideWindow window;
    window.openGuide(guidePage());
    QTextBrowser* browser = window.browser();
    QString reports;
    // The address is taken from the rendered contents, not assumed, so removing the link from the
    // start page fails the test.
    for (const Target& target : targetsOf(*browser->document()))
        if (target.href == QLatin1String("guide/reports.md")) reports = target.href;
    ASSERT_FALSE(reports.isEmpty()) << "the contents link to the reports page";

    // What a click on the link does: the browser resolves it and finds the page's kind itself.
    browser->setSource(browser->source().resolved(QUrl(reports)));
    EXPECT_TRUE(hasHeading(*browser->document(), QStringLiteral("Reports, field by field")));
    EXPECT_TRUE(hasTable(*browser->document())) << "the field tables are tables";
    EXPECT_TRUE(browser->isBackwardAvailable());

    window.contentsAction()->trigger();
    EXPECT_TRUE(hasHeading(*browser->document(), QStringLiteral("Kervano user's guide")));
}

}  // namespace
}  // namespace kervano::gui
