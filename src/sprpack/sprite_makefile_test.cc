#include "sprpack/sprite_makefile.h"

#include <gtest/gtest.h>

#include <array>
#include <span>
#include <string>
#include <vector>

namespace kit {
namespace {

TEST(SplitAssignment, SplitsAtTheFirstEquals) {
  struct Case {
    const char* text;
    bool ok;
    const char* name;
    const char* value;
  } cases[] = {
      {"WW=64", true, "WW", "64"}, {"CELL", false, "old", "old"}, {"X=", true, "X", ""},
      {"=5", true, "", "5"},       {"A=B=C", true, "A", "B=C"},   {"", false, "old", "old"},
  };
  for (const Case& c : cases) {
    std::string name = "old", value = "old";
    EXPECT_EQ(split_assignment(c.text, name, value), c.ok) << c.text;
    EXPECT_EQ(name, c.name) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
}

TEST(ReadTagList, ResultsAndStoredTags) {
  struct Case {
    const char* text;
    size_t n;  // tags expected
    TagList result;
    std::vector<Tag> stored;  // the first slots afterwards; the rest stay 7777
  } cases[] = {
      {"1,2,3", 3, TagList::kComplete, {1, 2, 3}},
      {"1,2,3", 4, TagList::kShort, {1, 2, 3}},
      {"1,2,3,4", 3, TagList::kExtra, {1, 2, 3}},
      {"1,,3", 3, TagList::kBadNumber, {1}},
      {"1,65535", 2, TagList::kTooLarge, {1}},
      {"1,-1", 2, TagList::kTooLarge, {1}},
      {"$FE, 0,+7,65534", 4, TagList::kComplete, {254, 0, 7, 65534}},
      {"65537", 1, TagList::kComplete, {1}},  // the low 16 bits count
      {"1,x", 2, TagList::kBadNumber, {1}},
      {"1 ,2", 2, TagList::kBadNumber, {}},
      {"", 1, TagList::kBadNumber, {}},
      // A comma that ends the text is followed by one more, empty, element.
      {"1,2,", 3, TagList::kBadNumber, {1, 2}},
      {"1,2,", 2, TagList::kExtra, {1, 2}},
      {"7", 32, TagList::kShort, {7}},
  };
  for (const Case& c : cases) {
    std::vector<Tag> out(32, 7777);
    EXPECT_EQ(read_tag_list(c.text, std::span(out).first(c.n)), c.result) << c.text << " n " << c.n;
    std::vector<Tag> expected = c.stored;
    expected.resize(32, 7777);
    EXPECT_EQ(out, expected) << c.text << " n " << c.n;
  }
}

}  // namespace
}  // namespace kit
