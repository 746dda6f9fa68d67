/*
 * Finds the host's container widget from the window id it publishes and turns a plug-in window
 * into a child laid out inside it.
 */
#include "window_entry.h"

#include <QVBoxLayout>

namespace kervano {

QWidget* containerWidget(QObject* MyForm) {
    const QVariant handle = MyForm ? MyForm->property(kContainerHandleProperty) : QVariant();
    bool ok = false;
    const qulonglong id = handle.toULongLong(&ok);
    QWidget* widget = ok ? QWidget::find(static_cast<WId>(id)) : nullptr;
    if (!widget) throw RuntimeError(438, "Object doesn't support this property or method");
    return widget;
}

void embedInContainer(QWidget* window, QWidget* container) {
    window->setParent(container);
    // Comes after setParent, which resets the flags and hides the window, so the caller has to
    // show it afterwards.
    window->setWindowFlags(Qt::Widget);  // a child: no caption, no border, no system menu
    QLayout* layout = container->layout();
    if (!layout) {
        layout = new QVBoxLayout(container);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    layout->addWidget(window);
}

}  // namespace kervano
