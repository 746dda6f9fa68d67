// A plug-in as the host expects one: the right interface and all its metadata.
#include <QObject>

#include "test_plugin_entry.h"

class HostTestAnalysis : public QObject, public kervano::KervanoPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID KERVANO_PLUGIN_IID FILE "valid_plugin.json")
    Q_INTERFACES(kervano::KervanoPlugin)
public:
    std::unique_ptr<kervano::PluginEntry> createEntry() override { return std::make_unique<host_test::LabelEntry>(false); }
};

#include "valid_plugin.moc"
