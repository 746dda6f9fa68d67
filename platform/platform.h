#pragma once
// The run-time layer every other folder builds on.
//
// Conventions: run-time failures are RuntimeError {number, description}; counts and indices are
// checked 16-bit integers (leaving -32768..32767 raises Overflow); no infinity or NaN is ever
// stored (fp.h turns them into errors); text files keep their bytes and write CR LF; reports and
// matrix files are replaced or appended without ever being left torn (safe_files.h); the user's
// decimal separator is one setting; message boxes, dialogs, the clock and the folders go
// through the injected services.
#include "bounded_input.h"
#include "console_ui.h"
#include "escaped_text.h"
#include "installation.h"
#include "fp.h"
#include "int16.h"
#include "like.h"
#include "number_text.h"
#include "plugin_manifest.h"
#include "runtime_error.h"
#include "replicates.h"
#include "safe_files.h"
#include "services.h"
#include "byte_source.h"
#include "text_file.h"
