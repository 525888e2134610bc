// Compressed input on the command line: a gzip file gives, byte for byte, the outputs, report
// and status of its plain copy, under the plain copy's names; a damaged one changes nothing.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <thread>

#include "cli_data.h"
#include "cli_harness.h"
#include "gzip_data.h"
#include "programs.h"
#include "same_content.h"

namespace {

using cli::Files;
using gzip_data::BgzipLike;
using gzip_data::Compression;
using gzip_data::Compressions;
using gzip_data::Content;
using gzip_data::Member;
using gzip_data::MemberShape;
using programs::kMark;
using programs::kSanitized;
using programs::kSift;
using programs::Program;

const std::string& kRecords = cli_data::kInput;
const std::string kBadLine = "chr14\t1\t2\tx_D-REGION\n#\nchr14\t12x\t40\ty_J-REGION\n";

// Records of every region with coordinates that compress about as real ones do: some 5 MB
// make more than 1 MiB of gzip, which the programs inflate on a second thread.
std::string VariedRecords(std::size_t bytes) {
  std::string text;
  std::uint64_t state = 42;
  for (std::size_t i = 0; text.size() < bytes; ++i) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    text += "chr" + std::to_string(state >> 60) + "\t" + std::to_string((state >> 24) % 250000000) +
            "\t" + std::to_string((state >> 8) % 250000000) + "\t" +
            programs::kNames[i % std::size(programs::kNames)] + "\n";
  }
  return text;
}

const std::vector<Content>& Contents() {
  static const std::vector<Content> contents = {
      {"Records", [] { return std::string(kRecords); }},
      {"Empty", [] { return std::string(""); }},
      {"CommentsOnly", [] { return std::string("# nothing\n\n#\n"); }},
      {"BadLine", [] { return std::string(kBadLine); }},
      // Inflated on a second thread, through many blocks.
      {"Large", [] { return VariedRecords(5 << 20); }},
      // The second thread is still inflating ahead when the run stops.
      {"LargeWithBadLineFirst", [] { return kBadLine + VariedRecords(5 << 20); }},
  };
  return contents;
}

struct Row {
  const Content* content;
  const Compression* compression;
  const Program* program;
};

void PrintTo(const Row& row, std::ostream* out) {
  *out << (row.program == &kSift ? "regionsift " : "regionmark ") << row.content->name << " "
       << row.compression->name;
}

std::vector<Row> Rows() {
  std::vector<Row> rows;
  for (const Program* program : {&kSift, &kMark}) {
    for (const Content& content : Contents()) {
      for (const Compression& compression : Compressions()) {
        rows.push_back({&content, &compression, program});
      }
    }
  }
  return rows;
}

// A report with its timestamp cut off and the input's path written INPUT.
std::string Normalized(std::string err, const std::string& inputPath) {
  if (err.size() > 20 && err[4] == '/' && err[19] == ' ') err.erase(0, 20);
  for (std::size_t at; (at = err.find(inputPath)) != std::string::npos;) {
    err.replace(at, inputPath.size(), "INPUT");
  }
  return err;
}

struct Outcome {
  cli::RunResult result;
  Files files;  // the folder afterwards, without the input
};

Outcome RunOn(const Program& program, const std::string& name, const std::string& content) {
  ScratchFolder folder;
  cli::Populate(folder, {{name, content}});
  Outcome outcome;
  outcome.result = cli::Run(program.path, folder, {{name}, "", std::nullopt, nullptr});
  outcome.result.err = Normalized(outcome.result.err, folder / name);
  outcome.files = cli::Snapshot(folder.path());
  outcome.files.erase(name);
  return outcome;
}

class CompressedInputTest : public testing::TestWithParam<Row> {};

TEST_P(CompressedInputTest, GivesWhatThePlainCopyGives) {
  const Row& row = GetParam();
  Outcome plain = RunOn(*row.program, "igh.bed", row.content->text());
  Outcome compressed =
      RunOn(*row.program, "igh.bed.gz", row.compression->compress(row.content->text()));
  EXPECT_EQ(compressed.result.status, plain.result.status);
  EXPECT_EQ(compressed.result.out, plain.result.out);
  EXPECT_EQ(compressed.result.err, plain.result.err);
  EXPECT_SAME_FILES(compressed.files, plain.files);
  if (row.content->name.starts_with("Large")) {
    EXPECT_EQ(plain.files.size(), row.content->name == "Large" ? row.program->suffixes.size() : 0);
  }
  if (row.content->name.find("BadLine") != std::string::npos) {
    EXPECT_EQ(compressed.result.err, "INPUT:3: start \"12x\" is not an integer\n");
    EXPECT_EQ(compressed.result.status, 1);
  }
}

INSTANTIATE_TEST_SUITE_P(ContentsByCompressions, CompressedInputTest, testing::ValuesIn(Rows()),
                         [](const testing::TestParamInfo<Row>& info) {
                           return std::string(info.param.program == &kSift ? "Sift" : "Mark") +
                                  "_" + info.param.content->name + "_" +
                                  info.param.compression->name;
                         });

// ---- Names: the decompressed copy's for NAME.gz, the usual rule for any other name.

const std::string kOneRecord = "c\t1\t2\tIGHD1-1*01_D-REGION\n";
const std::string kOneDecorated = "c\t1\t2\tIGHD1-1*01\tD\n";

class CompressedNameTest : public testing::TestWithParam<cli::Case> {};

TEST_P(CompressedNameTest, Runs) { cli::Check(kMark.path, GetParam()); }

cli::Case NameCase(std::string name, std::string input, std::string content, std::string output) {
  Files before = {{input, content}};
  Files after = cli::Merge(before, {{output, kOneDecorated}});
  return {.name = std::move(name), .before = before, .args = {input}, .after = after};
}

INSTANTIATE_TEST_SUITE_P(
    Names, CompressedNameTest,
    testing::Values(NameCase("BedGz", "igh.bed.gz", Member(kOneRecord), "igh_bed5r.bed"),
                    NameCase("Gz", "igh.gz", Member(kOneRecord), "igh_bed5r.bed"),
                    NameCase("LongGz", "annotations.gz", Member(kOneRecord), "annotat_bed5r.bed"),
                    NameCase("CompressedUnderBed", "igh.bed", Member(kOneRecord), "igh_bed5r.bed"),
                    NameCase("CompressedUnderTxt", "igh.txt", Member(kOneRecord), "igh_bed5r.bed"),
                    NameCase("OnlyTheEnding", ".gz", Member(kOneRecord), ".gz_bed5r.bed"),
                    NameCase("PlainUnderGz", "igh.bed.gz", kOneRecord, "igh.be_bed5r.bed"),
                    NameCase("PlainShortGz", "x.gz", kOneRecord, "x.gz_bed5r.bed")),
    [](const auto& info) { return info.param.name; });

// ---- Damaged streams: status 1, one report, nothing changed.

std::string Flip(std::string bytes, std::size_t at) {
  bytes[at] = static_cast<char>(bytes[at] ^ 0x55);
  return bytes;
}

struct DamageRow {
  std::string name;
  std::string compressed;
  std::string cause;
};

void PrintTo(const DamageRow& row, std::ostream* out) { *out << row.name; }

std::vector<DamageRow> DamageRows() {
  const std::string member = Member(kRecords);
  const std::size_t size = member.size();
  std::vector<DamageRow> rows = {
      {.name = "Truncated",
       .compressed = member.substr(0, size / 2),
       .cause = "compressed data ends early"},
      {.name = "TruncatedTrailer",
       .compressed = member.substr(0, size - 1),
       .cause = "compressed data ends early"},
      {.name = "TruncatedInTheSecondMember",
       .compressed = Member(kRecords.substr(0, 100)) + Member(kRecords).substr(0, 30),
       .cause = "compressed data ends early"},
      {.name = "ReservedBlockType",
       .compressed = member.substr(0, 10) + "\x07" + member.substr(11),
       .cause = "compressed data is corrupt"},
      {.name = "WrongCrc",
       .compressed = Flip(member, size - 6),
       .cause = "compressed data fails its checksum"},
      {.name = "WrongLength",
       .compressed = Flip(member, size - 2),
       .cause = "compressed data fails its length check"},
      {.name = "TrailingGarbage",
       .compressed = member + "chr14\t1\t2\tx_D-REGION\n",
       .cause = "data follows the compressed stream"},
      // Other compressors' data under a gzip name, or gzip inside gzip: refused by kind, not
      // read as lines of binary.
      {.name = "Zstd",
       .compressed = std::string("\x28\xB5\x2F\xFD\x24\x05\x29\x00\x00", 9) + "chr14\t1\t2\tx",
       .cause = "zstd-compressed; only gzip and bgzip can be read"},
      {.name = "Xz",
       .compressed = std::string("\xFD"
                                 "7zXZ\0\0\x04\xE6\xD6\xB4\x46",
                                 12),
       .cause = "xz-compressed; only gzip and bgzip can be read"},
      {.name = "Bzip2",
       .compressed = "BZh91AY&SY\x12\x34",
       .cause = "bzip2-compressed; only gzip and bgzip can be read"},
      {.name = "EmptyBzip2",
       .compressed = std::string("BZh9\x17\x72\x45\x38\x50\x90\0\0\0\0", 14),
       .cause = "bzip2-compressed; only gzip and bgzip can be read"},
      {.name = "GzipTwice",
       .compressed = Member(member),
       .cause = "gzip-compressed twice; only gzip and bgzip can be read"},
      {.name = "ZstdSkippableFrameFirst",
       .compressed = std::string("\x50\x2A\x4D\x18\x04\0\0\0\0\0\0\0\x28\xB5\x2F\xFD", 16),
       .cause = "zstd-compressed; only gzip and bgzip can be read"},
      {.name = "XzInsideGzip",
       .compressed = Member(std::string("\xFD"
                                        "7zXZ\0\0\x04\xE6\xD6\xB4\x46",
                                        12)),
       .cause = "xz-compressed inside gzip; only gzip and bgzip can be read"},
      {.name = "BgzipTwice",
       .compressed = BgzipLike(BgzipLike(kRecords, 100), 64),
       .cause = "gzip-compressed twice; only gzip and bgzip can be read"},
  };
  // Every magic number of a skippable frame, 0x184D2A50 to 0x184D2A5F (little-endian), each
  // before the frame of the data.
  for (int low = 0; low < 16; ++low) {
    const char digit = "0123456789ABCDEF"[low];
    std::string frames = std::string(1, static_cast<char>(0x50 + low)) +
                         std::string("\x2A\x4D\x18\x04\0\0\0\0\0\0\0\x28\xB5\x2F\xFD", 15);
    rows.push_back({.name = std::string("ZstdSkippableFrame5") + digit,
                    .compressed = frames,
                    .cause = "zstd-compressed; only gzip and bgzip can be read"});
  }
  return rows;
}

// Text that only begins as another compressor's data does ("BZh" and a digit, but no block
// after them) is read as text.
TEST(CompressedInputTest, TextStartingLikeBzip2IsText) {
  const std::string text = "BZh9\t1\t2\tx_D-REGION\n";
  Files after = {{"igh.bed", text}, {"igh_v.bed", ""}, {"igh_d.bed", text}, {"igh_j.bed", ""},
                 {"igh_c.bed", ""}, {"igh_u.bed", ""}, {"igh_n.bed", ""}};
  cli::Check(kSift.path,
             {.name = "BZh9", .before = {{"igh.bed", text}}, .args = {"igh.bed"}, .after = after});
}

class DamagedInputTest : public testing::TestWithParam<DamageRow> {};

TEST_P(DamagedInputTest, FailsAndChangesNothing) {
  for (const Program* program : {&kSift, &kMark}) {
    Files before = {{"igh.bed.gz", GetParam().compressed}};
    for (const std::string& suffix : program->suffixes) before["igh" + suffix] = "earlier\n";
    cli::Check(program->path, {.name = GetParam().name,
                               .before = before,
                               .args = {"igh.bed.gz"},
                               .status = 1,
                               .err = "{TIME}read {DIR}/igh.bed.gz: " + GetParam().cause + "\n"});
  }
}

INSTANTIATE_TEST_SUITE_P(Damages, DamagedInputTest, testing::ValuesIn(DamageRows()),
                         [](const auto& info) { return info.param.name; });

// The reads of the input "a.bed" by the main thread of a traced run: each read's number as
// strace's when= counts them (every read of that thread from the start), and what it returned.
struct InputRead {
  int number;
  long long returned;
};

std::vector<InputRead> InputReads(const std::vector<std::string>& trace) {
  const std::string main = programs::MainThreadOf(trace);
  std::vector<InputRead> reads;
  std::string inputRead;  // "read(FD," once the input is open
  int count = 0;
  bool ofTheInput = false;  // the last read begun
  auto returned = [](const std::string& call) {
    return std::stoll(call.substr(call.rfind("= ") + 2));
  };
  for (const std::string& line : trace) {
    if (!line.starts_with(main + " ")) continue;
    const std::string call = line.substr(line.find_first_not_of(' ', main.size()));
    if (call.starts_with("openat(") && call.find("\"a.bed\"") != std::string::npos) {
      inputRead = "read(" + call.substr(call.rfind("= ") + 2) + ",";
    } else if (call.starts_with("read(")) {
      ++count;
      ofTheInput = !inputRead.empty() && call.starts_with(inputRead);
      if (ofTheInput && !call.ends_with("<unfinished ...>"))
        reads.push_back({count, returned(call)});
    } else if (call.starts_with("<... read resumed>") && ofTheInput) {
      reads.push_back({count, returned(call)});
    }
  }
  return reads;
}

// A read that fails between two members, right after the first one ends, is a failure of the
// input, never the end of the stream: taken for that, it would lose every later member with
// status 0. The first member ends exactly where a read of the file ends (its header's comment
// fills it up to there), and strace fails the read that follows.
TEST(CompressedInputTest, AReadFailureBetweenTwoMembersIsAFailure) {
  if (!programs::HaveStrace()) SKIP_UNLESS_REQUIRED("strace is not installed");
  const std::vector<std::string> trace = {"-e", "trace=openat,read"};
  const std::string second = Member("chr14\t5\t6\tsecond_J-REGION\n");
  auto firstMember = [](std::size_t commentBytes) {
    return Member(kRecords, MemberShape().Comment(std::string(commentBytes, 'c')));
  };
  // Where the reads of a file end, learnt from a first member that takes several of them.
  std::vector<long long> readEnds;
  {
    ScratchFolder folder;
    cli::Populate(folder, {{"a.bed", firstMember(600000) + second}});
    programs::TracedRun learning = programs::RunTraced(kMark, folder, trace);
    ASSERT_EQ(learning.status, 0) << learning.err;
    long long at = 0;
    for (const InputRead& read : InputReads(learning.trace))
      readEnds.push_back(at += read.returned);
  }
  const long long shortest = static_cast<long long>(firstMember(1).size());
  auto boundary = std::find_if(readEnds.begin(), readEnds.end(),
                               [&](long long end) { return end >= shortest; });
  ASSERT_NE(boundary, readEnds.end());
  const std::string first = firstMember(static_cast<std::size_t>(*boundary - shortest + 1));
  ASSERT_EQ(static_cast<long long>(first.size()), *boundary);

  for (const Program* program : {&kSift, &kMark}) {
    SCOPED_TRACE(program->path);
    ScratchFolder folder;
    Files before = {{"a.bed", first + second}};
    for (const std::string& suffix : program->suffixes) before["a" + suffix] = "earlier\n";
    cli::Populate(folder, before);
    // The read that follows the first member's last byte.
    programs::TracedRun whole = programs::RunTraced(*program, folder, trace);
    ASSERT_EQ(whole.status, 0) << whole.err;
    int after = 0;
    long long at = 0;
    for (const InputRead& read : InputReads(whole.trace)) {
      if (at == *boundary && after == 0) after = read.number;
      at += read.returned;
    }
    ASSERT_NE(after, 0) << "no read began where the first member ends";
    cli::Populate(folder, before);

    programs::TracedRun failed = programs::RunTraced(
        *program, folder,
        {"-e", "trace=openat,read", "-e", "inject=read:error=EIO:when=" + std::to_string(after)});
    const std::vector<InputRead> reads = InputReads(failed.trace);
    EXPECT_TRUE(!reads.empty() && reads.back().number == after && reads.back().returned == -1)
        << "the failure did not land on the read after the first member";
    EXPECT_EQ(failed.status, 1);
    cli::ExpectStandardError(failed.err, "{TIME}read " + (folder / "a.bed") + ": {EIO}\n");
    EXPECT_SAME_FILES(cli::Snapshot(folder.path()), before);
  }
}

// A failed run reading a pipe whose writer keeps it open ends at once: the thread inflating
// ahead is stopped while it waits for bytes. Where nothing could stop that wait (strace makes
// the descriptor for it fail, as when none is left), the pipe is read without the thread.
TEST(CompressedInputTest, AFailedRunDoesNotWaitForThePipesWriter) {
  if (std::system("strace -V >/dev/null 2>&1") != 0)
    SKIP_UNLESS_REQUIRED("strace is not installed");
  for (bool cancellable : {true, false}) {
    SCOPED_TRACE(cancellable ? "with the thread" : "no descriptor to stop the thread's wait");
    ScratchFolder folder;
    const std::string fifo = folder / "a.bed";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // More text than a block read ahead, so that the bad line is found while the rest waits.
    const std::string stream = Member("bad line\n" + VariedRecords(700 << 10));
    std::mutex mutex;
    std::condition_variable changed;
    bool runEnded = false;
    bool writerGaveUp = false;
    auto disposition = std::signal(SIGPIPE, SIG_IGN);  // the run may go before all is written
    std::thread writer([&] {
      // Bounded waits throughout, so that a run that cannot go fails the test, not hangs it.
      int fd = -1;
      for (int attempt = 0; fd < 0 && attempt < 3000; ++attempt) {
        fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);  // once the run reads
        if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      if (fd < 0) return;
      ::fcntl(fd, F_SETFL, 0);
      for (std::size_t at = 0; at < stream.size();) {
        ssize_t written = ::write(fd, stream.data() + at, stream.size() - at);
        if (written <= 0) break;
        at += static_cast<std::size_t>(written);
      }
      std::unique_lock lock(mutex);
      writerGaveUp = !changed.wait_for(lock, std::chrono::seconds(30), [&] { return runEnded; });
      ::close(fd);
    });
    std::vector<std::string> args = {"-f", "-qq", "-o", "/dev/null"};
    if (!cancellable) {
      const std::string calls = REGIONTOOLS_WAKE_UP_CALLS;  // as this build makes a wake-up
      args.insert(args.end(), {"-e", "trace=" + calls, "-e", "inject=" + calls + ":error=EMFILE"});
    }
    args.insert(args.end(), {kMark.path, "a.bed"});
    cli::RunResult result =
        cli::Run(cli::FindOnPath("strace"), folder,
                 {args, "", std::nullopt, [] { ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1); }});
    {
      std::lock_guard lock(mutex);
      runEnded = true;
    }
    changed.notify_all();
    writer.join();
    std::signal(SIGPIPE, disposition);
    EXPECT_FALSE(writerGaveUp) << "the run ended only once the writer closed the pipe";
    EXPECT_EQ(result.status, 1);
    cli::ExpectStandardError(
        result.err,
        "{TIME}" + fifo + ":1: line has 1 tab-separated column where 4 are needed: \"bad line\"\n");
  }
}

TEST(CompressedInputTest, MemoryStaysFlat) {
  if (kSanitized) GTEST_SKIP() << "sanitizers add memory of their own";
  if (std::system("command time -f %M true >/dev/null 2>&1") != 0) {
    SKIP_UNLESS_REQUIRED("GNU time is not installed");
  }
  ScratchFolder folder;
  cli::Populate(folder, {{"a.bed.gz", Member(programs::Input(64 << 20), MemberShape().Level(1))}});
  for (const Program* program : {&kSift, &kMark}) {
    SCOPED_TRACE(program->path);
    std::string command =
        "cd '" + folder.path() + "' && command time -o peak -f %M '" + program->path + "' a.bed.gz";
    ASSERT_EQ(std::system(command.c_str()), 0);
    long peakKiB = std::stol(ReadFile(folder / "peak"));
    EXPECT_LT(peakKiB, 16 * 1024);
    std::cout << program->path << ": peak " << peakKiB << " KiB for a 64 MiB input, gzip -1\n";
  }
}

}  // namespace
