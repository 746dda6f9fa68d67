/*
 * Stands in for the data object in the export tests: LoadDataFile stores its arguments together
 * with the bytes and permissions of the file, and loads nothing. The test sets the file type to be
 * reported before the export and reads the list of loads after it. The other methods raise an
 * error, so an export that began to use one of them would be noticed.
 */
#pragma once
// A data object that records what LoadDataFile was given and what the file held at that moment.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "global/kervano_data.h"
#include "platform/runtime_error.h"
#include "tests/support/scratch_dir.h"

namespace kervano::test_support {

class RecordingData : public IKERVANO_DATA {
public:
    struct Load {
        std::string path;
        i16 incomingType = 0;
        bool external = true;
        std::string bytes;
        unsigned mode = 0;
    };
    std::vector<Load> loads;
    // The kind LoadDataFile reports.
    i16 reportedType = 2;

    // intFiletype carries a value in both directions: the incoming one is recorded, then replaced
    // by reportedType. The return value is false whatever happens, so the caller has to look at
    // the type.
    bool LoadDataFile(const std::string& strFilename, i16& intFiletype, bool blnExternalDatafile) override {
        // The file is read during the call because the export deletes it afterwards.
        Load load{strFilename, intFiletype, blnExternalDatafile, readBytes(strFilename), 0};
        struct stat st {};
        // The mask drops the file type bits and keeps the permissions, such as 0600. If stat
        // fails, the mode stays 0.
        if (::stat(strFilename.c_str(), &st) == 0) load.mode = st.st_mode & 07777;
        loads.push_back(std::move(load));
        intFiletype = reportedType;
        return false;
    }

    // Nothing else is used by the export.
    void putMetaData(const Variant&) override { raise(err::InvalidCall); }
    Variant MetaData() const override { raise(err::InvalidCall); }
    Variant GetAnySelection(const std::string&) override { raise(err::InvalidCall); }
    void miReplace(std::string&, const std::string&, i16, i16) override { raise(err::InvalidCall); }
    Variant GetAnyPhenoSelection(const std::string&) override { raise(err::InvalidCall); }
    std::string GetFileName(std::string) override { raise(err::InvalidCall); }
    bool InitiallizeMetaPhenoPop(const std::optional<Variant>&) override { raise(err::InvalidCall); }
    i16 PopFamiliesNumber() override { raise(err::InvalidCall); }
    i16 PhenoPopFamiliesNumber() override { raise(err::InvalidCall); }
    void SeparatePathAndFileName(const std::string&, std::string*, std::string*) override { raise(err::InvalidCall); }
    bool IsSeparator(const std::string&) override { raise(err::InvalidCall); }
};

}  // namespace kervano::test_support
