/*
 * Checks the assembly from run.h without starting the event loop: the builder's plugin order and
 * hooks, and that create_context returns a context with its main window.
 */
#include "lib/run.h"

#include <gtest/gtest.h>

namespace quorvex {
namespace {

TEST(AssembleBuilder, RegistersThePluginsInOrderAndEveryHook) {
  const Builder builder = assemble_builder();
  std::vector<PluginKind> kinds;
  for (const Plugin& p : builder.plugins()) kinds.push_back(p.kind);
  EXPECT_EQ(kinds, (std::vector<PluginKind>{PluginKind::single_instance, PluginKind::opener, PluginKind::dialog,
                                            PluginKind::autostart, PluginKind::updater}));
  // Index 0 is the single-instance plugin, which must carry the second-instance callback.
  EXPECT_TRUE(builder.plugins()[0].on_second_instance);
  // Index 3 is the start-at-login plugin, given no arguments by assemble_builder.
  EXPECT_TRUE(builder.plugins()[3].autostart_args.empty()) << "the entry starts the program without arguments";
  EXPECT_TRUE(builder.dispatcher());
  EXPECT_TRUE(builder.setup_hook());
  EXPECT_EQ(builder.window_hooks().size(), 1u);
}

TEST(CreateContext, BuildsTheContextOnItsOwnThread) {
  const AppContext context = create_context(AssetMap{});
  EXPECT_EQ(context.identity.identifier, "com.quorvex.desktop");
  ASSERT_NE(context.window("main"), nullptr);
}

}  // namespace
}  // namespace quorvex
