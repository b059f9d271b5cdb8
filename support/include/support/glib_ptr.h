#pragma once
// RAII for GLib/GObject handles. Header-only; include only where GLib is linked.
#include <glib-object.h>
#include <glib.h>
#include <memory>
#include <utility>

namespace support {

// Strong reference to a GObject. adopt() takes a transfer-full reference; the constructor
// from a raw pointer takes its own (sinking a floating one).
template <class T>
class GRef {
 public:
  GRef() = default;
  explicit GRef(T* p) : p_(p) {
    if (p_) g_object_ref_sink(p_);
  }
  static GRef adopt(T* p) {
    GRef r;
    r.p_ = p;
    return r;
  }
  GRef(const GRef& o) : p_(o.p_) {
    if (p_) g_object_ref(p_);
  }
  GRef(GRef&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  GRef& operator=(GRef o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~GRef() {
    if (p_) g_object_unref(p_);
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  T* release() { return std::exchange(p_, nullptr); }

 private:
  T* p_ = nullptr;
};

template <class T>
struct GDeleter;
template <>
struct GDeleter<GError> {
  void operator()(GError* e) const { g_error_free(e); }
};
template <>
struct GDeleter<char> {
  void operator()(char* s) const { g_free(s); }
};
template <>
struct GDeleter<GHashTable> {
  void operator()(GHashTable* h) const { g_hash_table_unref(h); }
};
template <>
struct GDeleter<GBytes> {
  void operator()(GBytes* b) const { g_bytes_unref(b); }
};
template <>
struct GDeleter<GVariant> {
  void operator()(GVariant* v) const { g_variant_unref(v); }
};
template <>
struct GDeleter<GMainLoop> {
  void operator()(GMainLoop* l) const { g_main_loop_unref(l); }
};

template <class T>
using GUnique = std::unique_ptr<T, GDeleter<T>>;

// Out-parameter for GError**: `GErrorOut err; f(..., err.out()); if (err) ...`.
class GErrorOut {
 public:
  GError** out() { return &e_; }
  GError* get() const { return e_; }
  explicit operator bool() const { return e_ != nullptr; }
  const char* message() const { return e_ ? e_->message : ""; }
  ~GErrorOut() {
    if (e_) g_error_free(e_);
  }

 private:
  GError* e_ = nullptr;
};

}  // namespace support
