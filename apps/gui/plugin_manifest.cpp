/*
 * Turns the manifest in the plug-in folder into a map from file name to hash, and computes the
 * hash of a file to compare with it. Reading stops at the first trouble with problem set and files
 * still empty, so a manifest is used whole or not at all.
 */
#include "plugin_manifest.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include "platform/platform.h"

namespace kervano::gui {
namespace {

// Far more than the lines of a few plug-ins.
constexpr InputBounds kManifestBounds{64 << 10, 4 << 10};

}  // namespace

PluginManifest readPluginManifest(const QString& folder) {
    PluginManifest manifest;
    const QString path = QDir(folder).filePath(QLatin1String(kPluginManifestName));
    const QString where = QLatin1String(kPluginManifestName);
    if (!QFile::exists(path)) {
        manifest.problem = QStringLiteral("the plug-in folder has no manifest %1, which the installation writes; "
                                          "reinstall Kervano")
                               .arg(where);
        return manifest;
    }
    std::string bytes;
    try {
        bytes = readBoundedInput(QFile::encodeName(path).toStdString(), kManifestBounds, "the host");
    } catch (const InputRefused& e) {
        manifest.problem =
            QStringLiteral("the manifest cannot be used (%1); reinstall Kervano").arg(QString::fromStdString(e.what()));
        return manifest;
    }
    const ParsedManifest parsed = parsePluginManifest(bytes);
    // Nonzero is the number of the line that was turned down; zero means that the text parsed.
    if (parsed.badLine) {
        manifest.problem = QStringLiteral("line %1 of the manifest %2 is not the SHA-256 and the name of a plug-in "
                                          "file of the folder, each once; reinstall Kervano")
                               .arg(parsed.badLine)
                               .arg(where);
        return manifest;
    }
    // Names are decoded as Qt decodes file names, so the keys compare equal to
    // QFileInfo::fileName() in the catalogue.
    for (const ManifestEntry& entry : parsed.files)
        manifest.files[QFile::decodeName(QByteArray::fromStdString(entry.name))] =
            QByteArray::fromStdString(entry.sha256);
    return manifest;
}

std::optional<QByteArray> fileSha256(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Reads the file through the device to its end, so it need not be held in memory whole; a read
    // error gives nothing, not the hash of a part.
    if (!hash.addData(&file)) return std::nullopt;
    return hash.result().toHex();
}

}  // namespace kervano::gui
