#pragma once
// A FastLoad that only takes records: it reads the writer's script from
// standard input, loads the notify exit and the input module that the script
// names (the companion library) and calls them as FastLoad does, but drops
// every record instead of loading it. Beside the FastLoad stand-in, which
// converts and inserts each record into SQLite even with --discard, it shows
// what the writer, the ring and the companion library cost on their own.
//
// The writer starts it as "<program> -i UTF8 -c UTF8 --drain".
namespace bench {

// Runs the job; the exit code is FastLoad's return code (0, or 12 on a
// failure, reported on standard error).
int runDrainFastLoad();

}  // namespace bench
