/*
 * Shows Markdown pages in a text browser with a small toolbar. openGuide sets the page and keeps
 * its path as home; after that the browser follows links and keeps the history by itself, and its
 * signals switch Back and Forward on and off. Whenever the page changes, fitPictures scales down
 * the pictures that are too wide.
 */
#include "guide_window.h"

#include <QAction>
#include <QFileInfo>
#include <QImage>
#include <QKeySequence>
#include <QStyle>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QScreen>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>
#include <vector>

namespace kervano::gui {

// Qt::Window makes this a top-level window even with a parent, which still owns it.
GuideWindow::GuideWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("guideWindow"));
    setWindowTitle(tr("Kervano User's Guide"));
    // 900 x 760, or most of a smaller screen.
    QSize size(900, 760);
    // With 1366 x 768 available the limit is 1229 x 691, so the window opens at 900 x 691.
    if (const QScreen* shown = screen()) size = size.boundedTo(shown->availableSize() * 9 / 10);
    resize(size);

    auto* toolbar = new QToolBar(this);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    back_ = toolbar->addAction(style()->standardIcon(QStyle::SP_ArrowBack), tr("&Back"));
    back_->setShortcut(QKeySequence::Back);
    forward_ = toolbar->addAction(style()->standardIcon(QStyle::SP_ArrowForward), tr("&Forward"));
    forward_->setShortcut(QKeySequence::Forward);
    contents_ = toolbar->addAction(style()->standardIcon(QStyle::SP_DirHomeIcon), tr("&Contents"));
    contents_->setObjectName(QStringLiteral("actionGuideContents"));

    browser_ = new QTextBrowser(this);
    browser_->setObjectName(QStringLiteral("guideBrowser"));
    // Links between pages stay in the window; a web address goes to the system's browser.
    browser_->setOpenExternalLinks(true);
    browser_->setOpenLinks(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolbar);
    layout->addWidget(browser_);

    back_->setEnabled(false);
    forward_->setEnabled(false);
    connect(back_, &QAction::triggered, browser_, &QTextBrowser::backward);
    connect(forward_, &QAction::triggered, browser_, &QTextBrowser::forward);
    connect(browser_, &QTextBrowser::backwardAvailable, back_, &QAction::setEnabled);
    connect(browser_, &QTextBrowser::forwardAvailable, forward_, &QAction::setEnabled);
    // The signal comes once the new page is in the document, so its pictures can be walked; going
    // back or forward raises it as well.
    connect(browser_, &QTextBrowser::sourceChanged, this, &GuideWindow::fitPictures);
    connect(contents_, &QAction::triggered, this, [this] {
        if (!home_.isEmpty()) browser_->setSource(QUrl::fromLocalFile(home_), QTextDocument::MarkdownResource);
    });
}

// Walks the page's text fragments, loads each picture to learn its real size and gives the wide
// ones a format with a set width and height.
void GuideWindow::fitPictures() {
    // The pictures are found first and resized afterwards, so the walk sees the page unchanged.
    struct Resized {
        int position;
        int length;
        QTextImageFormat format;
    };
    std::vector<Resized> resized;
    QTextDocument* document = browser_->document();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.charFormat().isImageFormat()) continue;
            QTextImageFormat picture = fragment.charFormat().toImageFormat();
            // The page names its pictures relative to itself, so the name is resolved against the
            // page's own address.
            const QUrl url = browser_->source().resolved(QUrl(picture.name()));
            const QImage image = QImage::fromData(browser_->loadResource(QTextDocument::ImageResource, url).toByteArray());
            // A picture that cannot be loaded, or is narrow enough already, keeps its format.
            if (image.isNull() || image.width() <= kPictureWidth) continue;
            picture.setWidth(kPictureWidth);
            // Keeps the proportions: 1680 x 1000 becomes 840 x 500. The cast keeps the division
            // from being cut to a whole number.
            picture.setHeight(static_cast<qreal>(image.height()) * kPictureWidth / image.width());
            resized.push_back({fragment.position(), fragment.length(), picture});
        }
    }
    for (const Resized& r : resized) {
        QTextCursor cursor(document);
        // The positions noted in the walk still hold, because a change of format adds and removes
        // no characters.
        cursor.setPosition(r.position);
        cursor.setPosition(r.position + r.length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(r.format);
    }
}

void GuideWindow::openGuide(const QString& file) {
    // Made absolute so that Contents finds the page again even if the working folder changes.
    home_ = QFileInfo(file).absoluteFilePath();
    browser_->setSource(QUrl::fromLocalFile(home_), QTextDocument::MarkdownResource);
}

}  // namespace kervano::gui
