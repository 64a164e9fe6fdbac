#include "framework/gtk/single_instance.h"

#include <gtest/gtest.h>

namespace quorvex::gtk {
namespace {

TEST(HandOverMessage, CarriesTheFolderAndEveryArgument) {
  const std::vector<std::vector<std::string>> arg_lists = {{}, {"quorvex"}, {"quorvex", "", "a b", "ünï"}};
  for (const auto& args : arg_lists) {
    const auto decoded = decode_hand_over(encode_hand_over(args, "/home/me"));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->first, args);
    EXPECT_EQ(decoded->second, "/home/me");
  }
}

TEST(HandOverMessage, RejectsWhatIsNotOne) {
  EXPECT_FALSE(decode_hand_over(""));
  EXPECT_FALSE(decode_hand_over("no terminator"));
  EXPECT_FALSE(decode_hand_over(std::string("/cwd\0arg", 8)));
  const auto only_cwd = decode_hand_over(std::string("\0", 1));
  ASSERT_TRUE(only_cwd);
  EXPECT_TRUE(only_cwd->first.empty());
  EXPECT_EQ(only_cwd->second, "");
}

}  // namespace
}  // namespace quorvex::gtk
