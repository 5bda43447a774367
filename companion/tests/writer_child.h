#pragma once
// The helper process of the "writer dies" test: it plays the writer, starts
// the stand-in, hands over a few records and waits to be killed.
namespace companiontest {

// argv: <program> --writer-child <database> <output file>
int writerChild(int argc, char** argv);

}  // namespace companiontest
