// A plug-in of the right interface whose metadata lack the title. Loading it would set an
// environment variable, so the tests can tell that the host refused it without running it.
#include <QObject>
#include <cstdlib>

#include "test_plugin_entry.h"

namespace {
[[maybe_unused]] const int kLoaded = ::setenv("KERVANO_HOST_TEST_UNTITLED_RAN", "1", 1);
}

class HostTestUntitled : public QObject, public kervano::KervanoPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID KERVANO_PLUGIN_IID FILE "untitled_plugin.json")
    Q_INTERFACES(kervano::KervanoPlugin)
public:
    std::unique_ptr<kervano::PluginEntry> createEntry() override { return std::make_unique<host_test::LabelEntry>(false); }
};

#include "untitled_plugin.moc"
