// The worksheets' PDF as poppler reads it: a sheet for the class and an
// answer sheet for every lesson of the guide, each on one page with its
// lesson's title, the class's sheet with its lesson's x–t diagrams, gridded.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "golden.h"

namespace lessons_test {
namespace {

namespace fs = std::filesystem;

const fs::path kSource = KAVENT_SOURCE_DIR;
const fs::path kDoc = fs::path(KAVENT_BINARY_DIR) / "doc";
// The guide is read from the source tree, while the PDF and the pictures it is compared with come
// from the build tree.
const fs::path kPdf = kDoc / "arbeitsblaetter.pdf";

// One lesson as its section of the guide describes it; GuideLessons fills it and both tests check
// the built files against it.
struct Lesson {
  std::string heading;  // "1. Reflexion am festen Ende"
  // Names without ".cfg", so that they compare directly with the stems of the .txt files in
  // lessons/.
  std::set<std::string> files;
  // In the order of the text, and a picture shown twice stands here twice.
  std::vector<std::string> diagrams;  // festende-xt.png
};

// The lessons of the guide's "Die Lektionen", in order.
std::vector<Lesson> GuideLessons() {
  std::ifstream in(kSource / "docs" / "anleitung.md");
  std::stringstream text;
  text << in.rdbuf();
  const std::string guide = text.str();
  const std::size_t from = guide.find("\n## Die Lektionen\n");
  // A "\n### " heading does not match, since its third # stands where the space is expected, so
  // the part runs over all lessons to the next second-level heading. If there is none, substr
  // clips the length at the end of the text.
  const std::size_t to = guide.find("\n## ", from + 1);
  const std::string part = guide.substr(from, to - from);
  std::vector<Lesson> lessons;
  // The first group is lazy and ends at the first " – "; the second takes the rest of the line,
  // where the file names stand in backquotes.
  const std::regex heading(R"(\n### (\d+\. .+?) – (.+)\n)");
  const std::regex file("`([A-Za-z0-9]+)\\.cfg`");
  const std::regex diagram(R"(\]\(anleitung/([a-z0-9]+-xt\.png)\))");
  std::vector<std::pair<std::size_t, std::smatch>> starts;
  for (std::sregex_iterator it(part.begin(), part.end(), heading), end; it != end; ++it) {
    Lesson lesson;
    lesson.heading = (*it)[1].str();
    const std::string names = (*it)[2].str();
    for (std::sregex_iterator f(names.begin(), names.end(), file), e; f != e; ++f) {
      lesson.files.insert((*f)[1].str());
    }
    const std::size_t body = static_cast<std::size_t>(it->position() + it->length());
    // The heading's match has consumed its own newline, so body is the first character after it.
    // For the last lesson next is npos, and substr again takes everything that is left.
    const std::size_t next = part.find("\n### ", body);
    const std::string section = part.substr(body, next - body);
    for (std::sregex_iterator d(section.begin(), section.end(), diagram), e; d != e; ++d) {
      lesson.diagrams.push_back((*d)[1].str());
    }
    lessons.push_back(lesson);
  }
  return lessons;
}

// Runs a shell command and returns its standard output. A failing exit status is recorded with
// EXPECT, which does not stop the test: the caller goes on with whatever was read.
std::string Output(const std::string& command) {
  std::string out;
  if (std::FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    EXPECT_EQ(pclose(pipe), 0) << command;
  }
  return out;
}

// pdftotext breaks lines where the page does; with every run of white space made one space, a
// title set over two lines is still found as one string.
std::string Collapsed(const std::string& text) {
  return std::regex_replace(text, std::regex(R"(\s+)"), " ");
}

class Arbeitsblaetter : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test's body from running, so a build without the PDF reports a
    // skip and not a failure.
    if (!fs::exists(kPdf)) GTEST_SKIP() << kPdf << " not built (python3-reportlab missing)";
    if (std::system("command -v pdftotext pdfimages pdfinfo > /dev/null") != 0) {
      GTEST_SKIP() << "poppler-utils missing";
    }
  }
  // Pages count from 1. The closing "-" sends the text to standard output, where Output collects
  // it.
  std::string Page(int page) {
    return Collapsed(Output("pdftotext -f " + std::to_string(page) + " -l " + std::to_string(page) +
                            " '" + kPdf.string() + "' -"));
  }
  // Width x height of each picture on the page.
  std::multiset<std::pair<int, int>> Pictures(int page) {
    std::istringstream list(Output("pdfimages -list -f " + std::to_string(page) + " -l " +
                                   std::to_string(page) + " '" + kPdf.string() + "'"));
    // A multiset, because diagrams often share a size: two of 640 x 480 must be found twice, where
    // a set would accept one.
    std::multiset<std::pair<int, int>> sizes;
    std::string line;
    // The first two lines are the column titles and the rule below them.
    std::getline(list, line);
    std::getline(list, line);
    while (std::getline(list, line)) {
      std::istringstream cells(line);
      int on_page = 0, number = 0, width = 0, height = 0;
      std::string type;
      // The leading columns are read only to reach width and height; a line that does not parse
      // this far adds nothing.
      if (cells >> on_page >> number >> type >> width >> height) sizes.insert({width, height});
    }
    return sizes;
  }
};

TEST_F(Arbeitsblaetter, EveryLessonHasItsSheetAndItsAnswerSheet) {
  const std::vector<Lesson> lessons = GuideLessons();
  ASSERT_FALSE(lessons.empty());
  std::set<std::string> on_sheets;
  for (const Lesson& lesson : lessons) on_sheets.insert(lesson.files.begin(), lesson.files.end());
  std::set<std::string> prepared;
  // The iterator does not descend, so the scripts in lessons/bilder/ are not taken for lessons.
  for (const auto& entry : fs::directory_iterator(kSource / "lessons")) {
    if (entry.path().extension() == ".txt") prepared.insert(entry.path().stem().string());
  }
  EXPECT_EQ(on_sheets, prepared) << "a prepared lesson without a sheet, or a sheet without one";

  const std::string info = Output("pdfinfo '" + kPdf.string() + "'");
  std::smatch pages;
  ASSERT_TRUE(std::regex_search(info, pages, std::regex(R"(Pages:\s+(\d+))"))) << info;
  const int count = static_cast<int>(lessons.size());
  // Classes' sheets first, then the answers, none spilling onto a second page.
  ASSERT_EQ(std::stoi(pages[1].str()), 2 * count);
  for (int i = 0; i < count; ++i) {
    const Lesson& lesson = lessons[static_cast<std::size_t>(i)];
    SCOPED_TRACE(lesson.heading);
    // stoi stops at the dot, so "1. Reflexion am festen Ende" gives 1.
    const int number = std::stoi(lesson.heading);
    const std::string sheet = Page(i + 1);
    // The space after the number keeps "Arbeitsblatt 1" from being found in "Arbeitsblatt 12".
    EXPECT_NE(sheet.find("Arbeitsblatt " + std::to_string(number) + " "), std::string::npos);
    EXPECT_NE(sheet.find(Collapsed(lesson.heading)), std::string::npos) << sheet;
    EXPECT_NE(sheet.find("Fragen:"), std::string::npos);
    const std::string answers = Page(count + i + 1);
    EXPECT_NE(answers.find("Lösungsblatt " + std::to_string(number) + " "), std::string::npos);
    EXPECT_NE(answers.find(Collapsed(lesson.heading + " – Antworten")), std::string::npos)
        << answers;

    // The class's sheet shows exactly its lesson's diagrams.
    ASSERT_FALSE(lesson.diagrams.empty());
    std::multiset<std::pair<int, int>> expected;
    for (const std::string& name : lesson.diagrams) {
      const auto picture = golden::ReadPng((kDoc / "anleitung" / name).string());
      ASSERT_TRUE(picture.has_value()) << name;
      expected.insert({picture->width, picture->height});
    }
    // Pictures are told apart by their size in pixels only, which does not depend on how large
    // they are set on the paper.
    EXPECT_EQ(Pictures(i + 1), expected);
  }
}

// The grid is laid on the paper only: every pixel the program drew stays,
// and grid lines cross the plot both ways.
TEST_F(Arbeitsblaetter, TheGridLeavesTheProgramsPicture) {
  for (const Lesson& lesson : GuideLessons()) {
    for (const std::string& name : lesson.diagrams) {
      SCOPED_TRACE(name);
      const std::string stem = fs::path(name).stem().string();
      const auto drawn = golden::ReadPng((kDoc / "anleitung" / name).string());
      const auto gridded =
          golden::ReadPng((kDoc / "arbeitsblaetter" / (stem + "-gitter.png")).string());
      ASSERT_TRUE(drawn && gridded);
      // The loop below uses one index for both pictures, which only means the same pixel if their
      // sizes agree.
      ASSERT_EQ(drawn->width, gridded->width);
      ASSERT_EQ(drawn->height, gridded->height);
      const auto width = static_cast<std::size_t>(drawn->width);
      // Changed pixels counted by column and by row. Pixels lie row after row, so at a width of
      // 640 pixel 1290 is column 10 of row 2.
      std::map<std::size_t, int> in_column;
      std::map<std::size_t, int> in_row;
      for (std::size_t p = 0; p < drawn->rgb.size(); ++p) {
        if (drawn->rgb[p] == gridded->rgb[p]) continue;
        // Only white may change; the assertion ends the test at the first other pixel instead of
        // reporting thousands.
        ASSERT_EQ(drawn->rgb[p], 0xFFFFFFu) << "the grid covers a drawn pixel at " << p;
        ++in_column[p % width];
        ++in_row[p / width];
      }
      // Rows of grid run across the plot; an element's column shows only
      // where its world line leaves its rest place.
      const auto lines = [](const std::map<std::size_t, int>& counts, int least) {
        int n = 0;
        for (const auto& [at, count] : counts) n += count > least ? 1 : 0;
        return n;
      };
      // A row counts as a grid line when more than half of its pixels changed, at a width of 640
      // at least 321; a column needs only 11.
      EXPECT_GE(lines(in_row, drawn->width / 2), 8);
      EXPECT_GE(lines(in_column, 10), 4);
    }
  }
}

}  // namespace
}  // namespace lessons_test
