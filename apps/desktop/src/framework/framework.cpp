/*
 * Out-of-line parts of the framework interface. The package version is read from the app context,
 * and each plugin factory fills only the field that its kind uses. The setup wrapper gives every
 * backend the same failure text.
 */
#include "framework/framework.h"

#include "context/app_context.h"

namespace quorvex {

std::string App::package_version() const { return context().identity.version_text; }

namespace plugins {
Plugin single_instance(SecondInstanceCallback callback) {
  return {PluginKind::single_instance, std::move(callback), {}};
}
Plugin opener() { return {PluginKind::opener, {}, {}}; }
Plugin dialog() { return {PluginKind::dialog, {}, {}}; }
Plugin autostart(std::vector<std::string> args) { return {PluginKind::autostart, {}, std::move(args)}; }
Plugin updater() { return {PluginKind::updater, {}, {}}; }
}  // namespace plugins

}  // namespace quorvex

namespace quorvex {

Status run_setup_hook(App& app, const SetupHook& hook) {
  // With no hook set, setup counts as succeeded.
  if (!hook) return {};
  if (auto status = hook(app); !status)
    return std::unexpected("error encountered during setup hook: " + status.error());
  return {};
}

}  // namespace quorvex
