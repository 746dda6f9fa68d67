// A Qt plug-in of another interface. Loading it would set an environment variable, so the tests
// can tell that the host refused it without running any of it.
#include <QObject>
#include <QtPlugin>
#include <cstdlib>

namespace {
[[maybe_unused]] const int kLoaded = ::setenv("KERVANO_HOST_TEST_FOREIGN_RAN", "1", 1);
}

class HostTestForeign : public QObject {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.example.Other/1.0" FILE "foreign_plugin.json")
};

#include "foreign_plugin.moc"
