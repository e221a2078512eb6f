#pragma once

// The DBC library names a message's signals "signals", which Qt defines as a keyword. Code that
// also sees Qt's headers includes the library through here; code that reads Message::signals is
// compiled with QT_NO_KEYWORDS, as this folder is.
#pragma push_macro("signals")
#undef signals
#include "codec.h"
#include "database.h"
#include "reader.h"
#pragma pop_macro("signals")
