#pragma once
// Trust anchors for the HTTPS client. OpenSSL 3 takes tens of milliseconds to parse a system
// bundle of some 150 certificates, which libcurl does before each client's first connection;
// indexing the bundle by subject and parsing only what a chain asks for keeps the same trust
// at a small part of that cost.
#include <openssl/x509.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace vebro::signin::detail {

class CaBundle {
 public:
  // Nothing when the file cannot be read or holds anything besides plain PEM certificate
  // blocks (other PEM types, headers, an undecodable block): such a file is loaded whole.
  static std::unique_ptr<CaBundle> index(const std::string& path);

  ~CaBundle();
  CaBundle(const CaBundle&) = delete;
  CaBundle& operator=(const CaBundle&) = delete;

  std::size_t size() const { return entries_.size(); }
  // How many certificates have been parsed (and added to a store) so far.
  std::size_t parsed() const { return parsed_; }

  // Makes `store` ask this bundle for the issuers it lacks; the bundle must outlive the store.
  // Attaching to the same store again changes nothing.
  bool attach(X509_STORE* store);

 private:
  struct NameDeleter {
    void operator()(X509_NAME* name) const { X509_NAME_free(name); }
  };
  struct CertDeleter {
    void operator()(X509* cert) const { X509_free(cert); }
  };
  struct Entry {
    std::unique_ptr<X509_NAME, NameDeleter> subject;
    std::string der;
    std::unique_ptr<X509, CertDeleter> cert;  // parsed when first asked for
    bool unreadable = false;
  };

  CaBundle() = default;
  static X509_LOOKUP_METHOD* lookup_method();
  static int get_by_subject(X509_LOOKUP* lookup, X509_LOOKUP_TYPE type, const X509_NAME* name,
                            X509_OBJECT* ret);

  std::vector<Entry> entries_;
  std::size_t parsed_ = 0;
};

// Where libcurl would take the trust anchors from: CAINFO (a bundle) and CAPATH (a hashed
// directory); either may be empty.
struct TrustSources {
  std::string file;
  std::string dir;
  std::unique_ptr<CaBundle> bundle;  // `file` indexed, on the first connection
  bool indexed = false;              // the index was tried (and `bundle` may be empty)
};

// What libcurl does with CAINFO and CAPATH, with the bundle indexed when it can be and loaded
// whole otherwise. False when a source cannot be used, which libcurl treats as a bad CA file.
bool add_trust_anchors(X509_STORE* store, TrustSources& sources);

}  // namespace vebro::signin::detail
