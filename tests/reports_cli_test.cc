// What a failed run says. A file of another kind given by mistake (alignments, variants, an
// index, an archive, other text formats of the field) is named for what it is, only where
// reading it as BED fails anyway: a file that reads as BED is BED, whatever it starts with.
// Every report escapes what would hide or disguise text; outputs keep every byte.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli_harness.h"
#include "gzip_data.h"
#include "programs.h"
#include "same_content.h"

namespace {

using cli::Files;
using cli::Merge;
using gzip_data::BgzipLike;
using gzip_data::Member;
using programs::kMark;
using programs::kSift;
using programs::Program;

const std::string kSam =
    "@HD\tVN:1.6\tSO:coordinate\n"
    "@SQ\tSN:chr1\tLN:16\n"
    "r1\t0\tchr1\t1\t60\t4M\t*\t0\t0\tACGT\tIIII\n"
    "r2\t16\tchr1\t9\t60\t4M\t*\t0\t0\tACGT\tIIII\n";
const std::string kVcf =
    "##fileformat=VCFv4.2\n"
    "##contig=<ID=chr1,length=16>\n"
    "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\n"
    "chr1\t3\t.\tG\tT\t50\tPASS\t.\n"
    "chr1\t7\trs7\tG\tA\t50\tPASS\t.\n";
const std::string kFasta = ">chr1 a contig\nACGTACGTAC\nGTACGT\n";

std::string LittleEndian(std::uint32_t value) {
  std::string bytes;
  for (int i = 0; i < 4; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
  return bytes;
}

// The start of every output's name for an input: NAME.gz loses ".gz" (the inputs here that are
// so named hold gzip), then a name longer than four bytes its last four.
std::string StemOf(std::string name) {
  if (name.ends_with(".gz")) name.resize(name.size() - 3);
  return name.size() > 4 ? name.substr(0, name.size() - 4) : name;
}

Files EarlierOutputs(const Program& program, const std::string& input) {
  Files files;
  for (const std::string& suffix : program.suffixes) {
    files[StemOf(input) + suffix] = "earlier " + suffix + "\n";
  }
  return files;
}

// A failure naming the kind: status 1, one report, the folder as it was, earlier outputs kept.
// `shown` is the input's name as the report shows it.
void ExpectNamed(const Program& program, const std::string& name, const Files& files,
                 const std::string& input, const std::string& shown, const std::string& kind) {
  const Files before = Merge(files, EarlierOutputs(program, input));
  cli::Check(program.path, {.name = name,
                            .before = before,
                            .args = {input},
                            .status = 1,
                            .err = "{TIME}{DIR}/" + shown + ": " + kind + ", not BED text\n"});
}

// ---- Files made by the field's own tools, where they are installed.

struct ToolRow {
  std::string name;
  std::string tool;   // must be on PATH
  std::string make;   // shell commands, run where a.sam, a.vcf and ref.fa are
  std::string input;  // the file the programs are given
  std::string kind;
};

void PrintTo(const ToolRow& row, std::ostream* out) { *out << row.name; }

class MadeByToolsTest : public testing::TestWithParam<ToolRow> {};

TEST_P(MadeByToolsTest, IsNamedForWhatItIs) {
  const ToolRow& row = GetParam();
  if (cli::FindOnPath(row.tool).empty()) SKIP_UNLESS_REQUIRED(row.tool + " is not installed");
  ScratchFolder made;
  cli::Populate(made, {{"a.sam", kSam}, {"a.vcf", kVcf}, {"ref.fa", kFasta}});
  const std::string command = "cd '" + made.path() + "' && (" + row.make + ") >log 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << row.make << ":\n" << ReadFile(made / "log");
  Files files = cli::Snapshot(made.path());
  files.erase("log");
  ASSERT_TRUE(files.contains(row.input)) << row.make;
  for (const Program* program : {&kSift, &kMark}) {
    ExpectNamed(*program, row.name, files, row.input, row.input, row.kind);
  }
}

const std::vector<ToolRow> kToolRows = {
    {.name = "Bam",
     .tool = "samtools",
     .make = "samtools view -b -o a.bam a.sam",
     .input = "a.bam",
     .kind = "BAM data"},
    {.name = "BamIndex",
     .tool = "samtools",
     .make = "samtools view -b -o a.bam a.sam && samtools index a.bam",
     .input = "a.bam.bai",
     .kind = "BAM index (BAI)"},
    {.name = "BamCsiIndex",
     .tool = "samtools",
     .make = "samtools view -b -o a.bam a.sam && samtools index -c a.bam",
     .input = "a.bam.csi",
     .kind = "CSI index"},
    {.name = "Cram",
     .tool = "samtools",
     .make = "samtools view -C -T ref.fa -o a.cram a.sam",
     .input = "a.cram",
     .kind = "CRAM data"},
    // Without its header, told by the columns of its first line.
    {.name = "SamWithoutHeader",
     .tool = "samtools",
     .make = "samtools view -b -o a.bam a.sam && samtools view -o b.sam a.bam",
     .input = "b.sam",
     .kind = "SAM text"},
    {.name = "Bcf",
     .tool = "bcftools",
     .make = "bcftools view -Ob -o a.bcf a.vcf",
     .input = "a.bcf",
     .kind = "BCF data"},
    {.name = "UncompressedBcf",
     .tool = "bcftools",
     .make = "bcftools view -Ou -o a.bcf a.vcf",
     .input = "a.bcf",
     .kind = "BCF data"},
    {.name = "BcfIndex",
     .tool = "bcftools",
     .make = "bcftools view -Ob -o a.bcf a.vcf && bcftools index a.bcf",
     .input = "a.bcf.csi",
     .kind = "CSI index"},
    {.name = "BgzippedVcf",
     .tool = "bgzip",
     .make = "bgzip a.vcf",
     .input = "a.vcf.gz",
     .kind = "VCF text"},
    {.name = "TabixIndex",
     .tool = "tabix",
     .make = "bgzip a.vcf && tabix -p vcf a.vcf.gz",
     .input = "a.vcf.gz.tbi",
     .kind = "tabix index"},
    {.name = "TabixCsiIndex",
     .tool = "tabix",
     .make = "bgzip a.vcf && tabix -C -p vcf a.vcf.gz",
     .input = "a.vcf.gz.csi",
     .kind = "CSI index"},
    {.name = "Lz4",
     .tool = "lz4",
     .make = "lz4 -q a.vcf a.vcf.lz4",
     .input = "a.vcf.lz4",
     .kind = "lz4-compressed data"},
    {.name = "Lz4Legacy",
     .tool = "lz4",
     .make = "lz4 -q -l a.vcf a.vcf.lz4",
     .input = "a.vcf.lz4",
     .kind = "lz4-compressed data"},
};

INSTANTIATE_TEST_SUITE_P(Kinds, MadeByToolsTest, testing::ValuesIn(kToolRows),
                         [](const auto& info) { return info.param.name; });

// ---- Small fixtures: every kind, without the tools.

// A zip archive holding one file, stored.
std::string StoredZip(const std::string& name, const std::string& content) {
  const std::string crc = LittleEndian(gzip_data::Crc32(content));
  const std::string size = LittleEndian(static_cast<std::uint32_t>(content.size()));
  const std::string nameLength = {static_cast<char>(name.size()), '\0'};
  const std::string common = std::string("\x14\0\0\0\0\0\0\0\0\0", 10) + crc + size + size +
                             nameLength + std::string("\0\0", 2);
  const std::string local = "PK\x03\x04" + common + name + content;
  const std::string central = "PK\x01\x02" + std::string("\x14\x03", 2) + common +
                              std::string(12, '\0') + LittleEndian(0) + name;
  return local + central + "PK\x05\x06" + std::string(4, '\0') + std::string("\x01\0\x01\0", 4) +
         LittleEndian(static_cast<std::uint32_t>(central.size())) +
         LittleEndian(static_cast<std::uint32_t>(local.size())) + std::string(2, '\0');
}

struct FixtureRow {
  std::string name;
  std::string input;
  std::string content;
  std::string kind;
  std::string shown = "";  // the input's name in the report, where it is escaped
};

void PrintTo(const FixtureRow& row, std::ostream* out) { *out << row.name; }

std::vector<FixtureRow> FixtureRows() {
  const std::string samHeader = "@HD\tVN:1.6\n@SQ\tSN:chr1\tLN:16\n";
  const std::string references =
      LittleEndian(1) + LittleEndian(5) + std::string("chr1\0", 5) + LittleEndian(16);
  const std::string vcfHeader = "##fileformat=VCFv4.2\n#CHROM\tPOS\tID\tREF\tALT\n";
  return {
      {.name = "Bam",
       .input = "a.bam",
       .content = BgzipLike("BAM\1" + LittleEndian(static_cast<std::uint32_t>(samHeader.size())) +
                                samHeader + references,
                            1 << 16),
       .kind = "BAM data"},
      // A length whose low byte is a line feed leaves "BAM\1" alone on the first line.
      {.name = "BamWithALineFeedInItsHeaderLength",
       .input = "a.bam",
       .content = BgzipLike("BAM\1" + LittleEndian(10) + "@CO\tx\tyz\n" + references, 1 << 16),
       .kind = "BAM data"},
      {.name = "BamIndex",
       .input = "a.bam.bai",
       .content = "BAI\1" + LittleEndian(1) + LittleEndian(0) + LittleEndian(0),
       .kind = "BAM index (BAI)"},
      {.name = "Cram",
       .input = "a.cram",
       .content = std::string("CRAM\3\1a.cram", 12) + std::string(14, '\0') + "\x21\x01",
       .kind = "CRAM data"},
      {.name = "Bcf",
       .input = "a.bcf",
       .content = BgzipLike(std::string("BCF\2\2", 5) + LittleEndian(22) +
                                "##fileformat=VCFv4.2\n" + std::string(1, '\0'),
                            1 << 16),
       .kind = "BCF data"},
      {.name = "TabixIndex",
       .input = "a.vcf.gz.tbi",
       .content =
           BgzipLike("TBI\1" + LittleEndian(1) + LittleEndian(2) + std::string(24, '\0'), 1 << 16),
       .kind = "tabix index"},
      {.name = "CsiIndex",
       .input = "a.bcf.csi",
       .content =
           BgzipLike("CSI\1" + LittleEndian(14) + LittleEndian(5) + std::string(12, '\0'), 1 << 16),
       .kind = "CSI index"},
      // Frame descriptor, then one block stored as it is, then the end mark.
      {.name = "Lz4Frame",
       .input = "a.bed.lz4",
       .content = std::string("\x04\x22\x4D\x18\x60\x40\x82", 7) + LittleEndian(0x80000010) +
                  "c\t1\t2\tx_D-REGION\n" + LittleEndian(0),
       .kind = "lz4-compressed data"},
      {.name = "Zip",
       .input = "a.zip",
       .content = StoredZip("a.bed", "c\t1\t2\tx_D-REGION\n"),
       .kind = "zip archive"},
      {.name = "EmptyZip",
       .input = "a.zip",
       .content = "PK\x05\x06" + std::string(18, '\0'),
       .kind = "zip archive"},
      {.name = "Vcf", .input = "a.vcf", .content = kVcf, .kind = "VCF text"},
      {.name = "VcfAfterAByteOrderMark",
       .input = "a.vcf",
       .content = "\xEF\xBB\xBF" + kVcf,
       .kind = "VCF text"},
      {.name = "VcfFromItsColumnsLine",
       .input = "a.vcf",
       .content = kVcf.substr(kVcf.find("#CHROM")),
       .kind = "VCF text"},
      {.name = "GzippedVcf", .input = "a.vcf.gz", .content = Member(kVcf), .kind = "VCF text"},
      {.name = "Gff3",
       .input = "a.gff3",
       .content = "##gff-version 3\n##sequence-region chr1 1 16\n"
                  "chr1\tsource\tgene\t2\t9\t.\t+\t.\tID=g1;Name=IGHV1\n",
       .kind = "GFF or GTF text"},
      {.name = "GtfWithoutHeader",
       .input = "a.gtf",
       .content = "#!genome-build GRCh38\n"
                  "chr14\tHAVANA\tgene\t105586437\t105588395\t.\t-\t.\tgene_id \"IGHV3-23\";\n",
       .kind = "GFF or GTF text"},
      {.name = "Sam", .input = "a.sam", .content = kSam, .kind = "SAM text"},
      {.name = "SamProgramLineFirst",
       .input = "a.sam",
       .content = "@PG\tID:bwa\tPN:bwa\tVN:0.7.17\n" + kSam.substr(kSam.find("\nr1") + 1),
       .kind = "SAM text"},
      {.name = "SamWithoutHeader",
       .input = "a.sam",
       .content = kSam.substr(kSam.find("\nr1") + 1),
       .kind = "SAM text"},
      {.name = "Fasta", .input = "ref.fa", .content = kFasta, .kind = "FASTA text"},
      {.name = "FastaOfAProtein",
       .input = "p.fa",
       .content = ">sp|P01857|IGHG1_HUMAN\nASTKGPSVFPLAPSSKSTSGGTAALGCLVK*\n",
       .kind = "FASTA text"},
      {.name = "Fastq",
       .input = "r.fq",
       .content = "@r1 1:N:0\nACGTN\n+\nIIII#\n@r2\nACGT\n+r2\nIIII\n",
       .kind = "FASTQ text"},
      {.name = "GzippedFastq",
       .input = "r.fq.gz",
       .content = Member("@r1\nACGT\n+\nIIII\n"),
       .kind = "FASTQ text"},
      // The path is escaped in this report as in every other.
      {.name = "EscapedPath",
       .input = "a\xE2\x80\xA8.vcf",
       .content = kVcf,
       .kind = "VCF text",
       .shown = "a\\xe2\\x80\\xa8.vcf"},
  };
}

class FixtureTest : public testing::TestWithParam<FixtureRow> {};

TEST_P(FixtureTest, IsNamedForWhatItIs) {
  const FixtureRow& row = GetParam();
  for (const Program* program : {&kSift, &kMark}) {
    ExpectNamed(*program, row.name, {{row.input, row.content}}, row.input,
                row.shown.empty() ? row.input : row.shown, row.kind);
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, FixtureTest, testing::ValuesIn(FixtureRows()),
                         [](const auto& info) { return info.param.name; });

// ---- A file that reads as BED is BED; a file that fails after its first record, or whose
// failing line fits no kind, gets the report of a bad line.

// The outputs of one record "CHROM\t1\t2\tx_D-REGION" read from "a.bed".
Files Converted(const Program& program, const std::string& chrom) {
  if (&program == &kMark) return {{"a_bed5r.bed", chrom + "\t1\t2\tx\tD\n"}};
  return {{"a_v.bed", ""}, {"a_d.bed", chrom + "\t1\t2\tx_D-REGION\n"},
          {"a_j.bed", ""}, {"a_c.bed", ""},
          {"a_u.bed", ""}, {"a_n.bed", ""}};
}

struct BedRow {
  std::string name;
  std::string content;
  std::string chrom = "";  // the converted record's, when it converts
  std::string err = "";    // the report after the path, when it fails
};

void PrintTo(const BedRow& row, std::ostream* out) { *out << row.name; }

class StillBedTest : public testing::TestWithParam<BedRow> {};

TEST_P(StillBedTest, ConvertsOrReportsTheLine) {
  const BedRow& row = GetParam();
  for (const Program* program : {&kSift, &kMark}) {
    const Files before = Merge({{"a.bed", row.content}}, EarlierOutputs(*program, "a.bed"));
    if (row.err.empty()) {
      cli::Check(program->path,
                 {.name = row.name,
                  .before = before,
                  .args = {"a.bed"},
                  .after = Merge({{"a.bed", row.content}}, Converted(*program, row.chrom))});
    } else {
      cli::Check(program->path, {.name = row.name,
                                 .before = before,
                                 .args = {"a.bed"},
                                 .status = 1,
                                 .err = "{TIME}{DIR}/a.bed" + row.err + "\n"});
    }
  }
}

const std::vector<BedRow> kBedRows = {
    {.name = "ContigNamedLikeAFastaHeader",
     .content = ">chr1\t1\t2\tx_D-REGION\n",
     .chrom = ">chr1"},
    {.name = "ContigNamedLikeAFastqHeader",
     .content = "@chr1\t1\t2\tx_D-REGION\n",
     .chrom = "@chr1"},
    {.name = "ContigNamedLikeASamHeader", .content = "@SQ\t1\t2\tx_D-REGION\n", .chrom = "@SQ"},
    {.name = "CommentMentioningVcf",
     .content = "##fileformat=VCFv4.2\nchr1\t1\t2\tx_D-REGION\n",
     .chrom = "chr1"},
    {.name = "CommentMentioningGff",
     .content = "##gff-version 3\nchr1\t1\t2\tx_D-REGION\n",
     .chrom = "chr1"},
    {.name = "StartingWithBamsMagic", .content = "BAM\1\t1\t2\tx_D-REGION\n", .chrom = "BAM\1"},
    {.name = "StartingWithZipsMagic", .content = "PK\3\4\t1\t2\tx_D-REGION\n", .chrom = "PK\3\4"},
    // Named only on the first line that is not skipped.
    {.name = "FastaAfterARecord",
     .content = "chr1\t1\t2\tx_D-REGION\n" + kFasta,
     .err = ":2: line has 1 tab-separated column where 4 are needed: \">chr1 a "
            "contig\""},
    {.name = "VcfWhoseFirstRecordReads",
     .content = "##fileformat=VCFv4.2\nchr1\t3\t4\tx\tG\tT\nchr1\t5\t.\tG\tT\n",
     .err = ":3: end \".\" is not an integer"},
    // Binary data is told by its first bytes whichever line fails: a zip or lz4 file may
    // hold a first line that reads as a record.
    {.name = "BamMagicThenABadLine",
     .content = "BAM\1\t1\t2\tx_D-REGION\nbad\n",
     .err = ": BAM data, not BED text"},
    // Lines that only begin as another format's do.
    {.name = "FastaHeaderWithTabs",
     .content = ">chr1\t12x\t2\tn\nACGT\n",
     .err = ":1: start \"12x\" is not an integer"},
    {.name = "SpacesForTabsAfterAnAt",
     .content = "@chr1 1 2 x\n@chr2 3 4 y\n",
     .err = ":1: line has 1 tab-separated column where 4 are needed: \"@chr1 1 2 x\""},
    {.name = "SpacesForTabsAfterAGreaterThan",
     .content = ">chr1 1 2 x\n>chr2 3 4 y\n",
     .err = ":1: line has 1 tab-separated column where 4 are needed: \">chr1 1 2 x\""},
    {.name = "NineColumnsWithoutAStrand",
     .content = "c\tx\tgene\t1\t2\t.\tup\t.\tID=1\n",
     .err = ":1: start \"x\" is not an integer"},
};

INSTANTIATE_TEST_SUITE_P(Rows, StillBedTest, testing::ValuesIn(kBedRows),
                         [](const auto& info) { return info.param.name; });

// ---- Reports escape every character that hides or disguises text; outputs keep every byte.

const std::string kZeroWidthSpace = "\xE2\x80\x8B";

class EscapedReportTest : public testing::TestWithParam<cli::Case> {};

TEST_P(EscapedReportTest, Runs) { cli::Check(kSift.path, GetParam()); }

const std::vector<cli::Case> kEscapedReports = {
    {.name = "ZeroWidthSpaceInThePath",
     .before = {{"a" + kZeroWidthSpace + "b.bed", "c\t1\n"}},
     .args = {"a" + kZeroWidthSpace + "b.bed"},
     .status = 1,
     .out = "",
     .err = "{TIME}{DIR}/a\\xe2\\x80\\x8bb.bed:1: line has 2 tab-separated columns "
            "where 4 are needed: \"c\\t1\"\n",
     .after = Files{{"a" + kZeroWidthSpace + "b.bed", "c\t1\n"}}},
    {.name = "HiddenAndBrokenCharactersInALine",
     .before = {{"a.bed",
                 "c\xE2\x80\x8B\xC2\xAD\xEF\xBB\xBF\x9B\xC0\xAF\xE2\x80"
                 "\t1\n"}},
     .args = {"a.bed"},
     .status = 1,
     .out = "",
     .err = "{TIME}{DIR}/a.bed:1: line has 2 tab-separated columns where 4 are "
            "needed: \"c\\xe2\\x80\\x8b\\xc2\\xad\\xef\\xbb\\xbf\\x9b\\xc0\\xaf\\xe2"
            "\\x80\\t1\"\n",
     .after = Files{{"a.bed",
                     "c\xE2\x80\x8B\xC2\xAD\xEF\xBB\xBF\x9B\xC0\xAF\xE2\x80"
                     "\t1\n"}}},
    {.name = "OutputsKeepEveryByte",
     .before = {{"a" + kZeroWidthSpace + ".bed",
                 "c" + kZeroWidthSpace + "\t1\t2\tx\xC2\xAD\xFF_D-REGION\n"}},
     .args = {"a" + kZeroWidthSpace + ".bed"},
     .status = 0,
     .out = "",
     .err = "",
     .added = {{"a" + kZeroWidthSpace + "_v.bed", ""},
               {"a" + kZeroWidthSpace + "_d.bed",
                "c" + kZeroWidthSpace + "\t1\t2\tx\xC2\xAD\xFF_D-REGION\n"},
               {"a" + kZeroWidthSpace + "_j.bed", ""},
               {"a" + kZeroWidthSpace + "_c.bed", ""},
               {"a" + kZeroWidthSpace + "_u.bed", ""},
               {"a" + kZeroWidthSpace + "_n.bed", ""}}},
    // An option seen before is among the candidates as typed.
    {.name = "UsageErrorNamingAnOptionAsTyped",
     .before = {},
     .args = {"--h" + kZeroWidthSpace, "--h", "a.bed"},
     .status = 1,
     .out = "",
     .err =
         "--h is not a unique prefix: --help, --h\\xe2\\x80\\x8b?\n" + cli::UsageOf("regionsift"),
     .after = Files{}},
};

INSTANTIATE_TEST_SUITE_P(Rows, EscapedReportTest, testing::ValuesIn(kEscapedReports),
                         [](const auto& info) { return info.param.name; });

// Standard input, output or error left closed by the caller: the run's own descriptors never
// take their places, so /dev/stdin names nothing, and nothing meant for standard output can
// reach a file of the run.
struct ClosedDescriptorsRow {
  std::string name;
  std::vector<int> closed;  // of 0, 1 and 2
  std::vector<std::string> args;
  int status = 0;
  std::string err = {};
  bool written = false;  // the outputs of a.bed are in place afterwards
};

void PrintTo(const ClosedDescriptorsRow& row, std::ostream* out) { *out << row.name; }

class ClosedDescriptorsTest : public testing::TestWithParam<ClosedDescriptorsRow> {};

TEST_P(ClosedDescriptorsTest, Runs) {
  const ClosedDescriptorsRow& row = GetParam();
  const std::string input = "c\t1\t2\tx_D-REGION\nc\t3\t4\ty_J-REGION\n";
  const Files before = {{"a.bed", input}, {"out", "<dir>"}};
  const Files outputs[] = {{{"a_v.bed", ""},
                            {"a_d.bed", "c\t1\t2\tx_D-REGION\n"},
                            {"a_j.bed", "c\t3\t4\ty_J-REGION\n"},
                            {"a_c.bed", ""},
                            {"a_u.bed", ""},
                            {"a_n.bed", ""}},
                           {{"a_bed5r.bed", "c\t1\t2\tx\tD\nc\t3\t4\ty\tJ\n"}}};
  const std::pair<const Program*, Files> runs[] = {{&kSift, outputs[0]}, {&kMark, outputs[1]}};
  for (const auto& [program, written] : runs) {
    SCOPED_TRACE(program->path);
    ScratchFolder folder;
    cli::Populate(folder, before);
    cli::RunResult run = cli::Run(program->path, folder, {.args = row.args, .inChild = [&row] {
                                                            for (int fd : row.closed) ::close(fd);
                                                          }});
    EXPECT_EQ(run.status, row.status);
    EXPECT_EQ(run.out, "");
    cli::ExpectStandardError(run.err, row.err);
    EXPECT_SAME_FILES(cli::Snapshot(folder.path()), row.written ? Merge(before, written) : before);
  }
}

const ClosedDescriptorsRow kClosedDescriptorsRows[] = {
    {.name = "NoStandardInputAndDevStdinAsTheInput",
     .closed = {0},
     .args = {"-p", "out/q", "/dev/stdin"},
     .status = 1,
     .err = "{TIME}open /dev/stdin: {ENOENT}\n"},
    {.name = "NoStandardOutputForTheTable",
     .closed = {1},
     .args = {"--stats", "a.bed"},
     .status = 1,
     .err = "{TIME}write standard output: {EBADF}\n",
     .written = true},
    {.name = "NoneOfTheThreeAndAFileAsTheInput",
     .closed = {0, 1, 2},
     .args = {"a.bed"},
     .written = true},
};

INSTANTIATE_TEST_SUITE_P(Rows, ClosedDescriptorsTest, testing::ValuesIn(kClosedDescriptorsRows),
                         [](const auto& info) { return info.param.name; });

}  // namespace
