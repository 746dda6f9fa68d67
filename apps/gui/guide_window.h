#pragma once
// The user's guide, read inside the desktop: its Markdown pages as the installation ships them,
// with the links between pages and the screenshots, and nothing fetched from the network.
#include <QString>
#include <QWidget>

class QAction;
class QTextBrowser;

namespace kervano::gui {

class GuideWindow : public QWidget {
    Q_OBJECT
public:
    explicit GuideWindow(QWidget* parent = nullptr);

    // Shows the page (a Markdown file) and makes it the page Contents goes back to.
    void openGuide(const QString& file);

    QTextBrowser* browser() const { return browser_; }
    QAction* contentsAction() const { return contents_; }

    // Pictures are shown at most this wide (the screenshots are wider than the window).
    static constexpr int kPictureWidth = 840;

private:
    void fitPictures();

    QTextBrowser* browser_ = nullptr;
    QAction* back_ = nullptr;
    QAction* forward_ = nullptr;
    QAction* contents_ = nullptr;
    QString home_;
};

}  // namespace kervano::gui
