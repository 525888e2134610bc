#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace bedrecords {

// The record interface: Feature, ChromLocation and BedRecord are library forms that the
// programs do not use, kept for callers of the library (DecoratedBedWriter writes a Feature).
// They belong with those of tesselkit/src/vtconverter/formats/library_api.h, and are tested
// with them, but stay here: Bed4 implements them, and this folder includes none above it.

class ChromLocation;

// What a caller of the library sees of a record.
class Feature {
 public:
  virtual ~Feature() = default;
  virtual std::int64_t Start() const = 0;
  virtual std::int64_t End() const = 0;
  virtual std::int64_t Len() const = 0;
  virtual std::string_view Name() const = 0;
  virtual std::string_view Description() const = 0;
  // The chromosome the feature lies on, if it has one.
  virtual std::optional<ChromLocation> Location() const = 0;
};

// A chromosome as a location: a feature of its own with no extent.
class ChromLocation final : public Feature {
 public:
  explicit ChromLocation(std::string_view name) : name_(name) {}
  std::int64_t Start() const override { return 0; }
  std::int64_t End() const override { return 0; }
  std::int64_t Len() const override { return 0; }
  std::string_view Name() const override { return name_; }
  std::string_view Description() const override { return "bed chrom"; }
  std::optional<ChromLocation> Location() const override { return std::nullopt; }
  // The text form of a location is its chromosome name exactly as read.
  std::string_view Text() const { return name_; }

 private:
  std::string_view name_;
};

// The kind of every record that the BED record reader produces.
class BedRecord : public Feature {};

// The end of the record interface.

// One annotation line: chromosome, start, end and feature name. No relation between the
// fields is enforced; start may exceed end and either may be negative.
class Bed4 final : public BedRecord {
 public:
  Bed4() = default;
  Bed4(std::string chrom, std::int64_t chromStart, std::int64_t chromEnd, std::string featName)
      : Chrom(std::move(chrom)),
        ChromStart(chromStart),
        ChromEnd(chromEnd),
        FeatName(std::move(featName)) {}

  std::string Chrom;
  std::int64_t ChromStart = 0;
  std::int64_t ChromEnd = 0;
  std::string FeatName;

  std::int64_t Start() const override { return ChromStart; }
  std::int64_t End() const override { return ChromEnd; }
  // Wraps around rather than overflowing when the coordinates lie far apart.
  std::int64_t Len() const override {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(ChromEnd) -
                                     static_cast<std::uint64_t>(ChromStart));
  }
  std::string_view Name() const override { return FeatName; }
  std::string_view Description() const override { return "bed4 feature"; }
  std::optional<ChromLocation> Location() const override { return ChromLocation(Chrom); }

  bool operator==(const Bed4& other) const {
    return Chrom == other.Chrom && ChromStart == other.ChromStart && ChromEnd == other.ChromEnd &&
           FeatName == other.FeatName;
  }
};

}  // namespace bedrecords
