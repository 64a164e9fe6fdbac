#pragma once
// Owning pointers for GLib and GObject values: released by their owner on every path.

#include <glib-object.h>

#include <memory>

namespace quorvex::gtk {

struct ObjectUnref {
  void operator()(gpointer object) const {
    if (object) g_object_unref(object);
  }
};
template <typename T>
using ObjectPtr = std::unique_ptr<T, ObjectUnref>;

struct GFreeDeleter {
  void operator()(gpointer p) const { g_free(p); }
};
using CharPtr = std::unique_ptr<gchar, GFreeDeleter>;

struct ErrorFree {
  void operator()(GError* e) const {
    if (e) g_error_free(e);
  }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

// Values released through a function of their own (GVariant, GBytes, boxed WebKit types, ...).
template <auto Release>
struct ReleaseWith {
  template <typename T>
  void operator()(T* value) const {
    if (value) Release(value);
  }
};
template <typename T, auto Release>
using OwnedPtr = std::unique_ptr<T, ReleaseWith<Release>>;

using VariantPtr = OwnedPtr<GVariant, g_variant_unref>;
using BytesPtr = OwnedPtr<GBytes, g_bytes_unref>;
using MainLoopPtr = OwnedPtr<GMainLoop, g_main_loop_unref>;
using StrvPtr = OwnedPtr<gchar*, g_strfreev>;  // a NULL-terminated array of texts

// Takes a new reference (for objects the caller does not own yet).
template <typename T>
ObjectPtr<T> ref_object(T* object) {
  if (object) g_object_ref(object);
  return ObjectPtr<T>(object);
}

}  // namespace quorvex::gtk
