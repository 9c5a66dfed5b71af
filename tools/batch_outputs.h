// Where a run over many pictures writes each one's text, and what it must
// never write over.
#pragma once

#include "batch.h"

#include <string>
#include <vector>

namespace picturetext::cli {

// Each input's text goes to DIR/NAME.txt, NAME its file name without its
// extension. Inputs that share a NAME keep their extensions (a.png.txt and
// a.svg.txt); a name still taken, by an input given earlier, gets -2, or the
// first free number from there, before the .txt (a.png-2.txt). An input
// already failed gets no name.
std::vector<std::string> outputNames(const char* outDir, const std::vector<Input>& inputs);

// Why `file`'s text is not written to `output`, which is the same file as
// `input` (maybe `file` itself).
std::string wouldReplace(const std::string& file, const std::string& output,
                         const std::string& input);

// Whether both names lead to one file that exists, by device and inode.
bool sameFile(const char* a, const char* b);

// Fails each input whose output is the same file as an input of the run, by
// device and inode, whatever path or link leads to either: its text would
// replace a picture before it, or after it, is read.
void refuseReplacingInputs(const std::vector<std::string>& outputs, std::vector<Input>& inputs);

// Makes `outDir` and any folder above it, or the process ends saying why not.
void makeOutputFolder(const char* outDir);

} // namespace picturetext::cli
