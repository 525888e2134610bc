# Runs a Homebrew formula's install and test blocks without Homebrew, for scripts/recipe-check.sh:
# the little of Homebrew's formula language that they use, done here by hand.
#   ruby scripts/homebrew-shim.rb FORMULA SOURCE PREFIX TESTDIR
# Builds and installs from SOURCE into PREFIX, runs the test block in TESTDIR, then prints the
# formula's version and its dependencies at run time, one line each ("version 0.0.1",
# "depends isa-l").
require "fileutils"
require "pathname"

RECIPE = { run: [], build: [], url: nil, test: nil }

class Formula
  def self.desc(_text); end
  def self.homepage(_address); end
  def self.sha256(_sum); end
  def self.license(_name); end
  def self.url(address) = RECIPE[:url] = address
  def self.test(&block) = RECIPE[:test] = block

  def self.depends_on(dependency)
    if dependency.is_a?(Hash)
      dependency.each { |name, kind| RECIPE[kind == :build ? :build : :run] << name }
    else
      RECIPE[:run] << dependency
    end
  end

  attr_reader :prefix, :testpath

  def initialize(prefix, testpath)
    @prefix = Pathname(prefix)
    @testpath = Pathname(testpath)
  end

  def bin = prefix/"bin"

  def version
    RECIPE[:url][/-(\d+(?:\.\d+)*)\.tar\.gz\z/, 1] or raise "no version in #{RECIPE[:url]}"
  end

  # Homebrew's std_cmake_args, as it gives them on Linux.
  def std_cmake_args
    %W[-DCMAKE_INSTALL_PREFIX=#{prefix} -DCMAKE_INSTALL_LIBDIR=lib -DCMAKE_BUILD_TYPE=Release
       -DCMAKE_FIND_FRAMEWORK=LAST -DCMAKE_VERBOSE_MAKEFILE=ON -Wno-dev -DBUILD_TESTING=OFF]
  end

  def system(*args)
    Kernel.system(*args.map(&:to_s)) or raise "failed: #{args.join(" ")}"
  end

  def shell_output(command)
    output = `#{command}`
    $?.success? or raise "failed: #{command}"
    output
  end

  def assert_equal(expected, actual)
    expected == actual or raise "expected #{expected.inspect}, got #{actual.inspect}"
  end
end

formula_file, source, prefix, testdir = ARGV
load formula_file
klass = ObjectSpace.each_object(Class).find { |c| c < Formula } or raise "no formula in #{formula_file}"
formula = klass.new(File.expand_path(prefix), File.expand_path(testdir))
Dir.chdir(source) { formula.install }
Dir.chdir(testdir) { formula.instance_eval(&RECIPE[:test]) }
puts "version #{formula.version}"
RECIPE[:run].each { |name| puts "depends #{name}" }
