// The parser is a template over its handler and lives in its header; this
// unit makes sure the header compiles on its own.
#include "console/ansi_parser.h"
