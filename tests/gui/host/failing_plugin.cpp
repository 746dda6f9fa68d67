// A valid plug-in whose Start fails after it has made its window.
#include <QObject>

#include "test_plugin_entry.h"

class HostTestFailing : public QObject, public kervano::KervanoPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID KERVANO_PLUGIN_IID FILE "failing_plugin.json")
    Q_INTERFACES(kervano::KervanoPlugin)
public:
    std::unique_ptr<kervano::PluginEntry> createEntry() override { return std::make_unique<host_test::LabelEntry>(true); }
};

#include "failing_plugin.moc"
