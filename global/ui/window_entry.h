#pragma once
// The class object both plug-ins share (clsMorphometry, clsGenetics): Start stores the data
// object for the component, creates the window, embeds it in the host's container, fills its
// tree and shows it; destroying the object unloads the window.
#include <QVariant>
#include <QWidget>
#include <memory>

#include "analysis_window.h"
#include "plugin_entry.h"

namespace kervano {

// The widget whose window id the container's "hwnd" property holds, read by name now. Without
// that property, or when no widget has that id: "Object doesn't support this property or
// method" (438).
QWidget* containerWidget(QObject* MyForm);

// Makes window a borderless child of container that fills it and resizes with it.
void embedInContainer(QWidget* window, QWidget* container);

template <class Window>
class WindowEntry final : public PluginEntry {
public:
    // moduleData is the component's one reference to the host's data object.
    explicit WindowEntry(IKERVANO_DATA*& moduleData) : moduleData_(moduleData) {}
    ~WindowEntry() override { window_.reset(); }

    void Start(IKERVANO_DATA& robjKERVANO_DATA, QObject* MyForm) override {
        moduleData_ = &robjKERVANO_DATA;
        window_ = std::make_unique<Window>();
        embedInContainer(window_.get(), containerWidget(MyForm));
        window_->blnLoadDatasets();  // shown even when it only says that no data are available
        window_->show();
    }

    QWidget* window() const override { return window_.get(); }
    QList<QAction*> commands() const override { return window_ ? window_->commands() : QList<QAction*>(); }
    QList<QAction*> exports() const override { return window_ ? window_->exports() : QList<QAction*>(); }

private:
    IKERVANO_DATA*& moduleData_;
    std::unique_ptr<Window> window_;
};

}  // namespace kervano
