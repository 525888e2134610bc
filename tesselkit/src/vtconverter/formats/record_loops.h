#pragma once

#include "base/error.h"
#include "bedrecords/reader.h"

namespace formats::detail {

// Hands every record the reader delivers to `append`, which writes it into sinks that take
// every line whole: nothing can fail here but the reading. Inlined into each converter, whose
// loop then keeps its sinks in registers. With `kWithRest`, the records know the columns after
// their fourth.
template <bool kWithRest = false, typename Append>
[[gnu::always_inline]] inline base::Error AppendEachRecord(bedrecords::BedReader& reader,
                                                           Append append) {
  bedrecords::BedFields record;
  for (;;) {
    const bedrecords::BedReader::Status status =
        kWithRest ? reader.ReadFieldsWithRest(record) : reader.ReadFields(record);
    switch (status) {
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
