/*
 * Works on POSIX paths purely as text, without touching the file system, so symbolic links aren't
 * followed. join() and resolve() assemble one string and leave the cleaning up to normalize(),
 * while the functions that take a path apart first drop trailing slashes.
 */
#include "core/internal.h"

namespace fw::core::path {

namespace {

// Stops at one character, so "///" becomes "/" and the root is never lost.
std::string_view strip_trailing_slashes(std::string_view p) {
  while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
  return p;
}

}  // namespace

std::string basename(std::string_view p, std::optional<std::string_view> ext) {
  p = strip_trailing_slashes(p);
  if (p == "/") return "";
  const auto slash = p.rfind('/');
  std::string_view name = slash == std::string_view::npos ? p : p.substr(slash + 1);
  // The name must be longer than the extension: "b.txt" without ".txt" gives "b", but a file named
  // just ".txt" keeps its name.
  if (ext && !ext->empty() && name.size() > ext->size() && name.ends_with(*ext))
    name.remove_suffix(ext->size());
  return std::string(name);
}

std::string dirname(std::string_view p) {
  if (p.empty()) return ".";
  p = strip_trailing_slashes(p);
  const auto slash = p.rfind('/');
  if (slash == std::string_view::npos) return ".";
  std::string_view dir = p.substr(0, slash);
  // Collapses doubled separators: "a//b" leaves "a/" before the last slash and so gives "a". An
  // empty rest means the parent is the root.
  dir = strip_trailing_slashes(dir);
  if (dir.empty()) return "/";
  return std::string(dir);
}

std::string extname(std::string_view p) {
  const std::string name = basename(p);
  const auto dot = name.rfind('.');
  // A leading dot marks a hidden file, not an extension: ".profile" gives "", "a.tar.gz" gives
  // ".gz".
  if (dot == std::string::npos || dot == 0) return "";
  return name.substr(dot);
}

bool is_absolute(std::string_view p) {
  return !p.empty() && p.front() == '/';
}

std::string normalize(std::string_view p) {
  if (p.empty()) return ".";
  const bool absolute = is_absolute(p);
  const bool trailing = p.back() == '/';
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= p.size()) {
    auto slash = p.find('/', start);
    if (slash == std::string_view::npos) slash = p.size();
    const std::string_view seg = p.substr(start, slash - start);
    if (seg.empty() || seg == ".") {
    } else if (seg == "..") {
      // ".." removes the segment before it. With nothing to remove, it vanishes at the root but is
      // kept in a relative path: "/a/../../b" gives "/b", "a/../../b" gives "../b".
      if (!parts.empty() && parts.back() != "..")
        parts.pop_back();
      else if (!absolute)
        parts.push_back(seg);
    } else {
      parts.push_back(seg);
    }
    start = slash + 1;
  }
  std::string out = absolute ? "/" : "";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += '/';
    out += parts[i];
  }
  if (out.empty()) return absolute ? "/" : ".";
  // One trailing slash of the input survives, so "a/b//" gives "a/b/".
  if (trailing && out != "/") out += '/';
  return out;
}

std::string join(const std::vector<std::string>& parts) {
  std::string joined;
  for (const auto& part : parts) {
    if (part.empty()) continue;
    // An absolute part doesn't restart the path here, unlike in resolve(): "a" and "/b" join to
    // "a/b".
    if (!joined.empty()) joined += '/';
    joined += part;
  }
  return normalize(joined);
}

std::string resolve(const std::vector<std::string>& parts, std::string_view cwd) {
  std::string resolved;
  // Stops at the rightmost absolute part, ignoring those before it: "/x", "/y", "z" give "/y/z"
  // and cwd isn't used.
  for (auto it = parts.rbegin(); it != parts.rend() && !is_absolute(resolved); ++it) {
    if (it->empty()) continue;
    resolved = resolved.empty() ? *it : *it + "/" + resolved;
  }
  if (!is_absolute(resolved)) resolved = std::string(cwd) + "/" + resolved;
  std::string out = normalize(resolved);
  if (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

}  // namespace fw::core::path
