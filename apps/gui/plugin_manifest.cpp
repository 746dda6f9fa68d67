#include "plugin_manifest.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QStringList>

#include "platform/platform.h"

namespace kervano::gui {
namespace {

// Far more than the lines of a few plug-ins.
constexpr InputBounds kManifestBounds{64 << 10, 4 << 10};

bool isSha256(const QByteArray& text) {
    if (text.size() != 64) return false;
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
    return true;
}

// A name of a file of the folder itself: no folder part, not "." or "..".
bool isPlainName(const QString& name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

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
        manifest.problem = QStringLiteral("the manifest cannot be used (%1); reinstall Kervano").arg(QString::fromStdString(e.what()));
        return manifest;
    }
    const QList<QByteArray> lines = QByteArray::fromStdString(bytes).split('\n');
    for (qsizetype n = 0; n < lines.size(); ++n) {
        QByteArray line = lines[n];
        if (line.endsWith('\r')) line.chop(1);
        if (line.isEmpty()) continue;
        // "HASH  NAME", or "HASH *NAME" as sha256sum --binary writes it.
        const QByteArray hash = line.left(64);
        const bool separated = line.size() > 66 && line[64] == ' ' && (line[65] == ' ' || line[65] == '*');
        const QString name = separated ? QFile::decodeName(line.mid(66)) : QString();
        if (!isSha256(hash) || !separated || !isPlainName(name) || manifest.files.count(name)) {
            manifest.files.clear();
            manifest.problem = QStringLiteral("line %1 of the manifest %2 is not the SHA-256 and the name of a "
                                              "plug-in file of the folder, each once; reinstall Kervano")
                                   .arg(n + 1)
                                   .arg(where);
            return manifest;
        }
        manifest.files[name] = hash.toLower();
    }
    return manifest;
}

std::optional<QByteArray> fileSha256(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file)) return std::nullopt;
    return hash.result().toHex();
}

}  // namespace kervano::gui
