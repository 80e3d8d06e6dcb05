// main() of a test program that holds the tests of several test sources of
// one folder (VELLOMAR_TEST_BATCHES, cmake/Vellomar.cmake). CTest runs it once
// per former test program with
//     --vlmr_test_sources=<source>,<source>...
// (paths below the source tree), and only the tests defined in those sources
// run, so each CTest name still runs exactly the tests it ran when it was a
// program of its own. Without the option every test of the program runs.
// A --gtest_filter given as well narrows the selection further.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view kSourcesFlag = "--vlmr_test_sources=";

std::vector<std::string> SplitList(std::string_view text, char separator) {
  std::vector<std::string> parts;
  while (!text.empty()) {
    const size_t end = text.find(separator);
    const std::string_view part = text.substr(0, end);
    if (!part.empty()) parts.emplace_back(part);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return parts;
}

// Takes the sources option out of argv (GoogleTest would warn about it).
std::vector<std::string> TakeSourcesFlag(int& argc, char** argv) {
  std::vector<std::string> sources;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.substr(0, kSourcesFlag.size()) == kSourcesFlag) {
      for (std::string& s : SplitList(arg.substr(kSourcesFlag.size()), ',')) sources.push_back(std::move(s));
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  argv[argc] = nullptr;
  return sources;
}

// The compiler names a test's file as it was given the source: absolute, or
// relative to the build folder (a compiler cache's base folder), or as a
// unity batch includes it. A source below the tree matches by its tail.
bool FileIsOneOf(std::string_view file, const std::vector<std::string>& sources) {
  for (const std::string& source : sources) {
    if (file == source) return true;
    if (file.size() > source.size() && file.substr(file.size() - source.size()) == source &&
        file[file.size() - source.size() - 1] == '/')
      return true;
  }
  return false;
}

// GoogleTest's pattern language: '*' any run, '?' one character.
bool GlobMatches(std::string_view pattern, std::string_view text) {
  size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool AnyMatches(const std::vector<std::string>& patterns, const std::string& name) {
  for (const std::string& pattern : patterns)
    if (GlobMatches(pattern, name)) return true;
  return false;
}

// "POSITIVE[:POSITIVE...][-NEGATIVE[:NEGATIVE...]]", as --gtest_filter.
bool FilterMatches(const std::string& filter, const std::string& name) {
  const size_t dash = filter.find('-');
  std::vector<std::string> positive = SplitList(filter.substr(0, dash), ':');
  if (positive.empty()) positive.push_back("*");
  const std::vector<std::string> negative =
      dash == std::string::npos ? std::vector<std::string>{} : SplitList(filter.substr(dash + 1), ':');
  return AnyMatches(positive, name) && !AnyMatches(negative, name);
}

// The filter naming each test of <sources> that the given filter lets through.
std::string FilterForSources(const std::vector<std::string>& sources, const std::string& given) {
  std::string filter;
  const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
  for (int s = 0; s < unit.total_test_suite_count(); ++s) {
    const testing::TestSuite& suite = *unit.GetTestSuite(s);
    for (int i = 0; i < suite.total_test_count(); ++i) {
      const testing::TestInfo& info = *suite.GetTestInfo(i);
      const std::string name = std::string(suite.name()) + "." + info.name();
      if (!FileIsOneOf(info.file(), sources) || !FilterMatches(given, name)) continue;
      if (!filter.empty()) filter += ':';
      filter += name;
    }
  }
  return filter;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> sources = TakeSourcesFlag(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  if (!sources.empty()) {
    const std::string given = GTEST_FLAG_GET(filter);
    const std::string filter = FilterForSources(sources, given);
    if (filter.empty() && given == "*") {
      // No test at all is a mistake in the build (a source named apart from
      // how the compiler saw it), not a pass.
      std::fprintf(stderr, "No test of this program comes from %s\n", sources.front().c_str());
      return 1;
    }
    GTEST_FLAG_SET(filter, filter.empty() ? "-*" : filter);
  }
  return RUN_ALL_TESTS();
}
