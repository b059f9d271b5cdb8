#include "ca_bundle.h"

#include <fcntl.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <sys/stat.h>

#include <cstring>
#include <optional>
#include <string_view>

#include "support/unique_fd.h"

namespace vebro::signin::detail {
namespace {

// Far above any system bundle; a larger file is loaded whole.
constexpr off_t kMaxFile = 16 * 1024 * 1024;

struct BioDeleter {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
struct OpenSslDeleter {
  void operator()(void* p) const { OPENSSL_free(p); }
};

struct Element {
  unsigned char tag = 0;
  std::string_view contents;
  std::string_view whole;  // tag, length and contents
  std::string_view rest;   // what follows it
};

// One DER element with a one-byte tag and a definite length.
std::optional<Element> read_element(std::string_view in) {
  if (in.size() < 2) return std::nullopt;
  const auto tag = static_cast<unsigned char>(in[0]);
  if ((tag & 0x1F) == 0x1F) return std::nullopt;
  std::size_t length = static_cast<unsigned char>(in[1]);
  std::size_t head = 2;
  if (length & 0x80) {
    const std::size_t bytes = length & 0x7F;
    if (bytes == 0 || bytes > 4 || in.size() < 2 + bytes) return std::nullopt;
    length = 0;
    for (std::size_t i = 0; i < bytes; ++i)
      length = (length << 8) | static_cast<unsigned char>(in[2 + i]);
    head += bytes;
  }
  if (in.size() - head < length) return std::nullopt;
  return Element{tag, in.substr(head, length), in.substr(0, head + length),
                 in.substr(head + length)};
}

constexpr unsigned char kSequence = 0x30;
constexpr unsigned char kVersionTag = 0xA0;

// The encoded subject of a certificate: Certificate ::= SEQUENCE { tbsCertificate SEQUENCE {
// [0] version OPTIONAL, serialNumber, signature, issuer, validity, subject, ... }, ... }.
std::optional<std::string_view> subject_of(std::string_view der) {
  auto cert = read_element(der);
  if (!cert || cert->tag != kSequence || !cert->rest.empty()) return std::nullopt;
  auto tbs = read_element(cert->contents);
  if (!tbs || tbs->tag != kSequence) return std::nullopt;
  std::string_view fields = tbs->contents;
  auto first = read_element(fields);
  if (!first) return std::nullopt;
  if (first->tag == kVersionTag) fields = first->rest;
  for (int skip = 0; skip < 4; ++skip) {  // serial number, signature, issuer, validity
    auto field = read_element(fields);
    if (!field) return std::nullopt;
    fields = field->rest;
  }
  auto subject = read_element(fields);
  if (!subject || subject->tag != kSequence) return std::nullopt;
  return subject->whole;
}

std::optional<std::string> read_small_file(const std::string& path) {
  auto fd = support::open_fd(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (!fd) return std::nullopt;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxFile)
    return std::nullopt;
  std::string text;
  if (!support::read_all(fd.get(), text)) return std::nullopt;
  return text;
}

}  // namespace

CaBundle::~CaBundle() = default;

X509_LOOKUP_METHOD* CaBundle::lookup_method() {
  // Never freed: a store anywhere in the process may still hold a lookup of this method.
  static X509_LOOKUP_METHOD* const method = [] {
    X509_LOOKUP_METHOD* m = X509_LOOKUP_meth_new("shared sign-in CA bundle");
    if (m != nullptr && X509_LOOKUP_meth_set_get_by_subject(m, &CaBundle::get_by_subject) != 1) {
      X509_LOOKUP_meth_free(m);
      m = nullptr;
    }
    return m;
  }();
  return method;
}

std::unique_ptr<CaBundle> CaBundle::index(const std::string& path) {
  const auto text = read_small_file(path);
  if (!text) return nullptr;
  std::unique_ptr<BIO, BioDeleter> bio(
      BIO_new_mem_buf(text->data(), static_cast<int>(text->size())));
  if (!bio) return nullptr;
  std::unique_ptr<CaBundle> bundle(new CaBundle());
  // OpenSSL's own PEM reader, which loading the file whole goes through too, so both see the
  // same blocks. What it leaves in the error queue is ours to drop.
  ERR_set_mark();
  const bool read_to_end = [&] {
    for (;;) {
      char* name = nullptr;
      char* header = nullptr;
      unsigned char* data = nullptr;
      long length = 0;
      if (PEM_read_bio(bio.get(), &name, &header, &data, &length) != 1) {
        // No further block, rather than a broken one.
        const unsigned long err = ERR_peek_last_error();
        return ERR_GET_LIB(err) == ERR_LIB_PEM && ERR_GET_REASON(err) == PEM_R_NO_START_LINE;
      }
      const std::unique_ptr<char, OpenSslDeleter> owned_name(name);
      const std::unique_ptr<char, OpenSslDeleter> owned_header(header);
      const std::unique_ptr<unsigned char, OpenSslDeleter> owned_data(data);
      if (std::strcmp(name, PEM_STRING_X509) != 0 || header[0] != '\0') return false;
      std::string der(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length));
      auto subject = subject_of(der);
      if (!subject) return false;
      const auto* p = reinterpret_cast<const unsigned char*>(subject->data());
      Entry entry;
      entry.subject.reset(d2i_X509_NAME(nullptr, &p, static_cast<long>(subject->size())));
      if (!entry.subject) return false;
      entry.der = std::move(der);
      bundle->entries_.push_back(std::move(entry));
    }
  }();
  ERR_pop_to_mark();
  // An empty bundle fails to load whole, as libcurl would have it.
  if (!read_to_end || bundle->entries_.empty()) return nullptr;
  return bundle;
}

bool CaBundle::attach(X509_STORE* store) {
  X509_LOOKUP_METHOD* method = lookup_method();
  if (method == nullptr || store == nullptr) return false;
  // The store keeps one lookup per method: a second attach finds the first.
  X509_LOOKUP* lookup = X509_STORE_add_lookup(store, method);
  return lookup != nullptr && X509_LOOKUP_set_method_data(lookup, this) == 1;
}

// Called by a verification for a subject that its store does not hold yet: every certificate
// of that subject goes into the store, which then answers for it itself.
int CaBundle::get_by_subject(X509_LOOKUP* lookup, X509_LOOKUP_TYPE type, const X509_NAME* name,
                             X509_OBJECT* ret) {
  auto* self = static_cast<CaBundle*>(X509_LOOKUP_get_method_data(lookup));
  X509_STORE* store = X509_LOOKUP_get_store(lookup);
  if (self == nullptr || store == nullptr || type != X509_LU_X509 || name == nullptr) return 0;
  bool any = false;
  for (Entry& entry : self->entries_) {
    if (entry.unreadable || X509_NAME_cmp(entry.subject.get(), name) != 0) continue;
    if (!entry.cert) {
      const auto* p = reinterpret_cast<const unsigned char*>(entry.der.data());
      entry.cert.reset(d2i_X509(nullptr, &p, static_cast<long>(entry.der.size())));
      if (!entry.cert) {
        entry.unreadable = true;  // never trusted, and not parsed again
        continue;
      }
      ++self->parsed_;
    }
    any = X509_STORE_add_cert(store, entry.cert.get()) == 1 || any;
  }
  if (!any) return 0;

  // Hand back the store's copy without a reference of our own: the caller takes one.
  X509_STORE_lock(store);
  X509_OBJECT* held =
      X509_OBJECT_retrieve_by_subject(X509_STORE_get0_objects(store), X509_LU_X509, name);
  X509* cert = held != nullptr ? X509_OBJECT_get0_X509(held) : nullptr;
  const bool set = cert != nullptr && X509_OBJECT_set1_X509(ret, cert) == 1;
  X509_STORE_unlock(store);
  if (!set) return 0;
  X509_free(cert);
  return 1;
}

bool add_trust_anchors(X509_STORE* store, TrustSources& sources) {
  if (store == nullptr) return false;
  if (!sources.file.empty()) {
    if (!sources.indexed) {
      sources.bundle = CaBundle::index(sources.file);
      sources.indexed = true;
    }
    const bool added = (sources.bundle && sources.bundle->attach(store)) ||
                       X509_STORE_load_file(store, sources.file.c_str()) == 1;
    if (!added) return false;
  }
  // The hashed directory is read lazily by OpenSSL itself.
  if (!sources.dir.empty() && X509_STORE_load_path(store, sources.dir.c_str()) != 1) return false;
  return true;
}

}  // namespace vebro::signin::detail
