#pragma once

#include <utility>

#include "base/error.h"
#include "bedrecords/reader.h"
#include "io/output_writer.h"

namespace formats::detail {

// Hands every record the reader delivers to `convert`, which writes it and returns what the
// write returned. After a failed write, records are only read, so that an input failure
// further on is found; it wins over the write failure.
template <typename Convert>
base::Error ConvertEachRecord(bedrecords::BedReader& reader, Convert convert) {
  bedrecords::BedFields record;
  base::Error writeFailure;
  for (;;) {
    switch (reader.ReadFields(record)) {
      case bedrecords::BedReader::Status::Record:
        break;
      case bedrecords::BedReader::Status::End:
        return writeFailure;
      case bedrecords::BedReader::Status::Failure:
        return reader.error();
    }
    if (writeFailure) continue;
    io::WriteResult written = convert(record);
    if (written.err) writeFailure = std::move(written.err);
  }
}

// The same for sinks in memory, which take every line whole: `append` writes a record and
// nothing can fail but the reading.
template <typename Append>
base::Error AppendEachRecord(bedrecords::BedReader& reader, Append append) {
  bedrecords::BedFields record;
  for (;;) {
    switch (reader.ReadFields(record)) {
      case bedrecords::BedReader::Status::Record:
        append(record);
        break;
      case bedrecords::BedReader::Status::End:
        return base::Error();
      case bedrecords::BedReader::Status::Failure:
        return reader.error();
    }
  }
}

}  // namespace formats::detail
