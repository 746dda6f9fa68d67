// The pedigree and specimen-id readers: what they accept, and every refusal with its line.
#include <gtest/gtest.h>

#include <fstream>

#include "genetics/animal/animal.h"
#include "tests/support/scratch_dir.h"

namespace kervano {
namespace {

// Feeds small CSV texts to the readers and compares either the parsed tables or the exact refusal
// message. Each reader returns an optional and explains a refusal through its why argument, so the
// tests check that the result is empty and then match the whole message. Most cases work on
// strings in memory; one test writes real files to a scratch folder to cover opening, folders and
// overlong lines. Parent links in a Pedigree are indices into ids, with -1 for unknown, which is
// why indexOf turns names into positions before links are compared. Specimen keys are checked
// through their reader and directly through canonicalKey.
int indexOf(const Pedigree& p, const std::string& id) {
    for (int i = 0; i < p.animals(); ++i)
        if (p.ids[static_cast<std::size_t>(i)] == id) return i;
    return -1;
}

// The byte order mark stands in its own string literal because d and a are hex digits: joined to
// the next literal, \xBF would swallow them into one escape.
TEST(PedigreeReader, ReadsParentsInAnyOrderAndFoundersWithoutRows) {
    // Offspring before parents, unknown parents as 0, NA and empty, a parent (d2) without a row,
    // blank lines, CR LF and a lone CR, quotes, extra columns, header in another order.
    const std::string text =
        "\xEF\xBB\xBF" "dam, Id ,SIRE,note\r\n"
        "d1,c1,s1,first\r\n"
        "\r\n"
        "d2,c2,s1,\"a, quoted note\"\r"
        "0,s1,NA,\n"
        ",d1,,\n"
        "c1,g1,c2,\"inbred\"\n";
    std::string why;
    const std::optional<Pedigree> p = pedigreeFromText(text, "ped.csv", why);
    ASSERT_TRUE(p) << why;
    // Five data rows give six animals, because d2 is only named as a dam.
    EXPECT_EQ(p->rows, 5);
    EXPECT_EQ(p->animals(), 6);
    // Animals with rows keep the order of their rows, and a parent without one is appended after
    // them.
    EXPECT_EQ(p->ids, (std::vector<std::string>{"c1", "c2", "s1", "d1", "g1", "d2"}));
    EXPECT_EQ(p->line, (std::vector<long>{2, 4, 5, 6, 7, 0}));
    const int c1 = indexOf(*p, "c1"), c2 = indexOf(*p, "c2"), s1 = indexOf(*p, "s1"), d1 = indexOf(*p, "d1"),
              g1 = indexOf(*p, "g1"), d2 = indexOf(*p, "d2");
    EXPECT_EQ(p->sire[c1], s1);
    EXPECT_EQ(p->dam[c1], d1);
    EXPECT_EQ(p->sire[c2], s1);
    EXPECT_EQ(p->dam[c2], d2);
    EXPECT_EQ(p->sire[s1], -1);
    EXPECT_EQ(p->dam[s1], -1);
    EXPECT_EQ(p->sire[g1], c2);
    EXPECT_EQ(p->dam[g1], c1);
    EXPECT_EQ(p->sire[d2], -1);
    // Every animal once, after its parents; generations from the founders.
    std::vector<int> seen(6, 0);
    for (int a : p->order) {
        for (int parent : {p->sire[a], p->dam[a]})
            if (parent >= 0) {
                EXPECT_TRUE(seen[parent]) << p->ids[a];
            }
        // Marked only after its parents were checked, so an animal placed before a parent, or
        // naming itself as one, fails above.
        seen[a] = 1;
    }
    // In the order of ids: g1 is 2 because both its parents, c2 and c1, are 1, and d2 is a founder
    // at 0 although it comes last.
    EXPECT_EQ(p->generation, (std::vector<int>{1, 1, 0, 0, 2, 0}));
}

TEST(PedigreeReader, RefusesBadPedigreesWithTheLine) {
    struct Case {
        const char* name;
        std::string text;
        std::string why;
    };
    const std::string longLine = "id,sire,dam\na,0,0\n" + std::string(5000, 'x') + ",0,0\n";
    const std::vector<Case> cases = {
        {"an id twice", "id,sire,dam\na,0,0\nb,a,0\n\na,0,0\n", "ped.csv, line 5: animal a is listed twice (first on line 2)"},
        {"one id as sire and as dam", "id,sire,dam\nb,0,0\nc,b,b\n", "ped.csv, line 3: animal c has b as sire and as dam"},
        {"its own parent", "id,sire,dam\na,0,0\nb,b,a\n", "ped.csv, line 3: animal b is its own ancestor (its own parent)"},
        {"its own grandparent", "id,sire,dam\nx,0,0\nb,c,0\nc,0,d\nd,b,x\n",
         "ped.csv, line 3: animal b is its own ancestor (its parent c, whose parent is d, whose parent is b)"},
        {"a cycle behind a descendant", "id,sire,dam\nz,y,0\ny,0,w\nw,y,0\n",
         "ped.csv, line 3: animal y is its own ancestor (its parent w, whose parent is y)"},
        {"no header", "a,0,0\nb,a,0\n",
         "ped.csv, line 1: the first line must name the columns id, sire and dam (it has no column id)"},
        {"no dam column", "id,sire\na,0\n", "ped.csv, line 1: the first line must name the columns id, sire and dam (it has no column dam)"},
        {"empty", "\n\n", "ped.csv is empty: its first line must name the columns id, sire and dam"},
        {"too few fields", "id,sire,dam\na,0,0\nb,a\n", "ped.csv, line 3: the row has 2 fields, the header 3"},
        {"too many fields", "id,sire,dam\na,0,0,\n", "ped.csv, line 2: the row has 4 fields, the header 3"},
        {"an open quote", "id,sire,dam\n\"a,0,0\n", "ped.csv, line 2: a quoted field is not closed"},
        {"no id", "id,sire,dam\n0,a,b\n", "ped.csv, line 2: the row has no id (0, NA and an empty field stand for an unknown parent)"},
        {"a long line", longLine, "ped.csv, line 3: the line is longer than 4096 characters"},
        {"control characters quoted", "id,sire,dam\n\x1b[31m,0,0\n\x1b[31m,0,0\n",
         "ped.csv, line 3: animal \\x1b[31m is listed twice (first on line 2)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh for each case, so a message left by the previous one cannot match.
        std::string why;
        EXPECT_FALSE(pedigreeFromText(c.text, "ped.csv", why));
        EXPECT_EQ(why, c.why);
    }
}

TEST(PedigreeReader, ReadsAFileAndNamesAMissingOne) {
    test_support::ScratchDir dir;
    const std::string path = dir.path() + "/ped.csv";
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // readPedigree opens the file.
    std::ofstream(path) << "id,sire,dam\nb,a,0\n";
    std::string why;
    const std::optional<Pedigree> p = readPedigree(path, why);
    ASSERT_TRUE(p) << why;
    // The sire a has no row and is still added, after b.
    EXPECT_EQ(p->ids, (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(p->file, path);
    EXPECT_FALSE(readPedigree(dir.path() + "/none.csv", why));
    EXPECT_EQ(why, dir.path() + "/none.csv: cannot be opened; check the name and that you may read it");
    EXPECT_FALSE(readSpecimenIds(dir.path(), why));
    EXPECT_EQ(why, dir.path() + ": is a folder; name a data file");
    // A file without line ends (a device, a wrong file) is refused at the line bound, not read whole.
    std::ofstream(path) << "id,sire,dam\n" << std::string(5000, 'x');
    // The second line has 5000 characters and no line end. The refusal gives the place as path:2
    // and the bound as 4 kB, unlike the wording pedigreeFromText uses for a long line.
    EXPECT_FALSE(readPedigree(path, why));
    EXPECT_EQ(why, path + ":2: a line longer than 4 kB, the longest the animal model reads; check that this is the file you "
                          "meant");
}

TEST(SpecimenIds, MapsKeysWithAndWithoutTheirDataset) {
    std::string why;
    const std::optional<SpecimenIds> ids = specimenIdsFromText("ID,Key\nM12,0.1.02.3\nF7, 1.2.4 \n", "ids.csv", why);
    ASSERT_TRUE(ids) << why;
    ASSERT_EQ(ids->entries.size(), 2u);
    // The leading zero of 02 is dropped, so keys written differently compare equal.
    EXPECT_EQ(ids->entries[0].key, "0.1.2.3");
    EXPECT_EQ(ids->entries[0].id, "M12");
    EXPECT_EQ(ids->entries[0].line, 2);
    // The reader strips the spaces around the field first, since canonicalKey itself refuses a
    // trailing space. A key without its dataset stays at three parts; no 0 is put in front.
    EXPECT_EQ(ids->entries[1].key, "1.2.4");
    EXPECT_EQ(ids->entries[1].id, "F7");

    struct Case {
        const char* name;
        std::string text, why;
    };
    // Keys and ids must each be unique, so the mapping is one to one, and both duplicates point
    // back to the first line. Unlike an unknown parent in a pedigree, an empty id has no meaning
    // here and is refused.
    const std::vector<Case> cases = {
        {"a key twice", "key,id\n1.2.3,a\n1.2.3,b\n", "ids.csv, line 3: the key 1.2.3 is listed twice (first on line 2)"},
        {"an id twice", "key,id\n1.2.3,a\n1.2.4,a\n", "ids.csv, line 3: the id a is listed twice (first on line 2)"},
        {"not a key", "key,id\n1.2,a\n", "ids.csv, line 2: 1.2 is not a specimen key (such as 0.1.2.3, or 1.2.3 without its dataset)"},
        {"a key past 16 bits", "key,id\n1.2.40000,a\n",
         "ids.csv, line 2: 1.2.40000 is not a specimen key (such as 0.1.2.3, or 1.2.3 without its dataset)"},
        {"no id column", "key,name\n1.2.3,a\n", "ids.csv, line 1: the first line must name the columns key and id (it has no column id)"},
        {"no id", "key,id\n1.2.3,\n", "ids.csv, line 2: the row has no id"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(specimenIdsFromText(c.text, "ids.csv", why));
        EXPECT_EQ(why, c.why);
    }
}

TEST(SpecimenKeys, CanonicalForms) {
    EXPECT_EQ(canonicalKey("0.1.2.3"), "0.1.2.3");
    EXPECT_EQ(canonicalKey("1.2.3"), "1.2.3");
    EXPECT_EQ(canonicalKey("01.002.3"), "1.2.3");
    // The minus sign is kept, so a negative part is still a number.
    EXPECT_EQ(canonicalKey("1.-2.3"), "1.-2.3");
    // Covers too few and too many parts, letters, an empty part in the middle or at the end, and
    // 32768, one past the largest signed 16-bit value.
    for (const char* no : {"", "1.2", "1.2.3.4.5", "a.b.c", "1..3", "1.2.3.", "1.2.32768", "1.2.3 "}) {
        SCOPED_TRACE(no);
        EXPECT_FALSE(canonicalKey(no));
    }
}

}  // namespace
}  // namespace kervano
