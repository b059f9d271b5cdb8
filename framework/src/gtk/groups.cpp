// The framework's own command groups, reached as "plugin:{group}|{command}".
#include <unistd.h>

#include <climits>

#include "gtk/internal.h"

namespace fw {

namespace {

using Handler = std::function<void(Invocation&)>;
using Table = std::map<std::string, Handler, std::less<>>;

core::GroupHandler group_of(Table table) {
  return [table = std::move(table)](const std::string& command, Invocation& inv) {
    auto it = table.find(command);
    if (it == table.end()) return false;
    it->second(inv);
    return true;
  };
}

AppCore& core_of(const Invocation& inv) {
  return *inv.app.core();
}

Expected<std::uint64_t> required_u64(const Invocation& inv, std::string_view key) {
  auto v = arg_opt_u64(inv, key);
  if (!v) return support::fail(v.error());
  if (!*v) return support::fail(core::missing_key(inv, key));
  return **v;
}

Json arg_json(const Invocation& inv, std::string_view key) {
  if (!inv.args.is_object()) return nullptr;
  auto it = inv.args.find(std::string(key));
  return it == inv.args.end() ? Json(nullptr) : *it;
}

// ---- event ----

Table event_group() {
  Table t;
  t["listen"] = [](Invocation& inv) {
    auto window = arg_window(inv);
    if (!window) return inv.resolver.reject(window.error());
    auto event = arg_string(inv, "event");
    if (!event) return inv.resolver.reject(event.error());
    if (!core::valid_event_name(*event)) return inv.resolver.reject(core::kBadEventNameText);
    auto handler = required_u64(inv, "handler");
    if (!handler) return inv.resolver.reject(handler.error());
    inv.resolver.resolve(core_of(inv).events.listen(window->label(), *event, *handler));
  };
  t["unlisten"] = [](Invocation& inv) {
    auto window = arg_window(inv);
    if (!window) return inv.resolver.reject(window.error());
    auto event = arg_string(inv, "event");
    if (!event) return inv.resolver.reject(event.error());
    if (!core::valid_event_name(*event)) return inv.resolver.reject(core::kBadEventNameText);
    auto id = required_u64(inv, "eventId");
    if (!id) return inv.resolver.reject(id.error());
    core_of(inv).events.unlisten(window->label(), *event, *id);
    inv.resolver.resolve(nullptr);
  };
  t["emit"] = [](Invocation& inv) {
    auto event = arg_string(inv, "event");
    if (!event) return inv.resolver.reject(event.error());
    if (!core::valid_event_name(*event)) return inv.resolver.reject(core::kBadEventNameText);
    core_of(inv).emit_event(*event, arg_json(inv, "payload"), std::nullopt);
    inv.resolver.resolve(nullptr);
  };
  t["emit_to"] = [](Invocation& inv) {
    const Json target = arg_json(inv, "target");
    std::optional<std::string> label;
    if (target.is_string())
      label = target.get<std::string>();
    else if (target.is_object() && target.contains("label") && target["label"].is_string())
      label = target["label"].get<std::string>();
    auto event = arg_string(inv, "event");
    if (!event) return inv.resolver.reject(event.error());
    if (!core::valid_event_name(*event)) return inv.resolver.reject(core::kBadEventNameText);
    const bool any = target.is_object() && target.value("kind", "") == "Any";
    if (!label && !any) {
      return inv.resolver.reject("invalid args `target` for command `emit_to`: expected a label");
    }
    core_of(inv).emit_event(*event, arg_json(inv, "payload"),
                            any ? std::nullopt : std::optional<std::string_view>(*label));
    inv.resolver.resolve(nullptr);
  };
  return t;
}

// ---- app ----

std::string version_text(const SemVer& v) {
  std::string s =
      std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
  if (!v.pre.empty()) s += "-" + v.pre;
  if (!v.build.empty()) s += "+" + v.build;
  return s;
}

Table app_group() {
  Table t;
  t["version"] = [](Invocation& inv) {
    inv.resolver.resolve(version_text(core_of(inv).context.package_info.version));
  };
  t["name"] = [](Invocation& inv) { inv.resolver.resolve(core_of(inv).context.package_info.name); };
  t["identifier"] = [](Invocation& inv) {
    inv.resolver.resolve(core_of(inv).context.config.identifier);
  };
  t["framework_version"] = [](Invocation& inv) { inv.resolver.resolve(kFrameworkVersion); };
  t["bundle_type"] = [](Invocation& inv) {
    // Only an AppImage says how it was packaged.
    inv.resolver.resolve(core_of(inv).appimage ? Json("appimage") : Json(nullptr));
  };
  t["register_listener"] = [](Invocation& inv) {
    auto event = arg_string(inv, "event");
    if (!event) return inv.resolver.reject(event.error());
    inv.resolver.resolve(nullptr);
  };
  t["remove_listener"] = [](Invocation& inv) {
    auto event = arg_string(inv, "event");
    if (!event) return inv.resolver.reject(event.error());
    inv.resolver.resolve(nullptr);
  };
  t["supports_multiple_windows"] = [](Invocation& inv) { inv.resolver.resolve(true); };
  return t;
}

// ---- window and webview ----

Expected<std::shared_ptr<WindowCore>> target_window(const Invocation& inv) {
  auto label = arg_opt_string(inv, "label");
  if (!label) return support::fail(label.error());
  std::shared_ptr<WindowCore> w;
  if (*label)
    w = core_of(inv).find_window(**label);
  else if (inv.window)
    w = inv.window->core();
  if (!w || !w->window) return support::fail("window not found");
  return w;
}

using WindowQuery = std::function<Json(WindowCore&)>;

Handler window_query(WindowQuery fn) {
  return [fn = std::move(fn)](Invocation& inv) {
    auto w = target_window(inv);
    if (!w) return inv.resolver.reject(w.error());
    inv.resolver.resolve(fn(**w));
  };
}

int scale_of(WindowCore& w) {
  return gtk_widget_get_scale_factor(w.window);
}

Json position_json(int x, int y) {
  return {{"x", x}, {"y", y}};
}
Json size_json(int w, int h) {
  return {{"width", w}, {"height", h}};
}

Json monitor_json(GdkMonitor* monitor) {
  if (!monitor) return nullptr;
  const int scale = gdk_monitor_get_scale_factor(monitor);
  GdkRectangle geo, work;
  gdk_monitor_get_geometry(monitor, &geo);
  gdk_monitor_get_workarea(monitor, &work);
  const char* model = gdk_monitor_get_model(monitor);
  return {{"name", model ? Json(model) : Json(nullptr)},
          {"size", size_json(geo.width * scale, geo.height * scale)},
          {"position", position_json(geo.x * scale, geo.y * scale)},
          {"workArea",
           {{"position", position_json(work.x * scale, work.y * scale)},
            {"size", size_json(work.width * scale, work.height * scale)}}},
          {"scaleFactor", static_cast<double>(scale)}};
}

GdkMonitor* monitor_of(WindowCore& w) {
  GdkDisplay* display = gtk_widget_get_display(w.window);
  GdkWindow* gdk = gtk_widget_get_window(w.window);
  return gdk ? gdk_display_get_monitor_at_window(display, gdk)
             : gdk_display_get_primary_monitor(display);
}

bool state_has(WindowCore& w, GdkWindowState flag) {
  return (w.state & flag) != 0;
}

Table window_group() {
  Table t;
  t["get_all_windows"] = [](Invocation& inv) {
    Json labels = Json::array();
    for (auto& w : core_of(inv).all_windows()) labels.push_back(w->label);
    inv.resolver.resolve(labels);
  };
  t["title"] = window_query([](WindowCore& w) {
    const char* title = gtk_window_get_title(GTK_WINDOW(w.window));
    return Json(title ? title : "");
  });
  t["is_visible"] =
      window_query([](WindowCore& w) { return Json(bool(gtk_widget_get_visible(w.window))); });
  t["is_focused"] = window_query(
      [](WindowCore& w) { return Json(bool(gtk_window_is_active(GTK_WINDOW(w.window)))); });
  t["is_decorated"] = window_query(
      [](WindowCore& w) { return Json(bool(gtk_window_get_decorated(GTK_WINDOW(w.window)))); });
  t["is_maximized"] = window_query(
      [](WindowCore& w) { return Json(bool(gtk_window_is_maximized(GTK_WINDOW(w.window)))); });
  t["is_fullscreen"] =
      window_query([](WindowCore& w) { return Json(state_has(w, GDK_WINDOW_STATE_FULLSCREEN)); });
  t["is_minimized"] =
      window_query([](WindowCore& w) { return Json(state_has(w, GDK_WINDOW_STATE_ICONIFIED)); });
  t["is_always_on_top"] =
      window_query([](WindowCore& w) { return Json(state_has(w, GDK_WINDOW_STATE_ABOVE)); });
  t["is_resizable"] = window_query(
      [](WindowCore& w) { return Json(bool(gtk_window_get_resizable(GTK_WINDOW(w.window)))); });
  t["is_maximizable"] = window_query(
      [](WindowCore& w) { return Json(bool(gtk_window_get_resizable(GTK_WINDOW(w.window)))); });
  t["is_minimizable"] = window_query([](WindowCore&) { return Json(true); });
  t["is_closable"] = window_query(
      [](WindowCore& w) { return Json(bool(gtk_window_get_deletable(GTK_WINDOW(w.window)))); });
  t["is_enabled"] =
      window_query([](WindowCore& w) { return Json(bool(gtk_widget_get_sensitive(w.window))); });
  t["scale_factor"] =
      window_query([](WindowCore& w) { return Json(static_cast<double>(scale_of(w))); });
  t["inner_size"] = window_query([](WindowCore& w) {
    int width = 0, height = 0;
    gtk_window_get_size(GTK_WINDOW(w.window), &width, &height);
    return size_json(width * scale_of(w), height * scale_of(w));
  });
  t["outer_size"] = window_query([](WindowCore& w) {
    GdkWindow* gdk = gtk_widget_get_window(w.window);
    GdkRectangle frame{0, 0, 0, 0};
    if (gdk)
      gdk_window_get_frame_extents(gdk, &frame);
    else
      gtk_window_get_size(GTK_WINDOW(w.window), &frame.width, &frame.height);
    return size_json(frame.width * scale_of(w), frame.height * scale_of(w));
  });
  t["inner_position"] = window_query([](WindowCore& w) {
    int x = 0, y = 0;
    if (GdkWindow* gdk = gtk_widget_get_window(w.window)) gdk_window_get_origin(gdk, &x, &y);
    return position_json(x * scale_of(w), y * scale_of(w));
  });
  t["outer_position"] = window_query([](WindowCore& w) {
    int x = 0, y = 0;
    gtk_window_get_position(GTK_WINDOW(w.window), &x, &y);
    return position_json(x * scale_of(w), y * scale_of(w));
  });
  t["current_monitor"] = window_query([](WindowCore& w) { return monitor_json(monitor_of(w)); });
  t["primary_monitor"] = [](Invocation& inv) {
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* m = display ? gdk_display_get_primary_monitor(display) : nullptr;
    if (!m && display) m = gdk_display_get_monitor(display, 0);
    inv.resolver.resolve(monitor_json(m));
  };
  t["available_monitors"] = [](Invocation& inv) {
    Json out = Json::array();
    if (GdkDisplay* display = gdk_display_get_default()) {
      for (int i = 0; i < gdk_display_get_n_monitors(display); ++i)
        out.push_back(monitor_json(gdk_display_get_monitor(display, i)));
    }
    inv.resolver.resolve(out);
  };
  t["monitor_from_point"] = [](Invocation& inv) {
    auto x = arg_opt_f64(inv, "x");
    if (!x) return inv.resolver.reject(x.error());
    auto y = arg_opt_f64(inv, "y");
    if (!y) return inv.resolver.reject(y.error());
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* m =
        display ? gdk_display_get_monitor_at_point(display, static_cast<int>(x->value_or(0)),
                                                   static_cast<int>(y->value_or(0)))
                : nullptr;
    inv.resolver.resolve(monitor_json(m));
  };
  t["cursor_position"] = [](Invocation& inv) {
    GdkDisplay* display = gdk_display_get_default();
    GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return inv.resolver.reject("no pointer device");
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    inv.resolver.resolve(position_json(x, y));
  };
  t["theme"] = window_query([](WindowCore& w) {
    GtkSettings* settings = gtk_widget_get_settings(w.window);
    gboolean prefer_dark = FALSE;
    support::GUnique<char> theme;
    char* name = nullptr;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name",
                 &name, nullptr);
    theme.reset(name);
    const bool dark = prefer_dark || (name && g_str_has_suffix(name, "-dark"));
    return Json(dark ? "dark" : "light");
  });
  t["internal_toggle_maximize"] = window_query([](WindowCore& w) {
    GtkWindow* win = GTK_WINDOW(w.window);
    if (gtk_window_get_resizable(win)) {
      if (gtk_window_is_maximized(win))
        gtk_window_unmaximize(win);
      else
        gtk_window_maximize(win);
    }
    return Json(nullptr);
  });
  return t;
}

Table webview_group() {
  Table t;
  t["get_all_webviews"] = [](Invocation& inv) {
    Json out = Json::array();
    for (auto& w : core_of(inv).all_windows())
      out.push_back({{"label", w->label}, {"windowLabel", w->label}});
    inv.resolver.resolve(out);
  };
  t["webview_position"] = window_query([](WindowCore& w) {
    int x = 0, y = 0;
    if (w.webview) gtk_widget_translate_coordinates(GTK_WIDGET(w.webview), w.window, 0, 0, &x, &y);
    return position_json(x * scale_of(w), y * scale_of(w));
  });
  t["webview_size"] = window_query([](WindowCore& w) {
    GtkAllocation a{0, 0, 0, 0};
    if (w.webview) gtk_widget_get_allocation(GTK_WIDGET(w.webview), &a);
    return size_json(a.width * scale_of(w), a.height * scale_of(w));
  });
  t["internal_toggle_devtools"] = window_query([](WindowCore& w) {
    // Only where the application switched the developer tools on.
    WebKitSettings* settings = webkit_web_view_get_settings(w.webview);
    if (w.webview && webkit_settings_get_enable_developer_extras(settings)) {
      WebKitWebInspector* inspector = webkit_web_view_get_inspector(w.webview);
      if (webkit_web_inspector_get_web_view(inspector))
        webkit_web_inspector_close(inspector);
      else
        webkit_web_inspector_show(inspector);
    }
    return Json(nullptr);
  });
  return t;
}

// ---- path ----

std::string cwd() {
  char buf[PATH_MAX];
  return ::getcwd(buf, sizeof buf) ? std::string(buf) : std::string("/");
}

Expected<std::vector<std::string>> string_list(const Invocation& inv, std::string_view key) {
  const Json v = arg_json(inv, key);
  std::vector<std::string> out;
  if (!v.is_array())
    return support::fail(core::invalid_args(inv, key, core::invalid_type(v, "a sequence")));
  for (const auto& item : v) {
    if (!item.is_string())
      return support::fail(core::invalid_args(inv, key, core::invalid_type(item, "a string")));
    out.push_back(item.get<std::string>());
  }
  return out;
}

std::optional<std::string> base_directory(const AppCore& app, std::uint64_t id) {
  auto home = [] { return std::string(g_get_home_dir()); };
  auto special = [](GUserDirectory d) -> std::optional<std::string> {
    const char* p = g_get_user_special_dir(d);
    return p ? std::optional<std::string>(p) : std::nullopt;
  };
  const std::string& ident = app.context.config.identifier;
  switch (id) {
    case 1:
      return special(G_USER_DIRECTORY_MUSIC);
    case 2:
      return std::string(g_get_user_cache_dir());
    case 3:
      return std::string(g_get_user_config_dir());
    case 4:
    case 5:
      return std::string(g_get_user_data_dir());
    case 6:
      return special(G_USER_DIRECTORY_DOCUMENTS);
    case 7:
      return special(G_USER_DIRECTORY_DOWNLOAD);
    case 8:
      return special(G_USER_DIRECTORY_PICTURES);
    case 9:
      return special(G_USER_DIRECTORY_PUBLIC_SHARE);
    case 10:
      return special(G_USER_DIRECTORY_VIDEOS);
    case 11:
      return core::path::dirname(app.executable);
    case 12:
      return std::string(g_get_tmp_dir());
    case 13:
      return std::string(g_get_user_config_dir()) + "/" + ident;
    case 14:
    case 15:
      return std::string(g_get_user_data_dir()) + "/" + ident;
    case 16:
      return std::string(g_get_user_cache_dir()) + "/" + ident;
    case 17:
      return std::string(g_get_user_data_dir()) + "/" + ident + "/logs";
    case 18:
      return special(G_USER_DIRECTORY_DESKTOP);
    case 19:
      return home() + "/.local/bin";
    case 20:
      return std::string(g_get_user_data_dir()) + "/fonts";
    case 21:
      return home();
    case 22:
      return std::string(g_get_user_runtime_dir());
    case 23:
      return special(G_USER_DIRECTORY_TEMPLATES);
    default:
      return std::nullopt;
  }
}

// A command that answers `fn` of its "path" argument.
template <class F>
Handler of_path(F fn) {
  return [fn](Invocation& inv) {
    auto p = arg_string(inv, "path");
    if (!p) return inv.resolver.reject(p.error());
    inv.resolver.resolve(fn(*p));
  };
}

Table path_group() {
  Table t;
  t["basename"] = [](Invocation& inv) {
    auto p = arg_string(inv, "path");
    if (!p) return inv.resolver.reject(p.error());
    auto ext = arg_opt_string(inv, "ext");
    if (!ext) return inv.resolver.reject(ext.error());
    inv.resolver.resolve(
        core::path::basename(*p, *ext ? std::optional<std::string_view>(**ext) : std::nullopt));
  };
  t["dirname"] = of_path(core::path::dirname);
  t["extname"] = of_path(core::path::extname);
  t["is_absolute"] = of_path(core::path::is_absolute);
  t["normalize"] = of_path(core::path::normalize);
  t["join"] = [](Invocation& inv) {
    auto parts = string_list(inv, "paths");
    if (!parts) return inv.resolver.reject(parts.error());
    inv.resolver.resolve(core::path::join(*parts));
  };
  t["resolve"] = [](Invocation& inv) {
    auto parts = string_list(inv, "paths");
    if (!parts) return inv.resolver.reject(parts.error());
    inv.resolver.resolve(core::path::resolve(*parts, cwd()));
  };
  t["resolve_directory"] = [](Invocation& inv) {
    auto dir = required_u64(inv, "directory");
    if (!dir) return inv.resolver.reject(dir.error());
    auto p = arg_opt_string(inv, "path");
    if (!p) return inv.resolver.reject(p.error());
    auto base = base_directory(core_of(inv), *dir);
    if (!base) return inv.resolver.reject("unknown path");
    if (!*p || (*p)->empty()) return inv.resolver.resolve(*base);
    if (core::path::is_absolute(**p)) return inv.resolver.reject("path must be relative");
    inv.resolver.resolve(core::path::join({*base, **p}));
  };
  return t;
}

// ---- resources and images ----

Table resources_group() {
  Table t;
  t["close"] = [](Invocation& inv) {
    auto rid = required_u64(inv, "rid");
    if (!rid) return inv.resolver.reject(rid.error());
    if (*rid > UINT32_MAX || !core_of(inv).resources.close(static_cast<std::uint32_t>(*rid)))
      return inv.resolver.reject("resource id " + std::to_string(*rid) + " is invalid");
    inv.resolver.resolve(nullptr);
  };
  return t;
}

Expected<std::vector<std::uint8_t>> byte_list(const Invocation& inv, std::string_view key) {
  const Json v = arg_json(inv, key);
  std::vector<std::uint8_t> out;
  if (v.is_binary()) return std::vector<std::uint8_t>(v.get_binary().begin(), v.get_binary().end());
  if (!v.is_array())
    return support::fail(core::invalid_args(inv, key, core::invalid_type(v, "a sequence")));
  out.reserve(v.size());
  for (const auto& b : v) {
    if (!b.is_number_unsigned() || b.get<std::uint64_t>() > 255) {
      return support::fail(core::invalid_args(
          inv, key, "invalid value: " + core::describe_json(b) + ", expected u8"));
    }
    out.push_back(static_cast<std::uint8_t>(b.get<std::uint64_t>()));
  }
  return out;
}

std::shared_ptr<core::ImageData> image_from_pixbuf(GdkPixbuf* pixbuf) {
  auto image = std::make_shared<core::ImageData>();
  image->width = static_cast<std::uint32_t>(gdk_pixbuf_get_width(pixbuf));
  image->height = static_cast<std::uint32_t>(gdk_pixbuf_get_height(pixbuf));
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
  image->rgba.reserve(std::size_t{image->width} * image->height * 4);
  for (std::uint32_t y = 0; y < image->height; ++y) {
    const guchar* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
    for (std::uint32_t x = 0; x < image->width; ++x) {
      const guchar* p = row + static_cast<std::ptrdiff_t>(x) * channels;
      image->rgba.insert(image->rgba.end(), {p[0], p[1], p[2], channels == 4 ? p[3] : guchar(255)});
    }
  }
  return image;
}

void resolve_image(Invocation& inv, std::shared_ptr<core::ImageData> image) {
  inv.resolver.resolve(core_of(inv).resources.add(std::move(image), typeid(core::ImageData)));
}

Table image_group() {
  Table t;
  t["new"] = [](Invocation& inv) {
    auto rgba = byte_list(inv, "rgba");
    if (!rgba) return inv.resolver.reject(rgba.error());
    auto width = required_u64(inv, "width");
    if (!width) return inv.resolver.reject(width.error());
    auto height = required_u64(inv, "height");
    if (!height) return inv.resolver.reject(height.error());
    if (*width > 65535 || *height > 65535 || rgba->size() != *width * *height * 4)
      return inv.resolver.reject("rgba data does not match the image size");
    auto image = std::make_shared<core::ImageData>();
    image->rgba = std::move(*rgba);
    image->width = static_cast<std::uint32_t>(*width);
    image->height = static_cast<std::uint32_t>(*height);
    resolve_image(inv, std::move(image));
  };
  t["from_bytes"] = [](Invocation& inv) {
    auto bytes = byte_list(inv, "bytes");
    if (!bytes) return inv.resolver.reject(bytes.error());
    auto loader = support::GRef<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new());
    support::GErrorOut error;
    if (!gdk_pixbuf_loader_write(loader.get(), bytes->data(), bytes->size(), error.out()) ||
        !gdk_pixbuf_loader_close(loader.get(), error.out())) {
      return inv.resolver.reject(std::string("failed to decode image: ") + error.message());
    }
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
    if (!pixbuf) return inv.resolver.reject("failed to decode image");
    resolve_image(inv, image_from_pixbuf(pixbuf));
  };
  t["from_path"] = [](Invocation& inv) {
    auto path = arg_string(inv, "path");
    if (!path) return inv.resolver.reject(path.error());
    support::GErrorOut error;
    auto pixbuf =
        support::GRef<GdkPixbuf>::adopt(gdk_pixbuf_new_from_file(path->c_str(), error.out()));
    if (!pixbuf)
      return inv.resolver.reject(std::string("failed to load image: ") + error.message());
    resolve_image(inv, image_from_pixbuf(pixbuf.get()));
  };
  auto with_image = [](std::function<void(Invocation&, const core::ImageData&)> fn) {
    return [fn = std::move(fn)](Invocation& inv) {
      auto rid = required_u64(inv, "rid");
      if (!rid) return inv.resolver.reject(rid.error());
      auto image =
          *rid <= UINT32_MAX
              ? core_of(inv).resources.get<core::ImageData>(static_cast<std::uint32_t>(*rid))
              : nullptr;
      if (!image) return inv.resolver.reject("resource id " + std::to_string(*rid) + " is invalid");
      fn(inv, *image);
    };
  };
  t["rgba"] = with_image([](Invocation& inv, const core::ImageData& image) {
    inv.resolver.resolve(Json(image.rgba));
  });
  t["size"] = with_image([](Invocation& inv, const core::ImageData& image) {
    inv.resolver.resolve(size_json(static_cast<int>(image.width), static_cast<int>(image.height)));
  });
  return t;
}

// Native menus are not built by this framework: every menu command is answered
// "Command {} not found".
Table menu_group() {
  return {};
}

// Channels would carry streamed host data to the page; none is ever opened here.
Table channel_group() {
  Table t;
  t["fetch"] = [](Invocation& inv) { inv.resolver.reject("channel data not found"); };
  return t;
}

}  // namespace

void register_core_groups(AppCore& app) {
  app.dispatcher.add_group("path", group_of(path_group()));
  app.dispatcher.add_group("event", group_of(event_group()));
  app.dispatcher.add_group("window", group_of(window_group()));
  app.dispatcher.add_group("webview", group_of(webview_group()));
  app.dispatcher.add_group("app", group_of(app_group()));
  app.dispatcher.add_group("resources", group_of(resources_group()));
  app.dispatcher.add_group("image", group_of(image_group()));
  app.dispatcher.add_group("menu", group_of(menu_group()));
  app.dispatcher.add_group(std::string(core::kChannelGroup), group_of(channel_group()));
}

}  // namespace fw
