# Homebrew formula. The project has no public address yet: homepage, url and sha256 are filled
# in when it has one (docs/releasing.md). The version in url is the one project() gives, and
# scripts/recipe-check.sh runs the install and test blocks below on Linux.
class Regiontools < Formula
  desc "Split V(D)J annotation BED files by gene region"
  homepage "@HOMEPAGE@"
  url "@RELEASES@/regiontools-0.0.1.tar.gz"
  sha256 "@SHA256@"
  license "MIT"

  depends_on "cmake" => :build
  depends_on "isa-l"

  def install
    system "cmake", "-S", ".", "-B", "build", "-DREGIONTOOLS_INFLATER=isal", *std_cmake_args
    system "cmake", "--build", "build"
    system "cmake", "--install", "build"
  end

  test do
    (testpath/"a.bed").write <<~EOS
      chr14\t100\t200\tIGHV3-23*01_L-REGION+V-REGION
      chr14\t300\t320\tIGHD1-1*01_D-REGION
      chr14\t400\t450\tcontig_gap
    EOS
    system bin/"regionsift", "a.bed"
    assert_equal "chr14\t100\t200\tIGHV3-23*01_L-REGION+V-REGION\n", (testpath/"a_v.bed").read
    assert_equal "chr14\t300\t320\tIGHD1-1*01_D-REGION\n", (testpath/"a_d.bed").read
    %w[j c u n].each { |kind| assert_equal "", (testpath/"a_#{kind}.bed").read }
    system bin/"regionmark", "a.bed"
    assert_equal "chr14\t100\t200\tIGHV3-23*01\tV\n" \
                 "chr14\t300\t320\tIGHD1-1*01\tD\n" \
                 "chr14\t400\t450\tcontig_gap\t\n", (testpath/"a_bed5r.bed").read
    assert_equal version.to_s, shell_output("#{bin}/regionsift --version").strip
    assert_equal version.to_s, shell_output("#{bin}/regionmark --version").strip
  end
end
