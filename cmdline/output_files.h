#pragma once

#include <string>
#include <vector>

#include "bedrecords/byte_buffer.h"
#include "bedrecords/error.h"

namespace cmdline {

struct OutputFile {
  std::string path;
  const bedrecords::ByteBuffer* content;
};

// Replaces every output path with a regular file holding its content, all or nothing: each
// content is written in full to a new file in the output's folder, and the new files are
// renamed over their paths only after all of them were written and closed. An empty directory
// at an output path is removed first; a failure names the output path and the cause and
// leaves every earlier output as it was, with no temporary file behind.
bedrecords::Error ReplaceOutputs(const std::vector<OutputFile>& outputs);

}  // namespace cmdline
