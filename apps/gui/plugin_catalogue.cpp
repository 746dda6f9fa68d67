/*
 * Finds the plug-in files of one folder and loads those that pass a fixed series of checks. A scan
 * hands the folder's entries one by one to load(), which compares location, manifest entry, hash
 * and metadata in that order and creates the root object last, since that step is the first to run
 * code of the file. A file that fails goes to refused_ with its reason; one that passes goes to
 * plugins_, with its loader kept in loaders_. Both lists grow with later scans, while refused_
 * starts empty at each scan.
 */
#include "plugin_catalogue.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QPluginLoader>
#include <QStringList>
#include <algorithm>

#include "plugin_manifest.h"
#include "platform/platform.h"

namespace kervano::gui {
namespace {

const char* const kMetadataKeys[] = {"component", "class", "title"};

int rankOf(const QString& component) {
    if (component == QLatin1String("KervanoMorphometry")) return 0;
    if (component == QLatin1String("KervanoGenetics")) return 1;
    return 2;
}

// canonicalFilePath() gives an empty string for a path that does not exist, so callers need one
// test for both an unset and a missing folder. The empty name is kept apart because QFileInfo has
// no file to resolve for it.
QString canonicalFolderOf(const QString& folder) {
    return folder.isEmpty() ? QString() : QFileInfo(folder).canonicalFilePath();
}

}  // namespace

PluginCatalogue::PluginCatalogue() : PluginCatalogue(QString::fromStdString(pluginFolder())) {}

PluginCatalogue::PluginCatalogue(const QString& folder) : folder_(folder) {}

// Destroying a loader leaves its file loaded, so the plug-ins' code stays for the life of the
// process, however long their objects live.
PluginCatalogue::~PluginCatalogue() = default;

// Ranks decide first and names only break ties: KervanoGenetics (1) comes before "Alpha" (2),
// though not by the alphabet. Two components outside the first two both rank 2 and are compared
// without regard to case.
bool PluginCatalogue::listedBefore(const QString& componentA, const QString& componentB) {
    const int a = rankOf(componentA);
    const int b = rankOf(componentB);
    if (a != b) return a < b;
    return QString::compare(componentA, componentB, Qt::CaseInsensitive) < 0;
}

const PluginFile* PluginCatalogue::find(const QString& component) const {
    for (const PluginFile& p : plugins_)
        if (p.component == component) return &p;
    return nullptr;
}

// Returns nullptr so that load() can note the reason and leave in one statement.
const PluginFile* PluginCatalogue::refuse(const QString& path, const QString& reason) {
    refused_.push_back({path, reason});
    return nullptr;
}

void PluginCatalogue::scan() {
    refused_.clear();
    const QString canonicalFolder = canonicalFolderOf(folder_);
    if (canonicalFolder.isEmpty()) return;
    const QDir dir(canonicalFolder);
    // QDir::System brings in links whose target is gone and QDir::Hidden the dot files, so these
    // too get a refusal with a reason instead of being passed over in silence.
    const QFileInfoList entries =
        dir.entryInfoList(QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries)
        if (entry.fileName() != QLatin1String(kPluginManifestName)) load(entry.absoluteFilePath());
    // What the installation put here and is gone says why an analysis is missing.
    for (const auto& listed : readPluginManifest(canonicalFolder).files)
        if (!dir.exists(listed.first))
            refuse(dir.filePath(listed.first),
                   QStringLiteral("listed in the manifest %1 but not in the folder; reinstall Kervano")
                       .arg(QLatin1String(kPluginManifestName)));
}

const PluginFile* PluginCatalogue::load(const QString& path) {
    const QString canonicalFolder = canonicalFolderOf(folder_);
    if (canonicalFolder.isEmpty()) return refuse(path, QStringLiteral("the plug-in folder does not exist"));
    const QFileInfo given(path);
    // Both the name and what it stands for must be in the folder itself.
    if (canonicalFolderOf(given.absolutePath()) != canonicalFolder)
        return refuse(path, QStringLiteral("not in the plug-in folder %1").arg(folder_));
    const QString canonical = given.canonicalFilePath();
    if (canonical.isEmpty())
        return refuse(path, given.isSymLink() ? QStringLiteral("a link to a file that does not exist")
                                              : QStringLiteral("the file does not exist"));
    const QFileInfo real(canonical);
    // canonical has all links resolved, so comparing its folder with the canonical folder catches
    // a link that sits inside but points elsewhere. Equality, not a prefix test, also turns away
    // files of subfolders.
    if (real.absolutePath() != canonicalFolder)
        return refuse(path, QStringLiteral("a link to %1, outside the plug-in folder").arg(canonical));
    if (!real.isFile()) return refuse(path, QStringLiteral("not a regular file"));
    // A plug-in loaded earlier is returned before its manifest entry and hash are looked at, so a
    // second scan keeps it. Without this it would reach the component test below and be refused as
    // a duplicate of itself.
    for (const PluginFile& p : plugins_)
        if (p.path == canonical) return &p;

    // Only what the installation put here, as it put it: a copy under another name, a file
    // changed since, or any other file is not loaded.
    const PluginManifest manifest = readPluginManifest(canonicalFolder);
    if (!manifest.problem.isEmpty()) return refuse(path, manifest.problem);
    // Looked up by the name of the resolved file, so a link within the folder counts as the file
    // it points to.
    const auto listed = manifest.files.find(real.fileName());
    if (listed == manifest.files.end())
        return refuse(path, QStringLiteral("not listed in the manifest %1: only the plug-ins installed with Kervano "
                                           "are loaded")
                                .arg(QLatin1String(kPluginManifestName)));
    const std::optional<QByteArray> sha256 = fileSha256(canonical);
    if (!sha256) return refuse(path, QStringLiteral("cannot be read"));
    if (*sha256 != listed->second)
        return refuse(path, QStringLiteral("its SHA-256 is not the one the manifest %1 lists: the file has changed "
                                           "since it was installed; reinstall Kervano")
                                .arg(QLatin1String(kPluginManifestName)));

    // Only the metadata are read here: nothing of the file runs before it has passed.
    auto loader = std::make_unique<QPluginLoader>(canonical);
    const QJsonObject metadata = loader->metaData();
    if (metadata.isEmpty()) return refuse(path, QStringLiteral("not a Qt plug-in"));
    const QString iid = metadata.value(QLatin1String("IID")).toString();
    if (iid != QLatin1String(kPluginInterfaceId))
        return refuse(path, QStringLiteral("interface \"%1\" instead of \"%2\"").arg(iid, kPluginInterfaceId));
    const QJsonObject own = metadata.value(QLatin1String("MetaData")).toObject();
    QStringList values;
    QStringList missing;
    for (const char* key : kMetadataKeys) {
        const QString value = own.value(QLatin1String(key)).toString().trimmed();
        values << value;
        if (value.isEmpty()) missing << QStringLiteral("\"%1\"").arg(QLatin1String(key));
    }
    if (!missing.isEmpty())
        return refuse(path, QStringLiteral("its metadata do not name %1").arg(missing.join(QStringLiteral(", "))));
    // Components are the key of find(), so the first file to provide one keeps it. As scan() goes
    // by file name, that is the earlier name among new files.
    if (const PluginFile* other = find(values[0]))
        return refuse(path, QStringLiteral("%1 already provides %2").arg(QFileInfo(other->path).fileName(), values[0]));

    // instance() loads the library and creates its root object, so code of the file runs from here
    // on.
    QObject* root = loader->instance();
    if (!root) return refuse(path, QStringLiteral("cannot be loaded: %1").arg(loader->errorString()));
    auto* plugin = qobject_cast<KervanoPlugin*>(root);
    if (!plugin) {
        // Dropping the loader alone would leave the library loaded, so it is unloaded explicitly.
        // The message is fixed text and needs nothing from the loader.
        loader->unload();
        return refuse(path, QStringLiteral("its root object does not provide the plug-in interface"));
    }

    PluginFile file{canonical, values[0], values[1], values[2], plugin};
    loaders_.push_back(std::move(loader));
    plugins_.push_back(std::move(file));
    std::stable_sort(plugins_.begin(), plugins_.end(),
                     [](const PluginFile& a, const PluginFile& b) { return listedBefore(a.component, b.component); });
    // push_back may move the whole vector and the sort moves its elements, so the entry is looked
    // up again by component. PluginFile pointers handed out earlier may now show another entry;
    // the KervanoPlugin pointers inside are unaffected.
    return find(values[0]);
}

}  // namespace kervano::gui
