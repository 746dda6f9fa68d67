/*
 * Checks which plug-in files the catalogue loads and the exact reason it records for each one it
 * refuses. A test usually fills a scratch folder, builds a catalogue on it, calls scan() and
 * compares the loaded components and the refusals, while load() is tried with single paths. The
 * folder's manifest, plugins.sha256, ties each file name to a digest. copyPlugins() leaves such a
 * manifest behind, and files added by other means are not in it until listAllInManifest() runs.
 * Whether a file is refused for its own faults or for not being listed therefore depends on the
 * order of these steps.
 */
#include <QDir>
#include <QFileInfo>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "apps/gui/gui.h"
#include "host_test_support.h"

namespace kervano::gui {
namespace {

using host_test::builtPlugin;
using host_test::copyPlugins;
using test_support::ScratchDir;

QString q(const std::string& s) { return QString::fromStdString(s); }

// Resolves links and ".." in the path, as the catalogue does for a loaded file, so the comparison
// holds even if the scratch folder is itself reached through a link. The result is empty for a
// file that does not exist.
QString canonical(const std::string& path) { return QFileInfo(q(path)).canonicalFilePath(); }

// The reason a file of the folder was refused, or "" when it was not.
QString reasonFor(const PluginCatalogue& catalogue, const std::string& path) {
    // Compares absolute rather than canonical paths: a link has to stay distinct from its target,
    // and a dangling link or a deleted file has no canonical path at all.
    for (const RefusedFile& r : catalogue.refused())
        if (QFileInfo(r.path).absoluteFilePath() == QFileInfo(q(path)).absoluteFilePath()) return r.reason;
    return {};
}

// Keeps the catalogue's order, so comparing the list checks the order as well as the contents.
QStringList components(const PluginCatalogue& catalogue) {
    QStringList out;
    for (const PluginFile& p : catalogue.plugins()) out << p.component;
    return out;
}

// Mixes two usable plug-ins with files that fail for different reasons. The failing plug-in is
// named first when copying, yet the analysis comes first in the catalogue, so the order does not
// come from the copying.
TEST(HostPluginCatalogue, LoadsThePluginsOfItsFolderAndRefusesTheRestWithReasons) {
    const ScratchDir dir;
    copyPlugins(dir, {"HostTestFailing", "HostTestAnalysis", "HostTestForeign", "HostTestUntitled"});
    dir.write("README.txt", "not a plug-in\n");
    // Subfolders are not searched.
    std::filesystem::create_directory(dir.file("more"));
    // If subfolders were searched, this copy would show up as a further plug-in or refusal and
    // upset the counts below.
    std::filesystem::copy_file(builtPlugin("HostTestAnalysis"), dir.file("more/libOther.so"));
    // Each of these judged by what it is, not by its absence from the manifest.
    host_test::listAllInManifest(dir);

    PluginCatalogue catalogue(q(dir.path()));
    catalogue.scan();

    // Stops the test on a wrong list, because the elements are accessed by index afterwards.
    ASSERT_EQ(components(catalogue), QStringList({"KervanoTestAnalysis", "KervanoTestFailing"}));
    const PluginFile& analysis = catalogue.plugins()[0];
    EXPECT_EQ(analysis.path, canonical(dir.file("libHostTestAnalysis.so")));
    EXPECT_EQ(analysis.className, QStringLiteral("clsTestAnalysis"));
    EXPECT_EQ(analysis.title, QStringLiteral("Test analysis"));
    ASSERT_NE(analysis.plugin, nullptr);
    // Shows that the library was really loaded and its code can be called, beyond its metadata
    // being read.
    EXPECT_NE(analysis.plugin->createEntry(), nullptr);
    EXPECT_EQ(catalogue.plugins()[1].title, QStringLiteral("Failing analysis"));
    // find() returns the address of the element in plugins(), not a copy, and null for a component
    // that was refused.
    EXPECT_EQ(catalogue.find(QStringLiteral("KervanoTestFailing")), &catalogue.plugins()[1]);
    EXPECT_EQ(catalogue.find(QStringLiteral("KervanoTestForeign")), nullptr);

    struct Refusal {
        const char* file;
        const char* reason;
    };
    const std::vector<Refusal> refusals = {
        {"libHostTestForeign.so", "interface \"org.example.Other/1.0\" instead of \"org.kervano.Plugin/1.0\""},
        {"libHostTestUntitled.so", "its metadata do not name \"title\""},
        {"README.txt", "not a Qt plug-in"},
    };
    // The exact number matters: together with the loop it shows that nothing else was refused.
    EXPECT_EQ(catalogue.refused().size(), refusals.size());
    for (const Refusal& r : refusals) EXPECT_EQ(reasonFor(catalogue, dir.file(r.file)), QString::fromLatin1(r.reason)) << r.file;

    // The refused plug-ins were judged by their metadata: none of their code ran.
    EXPECT_EQ(std::getenv("KERVANO_HOST_TEST_FOREIGN_RAN"), nullptr);
    EXPECT_EQ(std::getenv("KERVANO_HOST_TEST_UNTITLED_RAN"), nullptr);
}

// The folder holds one real file and three links: one leading outside, one leading nowhere and one
// to the real file.
TEST(HostPluginCatalogue, RefusesALinkThatLeadsOutOfTheFolder) {
    const ScratchDir dir;
    copyPlugins(dir, {"HostTestFailing"});
    std::filesystem::create_symlink(builtPlugin("HostTestAnalysis"), dir.file("libLinked.so"));
    std::filesystem::create_symlink(dir.file("nothing.so"), dir.file("libDangling.so"));
    // A link to a file of the folder itself is that file.
    std::filesystem::create_symlink(dir.file("libHostTestFailing.so"), dir.file("libAlias.so"));

    PluginCatalogue catalogue(q(dir.path()));
    catalogue.scan();

    EXPECT_EQ(components(catalogue), QStringList({"KervanoTestFailing"}));
    // The path is that of the real file, whichever of its two names the scan met first.
    EXPECT_EQ(catalogue.plugins()[0].path, canonical(dir.file("libHostTestFailing.so")));
    // The reason names the target of the link, so the reader learns where it leads.
    EXPECT_EQ(reasonFor(catalogue, dir.file("libLinked.so")),
              QStringLiteral("a link to %1, outside the plug-in folder").arg(canonical(builtPlugin("HostTestAnalysis"))));
    EXPECT_EQ(reasonFor(catalogue, dir.file("libDangling.so")), QStringLiteral("a link to a file that does not exist"));
    // Only the outward and the dangling link are refused; the alias adds neither a second plug-in
    // nor a refusal.
    EXPECT_EQ(catalogue.refused().size(), 2U);
}

// Calls load() without a scan, so each path is judged on its own and each failure adds exactly one
// refusal.
TEST(HostPluginCatalogue, LoadsNothingFromOutsideTheFolder) {
    const ScratchDir dir;
    const ScratchDir elsewhere;
    copyPlugins(elsewhere, {"HostTestAnalysis"});
    // The folder has to exist for the paths through "sub/.." to resolve, and it also serves as the
    // case of something that is not a regular file.
    std::filesystem::create_directory(dir.file("sub"));
    copyPlugins(dir, {"HostTestFailing"});
    PluginCatalogue catalogue(q(dir.path()));

    struct Case {
        std::string path;
        QString reason;
    };
    const QString outside = QStringLiteral("not in the plug-in folder %1").arg(q(dir.path()));
    // The third path starts with the folder's own name but climbs out to its neighbour, so
    // comparing the beginning of the text would accept it. The fourth names a file that does not
    // exist, yet the reason given is the wrong folder: the place is checked before existence. Only
    // libMissing.so, directly in the folder, gets as far as the second check.
    const std::vector<Case> cases = {
        {builtPlugin("HostTestAnalysis"), outside},
        {elsewhere.file("libHostTestAnalysis.so"), outside},
        {dir.file("sub/../../") + std::filesystem::path(elsewhere.path()).filename().string() + "/libHostTestAnalysis.so",
         outside},
        {dir.file("sub/libHostTestFailing.so"), outside},
        {dir.file("libMissing.so"), QStringLiteral("the file does not exist")},
        {dir.file("sub"), QStringLiteral("not a regular file")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::size_t before = catalogue.refused().size();
        EXPECT_EQ(catalogue.load(q(c.path)), nullptr);
        ASSERT_EQ(catalogue.refused().size(), before + 1);
        // A refusal keeps the path as the caller gave it, not its resolved form.
        EXPECT_EQ(catalogue.refused().back().path, q(c.path));
        EXPECT_EQ(catalogue.refused().back().reason, c.reason);
    }
    EXPECT_TRUE(catalogue.plugins().empty());

    // A file of the folder loads, by any name that leads to it, once.
    const PluginFile* loaded = catalogue.load(q(dir.file("sub/../libHostTestFailing.so")));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->component, QStringLiteral("KervanoTestFailing"));
    // The second name leads to the file already loaded, so the same element comes back and the
    // list stays at one.
    EXPECT_EQ(catalogue.load(q(dir.file("libHostTestFailing.so"))), &catalogue.plugins()[0]);
    EXPECT_EQ(catalogue.plugins().size(), 1U);
}

// Two files provide the same component, and the one whose name sorts first is kept:
// libHostTestAnalysis.so before libSecondCopy.so.
TEST(HostPluginCatalogue, OneFilePerComponent) {
    const ScratchDir dir;
    copyPlugins(dir, {"HostTestAnalysis"});
    std::filesystem::copy_file(builtPlugin("HostTestAnalysis"), dir.file("libSecondCopy.so"));
    // Lists both files, so the second copy is refused for its component and not for being absent
    // from the manifest.
    host_test::listAllInManifest(dir);
    PluginCatalogue catalogue(q(dir.path()));
    catalogue.scan();

    ASSERT_EQ(components(catalogue), QStringList({"KervanoTestAnalysis"}));
    EXPECT_EQ(catalogue.plugins()[0].path, canonical(dir.file("libHostTestAnalysis.so")));
    EXPECT_EQ(reasonFor(catalogue, dir.file("libSecondCopy.so")),
              QStringLiteral("libHostTestAnalysis.so already provides KervanoTestAnalysis"));

    // Scanning again keeps what was loaded and finds the same refusals, once.
    catalogue.scan();
    EXPECT_EQ(catalogue.plugins().size(), 1U);
    EXPECT_EQ(catalogue.refused().size(), 1U);
}

// The shipped plug-in copied under a name that sorts before it, a file changed after it was
// listed, or anything else the installation did not list: refused with the reason, and the
// listed plug-in loads.
TEST(HostPluginCatalogue, OnlyWhatTheManifestListsWithItsContentsIsLoaded) {
    const ScratchDir dir;
    copyPlugins(dir, {"HostTestAnalysis", "HostTestFailing"});
    // Copied after copyPlugins() wrote the manifest, so neither this file nor the next is listed.
    // This name sorts before the genuine one, so it would claim the component if the first name
    // won without the manifest being asked.
    std::filesystem::copy_file(builtPlugin("HostTestAnalysis"), dir.file("libAAAShadow.so"));
    std::filesystem::copy_file(builtPlugin("HostTestForeign"), dir.file("libHostTestForeign.so"));
    // Changed after it was listed: a byte appended.
    {
        // The inner scope closes the stream, which puts the added byte on disk before the scan
        // computes the digest.
        std::ofstream failing(dir.file("libHostTestFailing.so"), std::ios::app | std::ios::binary);
        // A shared library still loads with an extra byte after its end, so it is the digest and
        // not the loader that reveals the change.
        failing << '\0';
    }
    PluginCatalogue catalogue(q(dir.path()));
    catalogue.scan();

    EXPECT_EQ(components(catalogue), QStringList({"KervanoTestAnalysis"}));
    EXPECT_EQ(catalogue.plugins()[0].path, canonical(dir.file("libHostTestAnalysis.so")));
    const QString notListed =
        QStringLiteral("not listed in the manifest plugins.sha256: only the plug-ins installed with Kervano are loaded");
    EXPECT_EQ(reasonFor(catalogue, dir.file("libAAAShadow.so")), notListed);
    EXPECT_EQ(reasonFor(catalogue, dir.file("libHostTestForeign.so")), notListed);
    EXPECT_EQ(reasonFor(catalogue, dir.file("libHostTestFailing.so")),
              QStringLiteral("its SHA-256 is not the one the manifest plugins.sha256 lists: the file has changed since "
                             "it was installed; reinstall Kervano"));
    EXPECT_EQ(catalogue.refused().size(), 3U);
    // Refused before any of their code ran.
    EXPECT_EQ(std::getenv("KERVANO_HOST_TEST_FOREIGN_RAN"), nullptr);
}

// A manifest with one bad line, or none at all, rejects the whole folder: the plug-in beside it is
// intact in each case and still does not load.
TEST(HostPluginCatalogue, WithoutAUsableManifestNothingIsLoaded) {
    struct Case {
        std::string what;
        std::string manifest;  // "" for none
        QString reason;
    };
    // Serves only to obtain a valid manifest, from which the faulty ones are made.
    const ScratchDir built;
    copyPlugins(built, {"HostTestAnalysis"});
    const std::string good = test_support::readBytes(built.file("plugins.sha256"));
    // A SHA-256 digest has 32 bytes, written as 64 hexadecimal digits at the start of the line.
    const std::string hash = good.substr(0, 64);
    const QString badLine = QStringLiteral(
        "line %1 of the manifest plugins.sha256 is not the SHA-256 and the name of a plug-in file of the folder, each "
        "once; reinstall Kervano");
    const std::vector<Case> cases{
        {"no manifest", "",
         QStringLiteral("the plug-in folder has no manifest plugins.sha256, which the installation writes; reinstall "
                        "Kervano")},
        {"a short hash", hash.substr(1) + "  libHostTestAnalysis.so\n", badLine.arg(1)},
        {"one blank", hash + " libHostTestAnalysis.so\n", badLine.arg(1)},
        {"a name with a folder", "\n" + hash + "  ../libHostTestAnalysis.so\n", badLine.arg(2)},
        {"a name twice", good + good, badLine.arg(2)},
        {"a control character in the name", hash + "  libHostTestAnalysis.so\r\r\n", badLine.arg(1)},
        {"not hexadecimal", std::string(64, 'g') + "  libHostTestAnalysis.so\n", badLine.arg(1)},
        {"far larger than a manifest", [] {
             std::string lines;
             // Each line has 63 characters and a line feed, so 2000 of them make 128000 bytes,
             // about twice the limit of 64 kB.
             for (int k = 0; k < 2000; ++k) lines += std::string(63, 'x') + "\n";
             return lines;
         }(),
         QStringLiteral("the manifest cannot be used (%1: more than 64 kB, the most the host reads; check that this "
                        "is the file you meant, or split it); reinstall Kervano")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ScratchDir dir;
        std::filesystem::copy_file(builtPlugin("HostTestAnalysis"), dir.file("libHostTestAnalysis.so"));
        // An empty string means that no file is written, not that an empty one is.
        if (!c.manifest.empty()) dir.write("plugins.sha256", c.manifest);
        PluginCatalogue catalogue(q(dir.path()));
        catalogue.scan();
        EXPECT_TRUE(catalogue.plugins().empty());
        // Only the reason for the oversized manifest still contains "%1" here, because its path is
        // not known until this case's folder exists. The line numbers were filled in when the
        // cases were built.
        const QString reason = c.reason.contains(QLatin1String("%1"))
                                   ? c.reason.arg(QFileInfo(q(dir.file("plugins.sha256"))).canonicalFilePath())
                                   : c.reason;
        EXPECT_EQ(reasonFor(catalogue, dir.file("libHostTestAnalysis.so")), reason);
    }

    // The manifest in sha256sum's binary form, upper-case digits, CR LF: the same list.
    const ScratchDir dir;
    std::filesystem::copy_file(builtPlugin("HostTestAnalysis"), dir.file("libHostTestAnalysis.so"));
    // The asterisk in place of the second blank is sha256sum's mark for binary mode. The single
    // carriage return belongs to the line ending, unlike the doubled one among the faulty cases.
    dir.write("plugins.sha256", QString::fromStdString(hash).toUpper().toStdString() + " *libHostTestAnalysis.so\r\n");
    PluginCatalogue catalogue(q(dir.path()));
    catalogue.scan();
    EXPECT_EQ(components(catalogue), QStringList({"KervanoTestAnalysis"}));
}

// The file is deleted after the manifest was written, so the refusal comes from the list and not
// from anything found in the folder.
TEST(HostPluginCatalogue, AListedPluginThatIsGoneIsNamed) {
    const ScratchDir dir;
    copyPlugins(dir, {"HostTestAnalysis", "HostTestFailing"});
    std::filesystem::remove(dir.file("libHostTestFailing.so"));
    PluginCatalogue catalogue(q(dir.path()));
    catalogue.scan();
    EXPECT_EQ(components(catalogue), QStringList({"KervanoTestAnalysis"}));
    ASSERT_EQ(catalogue.refused().size(), 1U);
    EXPECT_EQ(reasonFor(catalogue, dir.file("libHostTestFailing.so")),
              QStringLiteral("listed in the manifest plugins.sha256 but not in the folder; reinstall Kervano"));
}

// The digest the manifest is checked with, against the published test vectors of SHA-256.
TEST(HostPluginManifest, Sha256GivesThePublishedDigests) {
    struct Vector {
        std::string what, bytes, digest;
    };
    // The lengths exercise the padding of the 64-byte blocks. The 56 bytes of "448 bits" need 1
    // byte of padding and 8 for the length, 65 in all, and so spill into a second block. The 112
    // bytes of "896 bits" need 121 and fit into two.
    const std::vector<Vector> vectors{
        {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"448 bits", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"896 bits",
         "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopq"
         "rstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {"a million times a", std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    const ScratchDir dir;
    for (const Vector& v : vectors) {
        SCOPED_TRACE(v.what);
        // Each round writes the same file anew, because the function reads from disk and takes a
        // path.
        const auto digest = fileSha256(q(dir.write("input", v.bytes)));
        ASSERT_TRUE(digest.has_value());
        EXPECT_EQ(digest->toStdString(), v.digest);
    }
    // A file that cannot be read gives no value, which keeps it apart from an empty file, whose
    // digest is the first vector.
    EXPECT_FALSE(fileSha256(q(dir.file("none"))).has_value());
}

// A scan of a missing folder stays silent, whereas asking for a file in it by load() records why
// nothing came.
TEST(HostPluginCatalogue, AFolderThatDoesNotExistOffersNothing) {
    const ScratchDir dir;
    PluginCatalogue catalogue(q(dir.file("absent")));
    catalogue.scan();
    EXPECT_TRUE(catalogue.plugins().empty());
    EXPECT_TRUE(catalogue.refused().empty());
    EXPECT_EQ(catalogue.load(q(dir.file("absent/libX.so"))), nullptr);
    EXPECT_EQ(catalogue.refused().back().reason, QStringLiteral("the plug-in folder does not exist"));
}

// Checks all 36 ordered pairs. The result must be i < j, so a name compared with itself gives
// false, as std::sort requires of its comparison.
TEST(HostPluginCatalogue, ListsMorphometryThenGeneticsThenTheOthersByName) {
    const QStringList order = {"KervanoMorphometry", "KervanoGenetics", "KervanoAardvark", "KervanoTestAnalysis",
                               "KervanoTestFailing", "kervanoZebra"};
    for (qsizetype i = 0; i < order.size(); ++i)
        for (qsizetype j = 0; j < order.size(); ++j) {
            SCOPED_TRACE((order[i] + " / " + order[j]).toStdString());
            EXPECT_EQ(PluginCatalogue::listedBefore(order[i], order[j]), i < j);
        }
}

// Without an argument the catalogue uses pluginFolder(), the folder the installation defines.
TEST(HostPluginCatalogue, TheDefaultFolderIsTheInstallationsPluginFolder) {
    const PluginCatalogue catalogue;
    EXPECT_EQ(catalogue.folder(), QString::fromStdString(pluginFolder()));
    EXPECT_FALSE(catalogue.folder().isEmpty());
}

#ifdef KERVANO_BUILT_PLUGINS
// The analyses built with the program pass the host's checks.
TEST(HostPluginCatalogue, FindsTheBuiltAnalyses) {
    // The folder comes from the build, and this test is compiled only when the macro names one.
    PluginCatalogue catalogue(QStringLiteral(KERVANO_BUILT_PLUGINS));
    catalogue.scan();
    EXPECT_TRUE(catalogue.refused().empty()) << (catalogue.refused().empty() ? "" : catalogue.refused()[0].reason.toStdString());
    // Alphabetically Genetics would come first, so this also confirms the fixed order of the two
    // on the real plug-ins.
    ASSERT_EQ(components(catalogue), QStringList({"KervanoMorphometry", "KervanoGenetics"}));
    EXPECT_EQ(catalogue.plugins()[0].title, QStringLiteral("Morphometry"));
    EXPECT_EQ(catalogue.plugins()[0].className, QStringLiteral("clsMorphometry"));
    EXPECT_EQ(catalogue.plugins()[1].title, QStringLiteral("Genetics"));
    EXPECT_EQ(catalogue.plugins()[1].className, QStringLiteral("clsGenetics"));
}
#endif

}  // namespace
}  // namespace kervano::gui
