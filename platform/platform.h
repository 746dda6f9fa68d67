#pragma once
// The run-time layer every other folder builds on.
//
// Conventions: run-time failures are RuntimeError {number, description}; counts and indices are
// checked 16-bit integers (leaving -32768..32767 raises Overflow); no infinity or NaN is ever
// stored (fp.h turns them into errors); text files keep their bytes and write CR LF; the user's
// decimal separator is one setting; message boxes, dialogs, the clock and the folders go
// through the injected services.
#include "platform/console_ui.h"
#include "platform/fp.h"
#include "platform/int16.h"
#include "platform/like.h"
#include "platform/number_text.h"
#include "platform/runtime_error.h"
#include "platform/services.h"
#include "platform/text_file.h"
