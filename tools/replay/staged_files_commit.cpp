// The order in which staged files are committed together, the same on every
// system; each system's file does the steps.

#include "tools/replay/staged_file.h"

#include <stdexcept>

namespace mandel16 {

void StagedFile::commit() {
  StagedFile* const self = this;
  commit_staged_files(std::span(&self, 1));
}

void commit_staged_files(std::span<StagedFile* const> files) {
  // A file that cannot be finished throws here, before any target changes;
  // the staged files go with their owners.
  for (StagedFile* file : files) file->begin_writing_back();
  for (StagedFile* file : files) file->finish();
  StagedFile::holding_ending_signals([files] {
    std::size_t placed = 0;
    try {
      for (; placed < files.size(); ++placed) files[placed]->take_place();
    } catch (const std::runtime_error&) {
      while (placed > 0) files[--placed]->give_place_back();
      throw;
    }
    for (StagedFile* file : files) file->settle();
    StagedFile::make_names_last(files);
  });
}

}  // namespace mandel16
