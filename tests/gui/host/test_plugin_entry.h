#pragma once
// The class object of the test plug-ins: Start finds the container by the window id in its
// "hwnd" property, as the real analyses do, and puts a label there that says how many specimens
// the data object held then. The live entries are counted in a property of the application,
// which the tests read without linking the plug-in.
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <QVariant>
#include <QWidget>

#include "global/ui/plugin_entry.h"

namespace host_test {

inline constexpr const char* kLiveEntries = "hostTestLiveEntries";
inline constexpr const char* kSeenHandle = "seenHandle";

inline void countEntries(int change) {
    qApp->setProperty(kLiveEntries, qApp->property(kLiveEntries).toInt() + change);
}

class LabelEntry final : public kervano::PluginEntry {
public:
    explicit LabelEntry(bool failAfterShowing) : fail_(failAfterShowing) { countEntries(+1); }
    ~LabelEntry() override {
        delete label_;
        countEntries(-1);
    }

    void Start(kervano::IKERVANO_DATA& data, QObject* form) override {
        const QVariant handle = form ? form->property(kervano::kContainerHandleProperty) : QVariant();
        bool ok = false;
        const qulonglong id = handle.toULongLong(&ok);
        QWidget* container = ok ? QWidget::find(static_cast<WId>(id)) : nullptr;
        if (!container) throw kervano::RuntimeError(438, "Object doesn't support this property or method");

        long specimens = 0;
        const kervano::T_MetaData store = data.MetaData().as<kervano::T_MetaData>();
        for (const auto& dataset : store.MetaPopulation)
            for (const auto& population : dataset.Population)
                for (const auto& family : population.Family) specimens += static_cast<long>(family.Individual.size());

        label_ = new QLabel(QStringLiteral("%1 specimens").arg(specimens), container);
        label_->setObjectName(QStringLiteral("testAnalysisWindow"));
        label_->setProperty(kSeenHandle, id);
        auto* layout = new QVBoxLayout(container);
        layout->addWidget(label_);
        label_->show();
        if (fail_) throw kervano::RuntimeError(kervano::err::InvalidCall, "The test analysis cannot start");
    }

    QWidget* window() const override { return label_; }

private:
    bool fail_;
    QPointer<QLabel> label_;
};

}  // namespace host_test
