#pragma once
// The shared data library: the records of the data model, the tagged value, the data object
// KERVANO_DATA with its readers and selections, the text and path utilities, and the notes a
// front end keeps of its data for the reports and pictures of every analysis of them.
//
// Conventions of this folder:
// - Arrays of the trees are vectors with lower bound 0; an array without elements is empty.
//   Counts, indices and the numbers P, F, I of a data file are 16-bit: an array holds at most
//   32 767 elements and going past that is "Overflow".
// - Keys: dataset "0", population "0.P", family "0.P.F", individual "0.P.F.I", numbers in plain
//   decimal. Keys are compared exactly and case-sensitively; a search takes the first match
//   (filing) or the last match (selections).
// - Text is kept as bytes; data files are read line by line (CR LF or a lone CR ends a line)
//   and numbers in them always use "." as the decimal point, whatever the user's setting.
// - Message boxes of this library carry the title "KERVANO" (kDataTitle). The readers and
//   LoadDataFile trap their own run-time failures (std::bad_alloc included) and report them in
//   those boxes; every other member lets a RuntimeError reach the caller: "Type mismatch" for
//   a tagged value holding the wrong record, "Subscript out of range" for a selection over an
//   array without elements, "Overflow" and "Invalid procedure call or argument" from the text
//   utilities.
// - Every record handed out or taken in is a deep copy; the store belongs to the data object.
#include "data_notes.h"
#include "dataset_tree.h"
#include "file_kind.h"
#include "kervano_data.h"
#include "records.h"
#include "shared_keys.h"
#include "run_status.h"
#include "text_utils.h"
#include "variant.h"
