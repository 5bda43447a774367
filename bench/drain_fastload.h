#pragma once
// A FastLoad that only takes records: it reads the writer's script from
// standard input, loads the notify exit and the input module that the script
// names (the companion library) and calls them as FastLoad does, but drops
// every record instead of loading it. Beside the FastLoad stand-in, which
// converts and inserts each record into SQLite even with --discard, it shows
// what the writer, the ring and the companion library cost on their own.
//
// The writer starts it as "<program> -i UTF8 -c UTF8 --drain".
//
// With "--stage FILE" it is the first half of the staged-file design instead:
// every record goes into FILE (each one as its 4-byte little-endian length,
// then its bytes), and the script it was given into FILE.script, for a
// FastLoad that loads the file afterwards (staged_inmod.cpp).
#include <string>

namespace bench {

// Runs the job; the exit code is FastLoad's return code (0, or 12 on a
// failure, reported on standard error). An empty stagePath drops the records.
int runDrainFastLoad(const std::string& stagePath = std::string());

}  // namespace bench
